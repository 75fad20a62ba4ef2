// The schema's version steps, written once for every backend: the tables, indexes,
// seed rows and data changes of each version, in the order they run.
#include "broker/schema/SchemaSteps.h"

#include <optional>
#include <string>
#include <utility>

#include "common/Enums.h"
#include "common/Error.h"

namespace tw::schema {

namespace {

using enum Nullability;

// ---- Column types and columns ----

ColumnType Int() { return {ColumnKind::Int}; }
ColumnType SmallInt() { return {ColumnKind::SmallInt}; }
ColumnType Float() { return {ColumnKind::Float}; }
ColumnType VarChar(int32_t width) { return {ColumnKind::VarChar, width}; }
ColumnType Char(int32_t width) { return {ColumnKind::Char, width}; }
ColumnType Text() { return {ColumnKind::Text}; }
/// A long text compared by its exact text.
ColumnType ExactText() { return {ColumnKind::Text, 0, true}; }
ColumnType NText() { return {ColumnKind::NText}; }
ColumnType DateTime() { return {ColumnKind::DateTime}; }
ColumnType SmallDateTime() { return {ColumnKind::SmallDateTime}; }
ColumnType Image() { return {ColumnKind::Image}; }
ColumnType RowVersion() { return {ColumnKind::RowVersion}; }

Column Col(std::string name, ColumnType type, Nullability nulls,
           std::optional<int32_t> defaultValue = std::nullopt) {
  return {std::move(name), type, nulls, false, defaultValue};
}

/// An int identity column.
Column Identity(std::string name, Nullability nulls) {
  return {std::move(name), Int(), nulls, true, std::nullopt};
}

// ---- Indexes and data statements ----

CreateIndex Index(std::string name, std::string table, std::vector<std::string> columns) {
  return {std::move(name), std::move(table), std::move(columns), false, Clustering::Unspecified};
}

CreateIndex UniqueIndex(std::string name, std::string table, std::vector<std::string> columns) {
  return {std::move(name), std::move(table), std::move(columns), true, Clustering::Unspecified};
}

CreateIndex NonClusteredIndex(std::string name, std::string table, std::vector<std::string> columns) {
  return {std::move(name), std::move(table), std::move(columns), false, Clustering::NonClustered};
}

/// A data statement in portable SQL.
DataStatement Sql(std::string text) { return {{std::move(text)}}; }

// ---- Seed values ----

/// A text joined from fixed pieces and agency terms when the step runs.
template <typename... Pieces>
TermText Terms(Pieces... pieces) {
  TermText text;
  (text.pieces.emplace_back(pieces), ...);
  return text;
}

/// The first `length` characters of a term text.
TermText Left(TermText text, std::size_t length) {
  text.maxLength = length;
  return text;
}

// ---- Steps ----

constexpr Version V(int16_t major, int16_t minor, int16_t release) { return {major, minor, release}; }

Step Script(Version version, std::vector<Statement> statements) {
  return {version, ScriptStep{std::move(statements)}};
}

Step Mark(Version version) { return {version, MarkStep{}}; }

Step Seed(Version version, std::string table, std::vector<std::string> columns,
          std::vector<std::vector<SeedValue>> rows) {
  return {version, SeedStep{std::move(table), std::move(columns), std::move(rows)}};
}

/// One configuration element as a seed step names it.
struct Element {
  int32_t element;
  SeedValue value;
  SeedValue descr;
  int32_t type;
};

/// A seed of `config` rows of one or more lists; `valueColumn` holds each row's value.
Step ConfigSeed(Version version, const char* valueColumn,
                std::vector<std::pair<eConfigID, std::vector<Element>>> lists) {
  std::vector<std::vector<SeedValue>> rows;
  for (auto& [list, elements] : lists)
    for (Element& e : elements)
      rows.push_back({int32_t{list}, e.element, e.type, std::move(e.value), std::move(e.descr), 0});
  return Seed(version, "config",
              {"ConfigID", "ElementID", "ElementType", valueColumn, "Descr", "DeletedRecord"},
              std::move(rows));
}

/// Elements of one list whose values are texts (ElementText).
Step TextElements(Version version, eConfigID list, std::vector<Element> elements) {
  return ConfigSeed(version, "ElementText", {{list, std::move(elements)}});
}

/// Elements of one list whose values are numbers (ElementLong).
Step LongElements(Version version, eConfigID list, std::vector<Element> elements) {
  return ConfigSeed(version, "ElementLong", {{list, std::move(elements)}});
}

/// A text element of type Char, its value and description given.
Element Chr(int32_t element, SeedValue value, SeedValue descr) {
  return {element, std::move(value), std::move(descr), eCfgTypeChar};
}

/// A number element of type Long.
Element Lng(int32_t element, int32_t value, SeedValue descr) {
  return {element, value, std::move(descr), eCfgTypeLong};
}

/// A seed of `process` rows: Major, Minor, Descr, Details.
Step ProcessSeed(Version version, std::vector<std::vector<SeedValue>> rows) {
  return Seed(version, "process", {"Major", "Minor", "Descr", "Details"}, std::move(rows));
}

// ---- Tables as their steps create them ----

/// `Version` as created at 0.0.1.
CreateTable CreateVersion() {
  return {"Version", {
      Col("Major", Int(), Unspecified),
      Col("Minor", Int(), Unspecified),
      Col("Release", Int(), Unspecified),
  }};
}

/// `book` as created at 0.0.2.
CreateTable CreateBook() {
  return {"book", {
      Identity("UniqueID", NotNull),
      Col("Book", Int(), Null),
      Col("SeqFrom", Int(), Null),
      Col("SeqThru", Int(), Null),
      Col("HighestSeq", Int(), Null),
      Col("LastDateUsed", DateTime(), Null),
      Col("LastOfficerID", Int(), Null),
      Col("LastHandheldID", Int(), Null),
      Col("PrimaryReserve", SmallInt(), Null),
      Col("AgencyID", Int(), Null),
      Col("HHUid", Int(), Null),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// `allocgroup` as created at 0.0.2.
CreateTable CreateAllocGroup() {
  return {"allocgroup", {
      Identity("UniqueID", NotNull),
      Col("GroupID", VarChar(12), Null),
      Col("Sequence", Int(), Null),
      Col("Type", Char(1), Null),
      Col("Amount", Int(), Null),
      Col("Percent", Int(), Null),
      Col("GLAccount", VarChar(20), Null),
      Col("Descr", VarChar(30), Null),
      Col("EffectiveDate1", DateTime(), Null),
      Col("EffectiveDate2", DateTime(), Null),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// `citation` as created at 0.0.2.
CreateTable CreateCitation() {
  return {"citation", {
      Identity("UniqueID", NotNull),
      Col("Book", Int(), Null),
      Col("Citation", Int(), Null),
      Col("AgencyID", Int(), Null),
      Col("OfficerID", Int(), Null),
      Col("Status", SmallInt(), Null),
      Col("Obs1Date", DateTime(), Null),
      Col("Obs2Date", DateTime(), Null),
      Col("Obs1Time", DateTime(), Null),
      Col("Obs2Time", DateTime(), Null),
      Col("CitDate", DateTime(), Null),
      Col("CitTime", DateTime(), Null),
      Col("LocationID", Int(), Null),
      Col("ZoneID", Int(), Null),
      Col("Position", VarChar(12), Null),
      Col("OrdinanceID", Int(), Null),
      Col("OrdinanceAmt", Int(), Null),
      Col("EarlyFineAmt", Int(), Null),
      Col("SetFineAmt", Int(), Null),
      Col("CourtAmt", Int(), Null),
      Col("FineAllocGroup", VarChar(12), Null),
      Col("CourtAllocGroup", VarChar(12), Null),
      Col("MakeID", Int(), Null),
      Col("Model", VarChar(15), Null),
      Col("Year", Char(4), Null),
      Col("ColorID", Int(), Null),
      Col("StateID", Int(), Null),
      Col("Tag", VarChar(12), Null),
      Col("TagExpire", Int(), Null),
      Col("Sticker", VarChar(12), Null),
      Col("StickerExpire", Int(), Null),
      Col("DistMark", VarChar(250), Null),
      Col("Remarks", Text(), Null),
      Col("PaidDate", DateTime(), Null),
      Col("ReminderDate", DateTime(), Null),
      Col("CourtDate", DateTime(), Null),
      Col("Voided", SmallInt(), Null),
      Col("VoidDate", DateTime(), Null),
      Col("VoidReason", SmallInt(), Null),
      Col("OwnerLName", VarChar(30), Null),
      Col("OwnerFName", VarChar(30), Null),
      Col("OwnerMName", VarChar(30), Null),
      Col("OwnerAddr1", VarChar(30), Null),
      Col("OwnerAddr2", VarChar(30), Null),
      Col("OwnerCity", VarChar(30), Null),
      Col("OwnerState", VarChar(5), Null),
      Col("OwnerPostal", VarChar(10), Null),
      Col("OwnerPhone", VarChar(20), Null),
      Col("OwnerFax", VarChar(20), Null),
      Col("OwnerEMail", VarChar(60), Null),
      Col("OwnerSex", Char(1), Null),
      Col("OwnerDriverLicense", VarChar(50), Null),
      Col("OwnerDOB", DateTime(), Null),
      Col("OfficerResponse", SmallInt(), Null),
  }};
}

/// Columns added to `citation` at 1.0.6.
std::vector<Column> CitationColumns106() {
  return {
      Col("BookType", Int(), Null),
      Col("InkControl", Image(), Unspecified),
      Col("PostedSpeed", Int(), Null),
      Col("MeasuredSpeed", Int(), Null),
      Col("Address", VarChar(40), Null),
      Col("RoadType", Int(), Null),
      Col("OperatorRace", Int(), Null),
      Col("OperatorWeight", Int(), Null),
      Col("OperatorHeight", Int(), Null),
      Col("OperatorDLState", Int(), Null),
      Col("OperatorCDL", Int(), Null),
      Col("OperatorEmployer", VarChar(40), Null),
      Col("OperatorEmplAddr", VarChar(40), Null),
      Col("OperatorCMV", Int(), Null),
      Col("OperatorHazMat", Int(), Null),
      Col("VehRegisterWeight", Int(), Null),
      Col("OperatorCustody", Int(), Null),
      Col("DetectionMethod", Int(), Null),
      Col("AccidentType", Int(), Null),
      Col("PatrolZone", VarChar(10), Null),
      Col("FollowUp", Int(), Null),
      Col("Archived", Int(), Null),
      Col("OrigLocation", Int(), Null),
  };
}

/// `config` as created at 0.0.2.
CreateTable CreateConfig() {
  return {"config", {
      Identity("UniqueID", NotNull),
      Col("ConfigID", Int(), Null),
      Col("ElementID", Int(), Null),
      Col("ElementType", Int(), Null),
      Col("ElementText", VarChar(250), Null),
      Col("ElementMemo", Text(), Null),
      Col("ElementLong", Int(), Null),
      Col("ElementDate", DateTime(), Null),
      Col("Descr", VarChar(50), Unspecified),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// `echalk` as created at 0.0.2.
CreateTable CreateEchalk() {
  return {"echalk", {
      Identity("UniqueID", NotNull),
      Col("Sequence", Int(), Null),
      Col("LocationID", Int(), Null),
      Col("ZoneID", Int(), Null),
      Col("Position", VarChar(12), Null),
      Col("EncounterDate", DateTime(), Null),
      Col("EncounterTime", DateTime(), Unspecified),
      Col("OfficerID", Int(), Null),
      // 20 wide like handheld.HandheldID, which it holds (12 would cut HotSync user names).
      Col("HandheldID", VarChar(20), Null),
      Col("VehClass", Int(), Null),
      Col("StateID", Int(), Null),
      Col("Tag", VarChar(12), Null),
      Col("TagExpire", Int(), Null),
      Col("MakeID", Int(), Null),
      Col("Model", VarChar(15), Null),
      Col("Wheel", Char(2), Null),
      Col("StemPos", SmallInt(), Null),
  }};
}

/// `handheld` as created at 0.0.2.
CreateTable CreateHandheld() {
  return {"handheld", {
      Identity("UniqueID", NotNull),
      Col("HandheldID", VarChar(20), Null),
      Col("LastSyncDate", DateTime(), Null),
      Col("LastSyncTime", DateTime(), Null),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// `officer` as created at 0.0.2.
CreateTable CreateOfficer() {
  return {"officer", {
      Identity("UniqueID", NotNull),
      Col("AgencyID", Int(), Null),
      Col("Badge", VarChar(15), Null),
      Col("FName", VarChar(30), Null),
      Col("LName", VarChar(30), Null),
      Col("MName", VarChar(30), Null),
      Col("Password", VarChar(20), Null),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// Columns added to `officer` at 1.0.6.
std::vector<Column> OfficerAuthTypes() {
  return {
      Col("AuthType0", Int(), Null),
      Col("AuthType1", Int(), Null),
      Col("AuthType2", Int(), Null),
      Col("AuthType3", Int(), Null),
      Col("AuthType4", Int(), Null),
      Col("AuthType5", Int(), Null),
      Col("AuthType6", Int(), Null),
      Col("AuthType7", Int(), Null),
      Col("AuthType8", Int(), Null),
      Col("AuthType9", Int(), Null),
  };
}

/// `ordinance` as created at 0.0.2.
CreateTable CreateOrdinance() {
  return {"ordinance", {
      Identity("UniqueID", NotNull),
      Col("JurisdictionID", Int(), Null),
      Col("OrdinanceNo", VarChar(12), Null),
      Col("Section", VarChar(12), Null),
      Col("SubSection", VarChar(12), Null),
      Col("Descr", VarChar(30), Null),  // widened to 40 at 1.2.19
      Col("FullText", Text(), Null),
      Col("Synopsis", VarChar(150), Null),
      Col("EffectiveDate1", DateTime(), Null),
      Col("EffectiveDate2", DateTime(), Null),
      Col("AllorPick", Int(), Null),
      Col("EarlyAmt", Int(), Null),
      Col("SetAmt", Int(), Null),
      Col("CourtAmt", Int(), Null),
      Col("NextDate", DateTime(), Null),
      Col("NextEarlyAmt", Int(), Null),
      Col("NextSetAmt", Int(), Null),
      Col("NextCourtAmt", Int(), Null),
      Col("FineAllocGroup", VarChar(12), Null),
      Col("CourtAllocGroup", VarChar(12), Null),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// `plate` as created at 0.0.2.
CreateTable CreatePlate() {
  return {"plate", {
      Identity("UniqueID", NotNull),
      Col("StateID", Int(), Null),
      Col("Tag", VarChar(12), Null),
      Col("Status", Int(), Null),
      Col("Expires", DateTime(), Null),
      Col("OwnerFName", VarChar(30), Null),
      Col("OwnerMName", VarChar(30), Null),
      Col("OwnerLName", VarChar(30), Null),
      Col("OwnerAddr1", VarChar(30), Null),
      Col("OwnerAddr2", VarChar(30), Null),
      Col("OwnerCity", VarChar(30), Null),
      Col("OwnerState", VarChar(5), Null),
      Col("OwnerPostal", VarChar(10), Null),
      Col("OwnerPhone1", VarChar(20), Null),
      Col("OwnerFax", VarChar(20), Null),
      Col("OwnerEmail", VarChar(50), Null),
      Col("Make", VarChar(15), Null),
      Col("Model", VarChar(15), Unspecified),
      Col("Year", Char(4), Null),
      Col("Color", VarChar(15), Null),
      Col("DistMark", VarChar(250), Null),
      Col("Message", VarChar(160), Null),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// `Detail` as created at 0.0.2.
CreateTable CreateDetail() {
  return {"Detail", {
      Identity("UniqueID", NotNull),
      Col("CitationUnique", Int(), Null),
      Col("TransDate", DateTime(), Null),
      Col("PaymentPhase", SmallInt(), Null),
      Col("TransType", SmallInt(), Null),
      Col("TenderType", SmallInt(), Null),
      Col("CheckNum", VarChar(25), Null),
      Col("CheckDate", DateTime(), Null),
      Col("CCard", VarChar(25), Null),
      Col("CCExpire", SmallInt(), Null),
      Col("CCCode", SmallInt(), Null),
      Col("PostDate", DateTime(), Null),
      Col("TransAmt", Int(), Null),
      Col("ClearedFlag", SmallInt(), Null),
      Col("FName", VarChar(30), Null),
      Col("LName", VarChar(30), Null),
      Col("MName", VarChar(30), Null),
      Col("Addr1", VarChar(30), Null),
      Col("Addr2", VarChar(30), Null),
      Col("City", VarChar(30), Null),
      Col("State", VarChar(5), Null),
      Col("Postal", VarChar(10), Null),
      Col("Phone", VarChar(20), Null),
      Col("Fax", VarChar(20), Null),
      Col("EMail", VarChar(50), Null),
      Col("AllocGroup", VarChar(12), Null),
      Col("NSF", SmallInt(), Null),
      Col("NSFDate", DateTime(), Null),
      Col("NSFFee", Int(), Null),
      Col("Remarks", Text(), Null),
      Col("DeletedRecord", SmallInt(), Unspecified),
  }};
}

/// The per-handheld change tables.
constexpr const char* kChangeTables[] = {"hhmodofficer", "hhmodconfig", "hhmodordinance", "hhmodplate"};

/// The first unique index of a change table: a handheld's record id stands for one
/// desktop row. Handhelds number their records each on their own, so two of them may give
/// one desktop row the same id: the handheld is part of the key.
CreateIndex ChangeRowIndex(const std::string& table) {
  return UniqueIndex(table + "I1", table, {"tabl", "PCUID", "HHUID", "HandHeldID"});
}

/// A per-handheld change table (`hhmodofficer`, `hhmodconfig`, `hhmodordinance`,
/// `hhmodplate`) as created at 0.0.3.
CreateTable CreateChangeTable(std::string table) {
  return {std::move(table), {
      Col("Tabl", VarChar(12), Null),
      Col("HandHeldID", Int(), Null),
      Col("PCUID", Int(), Null),
      Col("HHUID", Int(), Null),
      Col("ModiAttrib", Int(), Null),
      Col("DelAttrib", Int(), Null),
      Col("ArcAttrib", Int(), Unspecified),
  }};
}

/// `process` as created at 0.0.3.
CreateTable CreateProcess() {
  return {"process", {
      Identity("ProcessID", NotNull),
      Col("Major", Int(), Unspecified),
      Col("Minor", Int(), Unspecified),
      Col("Status", Int(), Unspecified),
      Col("Descr", VarChar(30), Unspecified),
      Col("Details", NText(), Unspecified),
      Col("LastRun", DateTime(), Unspecified),
      Col("LastWorkstation", VarChar(20), Unspecified),
      Col("LastUser", VarChar(50), Unspecified),
  }};
}

/// `processhistory` as created at 0.0.3.
CreateTable CreateProcessHistory() {
  return {"processhistory", {
      Col("ProcessID", Int(), Unspecified),
      Col("RunNumber", Int(), Unspecified),
      Col("RanOn", DateTime(), Unspecified),
      Col("WorkStation", VarChar(50), Unspecified),
      Col("Duration", DateTime(), Unspecified),
      Col("User", VarChar(50), Unspecified),
      Col("TStamp", RowVersion(), Unspecified),
      Col("AffectedCount", Int(), Unspecified),
      Col("Success", Int(), Unspecified),
      Col("Results", NText(), Unspecified),
  }};
}

/// `dmvresponse` as created at 0.0.3.
CreateTable CreateDmvResponse() {
  return {"dmvresponse", {
      Col("State", VarChar(20), Null),
      Col("Tag", VarChar(12), Null),
      Col("Reference", VarChar(20), Null),
      Col("ResponseCode", VarChar(20), Null),
      Col("ErrorCode", Int(), Null),
      Col("Book", Int(), Null),
      Col("Citation", Int(), Null),
      Col("OwnerLName", VarChar(30), Null),
      Col("OwnerFName", VarChar(30), Null),
      Col("OwnerMName", VarChar(30), Null),
      Col("OwnerAddr1", VarChar(30), Null),
      Col("OwnerAddr2", VarChar(30), Null),
      Col("OwnerCity", VarChar(30), Null),
      Col("OwnerState", VarChar(5), Null),
      Col("OwnerPostal", VarChar(10), Null),
      Col("OwnerCountry", VarChar(20), Null),
      Col("OwnerPhone", VarChar(20), Null),
      Col("OwnerFax", VarChar(20), Null),
      Col("OwnerEMail", VarChar(60), Null),
      Col("OwnerSex", Char(1), Null),
      Col("OwnerDriverLicense", VarChar(50), Null),
      Col("OwnerDOB", DateTime(), Null),
      Col("Make", VarChar(20), Null),
      Col("MakeID", Int(), Null),
      Col("Model", VarChar(15), Null),
      Col("Year", Char(4), Null),
      Col("Color", VarChar(20), Null),
      Col("ColorID", Int(), Null),
      Col("BodyStyle", VarChar(20), Null),
      Col("TagExpire", Int(), Null),
      Col("Sticker", VarChar(12), Null),
      Col("StickerExpire", Int(), Null),
  }};
}

/// `followup` as created at 1.0.6.
CreateTable CreateFollowup() {
  return {"followup", {
      Identity("UniqueID", NotNull),
      Col("OrigFollowupID", Int(), Null),
      Col("AgencyID", Int(), Null),
      Col("OrigOfficerID", Int(), Null),
      Col("FollowOfficerID", Int(), Null),
      Col("Status", Int(), Null),
      Col("ObsDate", DateTime(), Null),
      Col("FollowupDate", DateTime(), Null),
      Col("ObsTime", DateTime(), Null),
      Col("FollowupTime", DateTime(), Null),
      Col("LocationID", Int(), Null),
      Col("OrigLocationID", Int(), Null),
      Col("ZoneID", Int(), Null),
      Col("Position", VarChar(12), Null),
      Col("OrdinanceID", Int(), Null),
      Col("OrdinanceAmt", Int(), Null),
      Col("MakeID", Int(), Null),
      Col("Model", VarChar(15), Null),
      Col("Year", Char(4), Null),
      Col("ColorID", Int(), Null),
      Col("StateID", Int(), Null),
      Col("Tag", VarChar(12), Null),
      Col("TagExpire", Int(), Null),
      Col("DistMark", VarChar(250), Null),
      Col("Complaint", Text(), Null),
      Col("Remarks", Text(), Null),
      Col("Voided", Int(), Null),
      Col("VoidDate", DateTime(), Null),
      Col("VoidReason", Int(), Null),
      Col("OwnerLName", VarChar(30), Null),
      Col("OwnerFName", VarChar(30), Null),
      Col("OwnerMName", VarChar(30), Null),
      Col("OwnerAddr1", VarChar(30), Null),
      Col("OwnerAddr2", VarChar(30), Null),
      Col("OwnerCity", VarChar(30), Null),
      Col("OwnerState", VarChar(5), Null),
      Col("OwnerPostal", VarChar(10), Null),
      Col("OwnerPhone", VarChar(20), Null),
      Col("OwnerFax", VarChar(20), Null),
      Col("OwnerEMail", VarChar(60), Null),
      Col("OwnerSex", Char(1), Null),
      Col("OwnerDriverLicense", VarChar(50), Null),
      Col("OwnerDOB", DateTime(), Null),
      Col("OfficerResponse", Int(), Null),
      Col("Action", Int(), Null),
      Col("NextAction", Int(), Null),
  }};
}

/// `Docket` as created at 1.1.7.
CreateTable CreateDocket() {
  return {"Docket", {
      Identity("DocketNo", Unspecified),
      Col("CourtDate", DateTime(), Null),
      Col("CourtTime", Int(), Null),
      Col("CourtRoom", VarChar(40), Null),
      Col("Judge", VarChar(40), Null),
      Col("DocketStatus", Char(1), Null),
      Col("RescheduleDate", DateTime(), Null),
      Col("RescheduleDocket", Int(), Null),
  }, PrimaryKey{"Docket_PK", {"DocketNo"}}};
}

/// `DocketDetail` as created at 1.1.7.
CreateTable CreateDocketDetail() {
  return {"DocketDetail", {
      Col("DocketNo", Int(), Unspecified),
      Col("DocketLine", Int(), Unspecified),
      Col("CitationUnique", Int(), Unspecified),
      Col("RescheduleDate", DateTime(), Null),
      Col("RescheduleDocket", Int(), Null),
      Col("LineStatus", Char(1), Null),
      Col("OriginalFineAmt", Int(), Null),
      Col("RevisedFineAmt", Int(), Null),
      Col("OriginalCourtCharges", Int(), Null),
      Col("RevisedCourtCharges", Int(), Null),
      Col("Remarks", Text(), Null),
      Col("TenderType", Int(), Null),
      Col("TenderAmt", Int(), Null),
      Col("RefNbr", VarChar(20), Null),
  }, PrimaryKey{"DocketDetail_PK", {"DocketNo", "DocketLine"}}};
}
// ---- Seed rows ----

/// The agency's terms, list 100, as first seeded.
Step VernacularSeed() {
  return TextElements(V(0, 0, 4), eCfgVernacular, {
      Chr(eVenCitation, "Citation", "Term used for notice of violation "),
      Chr(eVenOfficer, "Officer", "Title of person issuing violation notice"),
      Chr(eVenPlate, "Plate", "Term for identification tag on vehicle"),
      Chr(eVenJurisdiction, "Jurisdiction", "Term for defining legal authority"),
      Chr(eVenEarlyFine, "Early Amt", "Early Payment Fee Amount"),
      Chr(eVenEstabFine, "Set Amt", "Defined Fee Amount"),
      Chr(eVenCourtFee, "Court Amt", "Judicial Fee Amount"),
      Chr(eVenNoticeLetter, "NIC", "Document mailed violator"),
      Chr(eVenCourtConvict, "Court Convict", "Request to judiciary"),
      Chr(eVenState, "State", "Regional Jurisdiction"),
      Chr(eVenAgency, "Agency", "Term for issuing organization groupings"),
      Chr(eVenOrdinance, "Ordinance", "Term for legal rule"),
      Chr(eVenDMV, "DMV", "Term for license issuing agency"),
      Chr(eVenCourt, "Court", "Term for Judiciary body"),
      Chr(eVenPA, "PA", "Term for governmental plaintiff"),
      Chr(eVenCheck, "Check", "Term for bank fund transfer instrument"),
      Chr(eVenAdminFee, "Admin Fee", "Term for additional amount if overdue"),
      Chr(eVenpostal, "Postal Code", "Term for postal code"),
  });
}

/// The citation statuses, list 801, as first seeded (1.0.6 removes elements 2, 6, 8 and 17
/// from databases that hold them).
Step CitationStatusSeed() {
  return TextElements(V(0, 0, 4), eCfgCitationStatus, {
      Chr(1, "Outstanding", "Outstanding"),
      Chr(3, "DMV Submitted", "DMV Submitted"),
      Chr(4, "DMV Responded", "DMV Responded"),
      Chr(5, "DMV Error", "DMV Error"),
      Chr(7, "NIC Letter Sent", "NIC Letter Sent"),
      Chr(9, "Court Conviction Requested", "Court Conviction Requested"),
      Chr(10, "Court Dismissed", "Court Dismissed"),
      Chr(11, "Court Appeal", "Court Appeal"),
      Chr(12, "Court Conviction", "Court Conviction"),
      Chr(13, "Court Acquital", "Court Acquital"),
      Chr(14, "Partially Paid", "Partially Paid"),
      Chr(15, "Fully Paid", "Fully Paid"),
      Chr(16, "Void", "Void"),
      Chr(18, "In Default", "In Default"),
      Chr(19, "Uncollectable", "Uncollectable"),
  });
}

/// The batch processes as first seeded.
Step ProcessSeed004() {
  return ProcessSeed(V(0, 0, 4), {
      {1, 1, "Export %T%",
       "Create Export File for submission to %D% to determine ownership after grace period has expired"},
      {1, 101, "Report %T%", "Print Report for %T%s exported to %D% "},
      {1, 0, "Mark %T%", "Mark %T%s as exported to %D% "},
      {2, 2, "Import %D%", "Import File from %D%"},
      {2, 101, "Report Imported %D% Errors", "Print Error Report for %D% responses for %T%s"},
      {2, 102, "Report Imported %D% Accepted", "Print Accept Report for %D% responses for %T%s"},
      {2, 0, "Apply Accepted", "Update %T%s with information received from %D%"},
      {3, 101, "Print Letters", "Print Letters for new responses using MS Word"},
      {3, 1, "Export Mail Merge Letters", "Create Mail Merge file for Letters"},
      // Replaced at 1.2.14, which removes it and seeds the letters' mark again.
      {3, 0, "Mark as Printed", "Mark Letters as printed"},
      {4, 1, "Export %C% Request", "Create Export file for submission to %C%"},
      {4, 101, "Print %C% Request", "Print Forms for %C% Request using MS Word"},
      {4, 102, "Report %C% Request", "Print Report for %C% Request"},
      {4, 0, "Mark %C% Requested", "Change status to %C% Requested"},
      {7, 101, "Report %D% Overdue", "Report %T%s unreported from %D%"},
      {7, 102, "Report %C% Overdue", "Report %T%s unreported from %C%"},
      {7, 103, "Report Unresolved %T% ", "Report Unresolved %T%s"},
      {8, 0, "Archive", "Change status to archived for old voided or fully paid %T%s"},
  });
}

/// The system's allocation groups.
Step AllocGroupSeed() {
  return Seed(V(0, 0, 4), "allocgroup", {"GroupID", "Sequence", "Type", "Descr", "DeletedRecord"}, {
      {"ADMINFEE", 0, "S", "Admin Fee Allocation", 0},
      {"NSFFEE", 0, "S", "NSF Fee Allocation", 0},
      {"COLLOSS", 0, "S", "Collection Loss Allocation", 0},
      {"PAYCC", 0, "S", "Credit Card Allocation", 0},
      {"PAYCHECK", 0, "S", "Check Allocation", 0},
      {"PAYMO", 0, "S", "Money Order Allocation", 0},
      {"PAYCASH", 0, "S", "Cash Allocation", 0},
  });
}

/// The citation field names of list 704: element 10 × k for the k-th name, each its
/// own one-row seed with its own version gate.
Step CitationFieldSeed() {
  static const char* const kFields[] = {
      "Addr1", "Addr2", "Archived", "BirthDate", "CitTime", "Color", "CourtDate", "CourtTime",
      "DLNo", "EarlyAmt", "ExpMo", "ExpYr", "Gender", "LatePayDate", "Location", "Make",
      "Obs1Date", "Obs1Time", "Obs2Date", "Obs2Time", "OrigLocation", "OwnerAddr1", "OwnerAddr2",
      "OwnerCity", "OwnerEmail", "OwnerFax", "OwnerFName", "OwnerLName", "OwnerMName",
      "OwnerPhone", "OwnerPostal", "OwnerState", "Payments", "PlateTypeObserved", "Remarks",
      "Response", "State", "TrialRequest", "VoidDate", "Voided", "Zone"};
  std::vector<Element> elements;
  int32_t element = 0;
  for (const char* field : kFields) elements.push_back(Lng(element += 10, 1, field));
  Step step = LongElements(V(1, 2, 13), eCfgCitFields, std::move(elements));
  std::get<SeedStep>(step.body).gatePerRow = true;
  return step;
}

/// Fills LatePayDate from `fromColumn` plus the "Payment Due Days" of list 103.
DataStatement FillLatePayDate(const char* fromColumn, const char* condition) {
  return {{"Update Citation set LatePayDate = ",
           AddDays{fromColumn, "(select elementlong from config where configid = 103 and elementid = 10)"},
           std::string(" where LatePayDate is null and ") + condition}};
}

std::vector<Step> BuildSteps() {
  std::vector<Step> steps;
  auto add = [&steps](Step step) { steps.push_back(std::move(step)); };

  add(Script(V(0, 0, 1), {CreateVersion()}));

  add(Script(V(0, 0, 2), {
      CreateBook(), UniqueIndex("bookI", "book", {"UniqueID"}),
      CreateAllocGroup(), UniqueIndex("allocgroupI", "allocgroup", {"UniqueID"}),
      CreateCitation(), UniqueIndex("citationI", "citation", {"UniqueID"}),
      CreateConfig(), UniqueIndex("configI", "config", {"UniqueID"}),
      UniqueIndex("configC", "config", {"ConfigID", "ElementID"}),
      CreateEchalk(), UniqueIndex("echalkI", "echalk", {"UniqueID"}),
      CreateHandheld(), UniqueIndex("handheldI", "handheld", {"UniqueID"}),
      CreateOfficer(), UniqueIndex("officerI", "officer", {"UniqueID"}),
      CreateOrdinance(), UniqueIndex("ordinanceI", "ordinance", {"UniqueID"}),
      CreatePlate(), UniqueIndex("plateI", "plate", {"UniqueID"}),
      CreateDetail(), UniqueIndex("detailI", "Detail", {"UniqueID"}),
      Index("detailC", "Detail", {"CitationUnique"}),
  }));

  std::vector<Statement> changeTables;
  for (const char* table : kChangeTables) {
    changeTables.push_back(CreateChangeTable(table));
    changeTables.push_back(ChangeRowIndex(table));
    changeTables.push_back(UniqueIndex(std::string(table) + "I2", table, {"HandHeldID", "tabl", "PCUID"}));
  }
  changeTables.push_back(CreateProcess());
  changeTables.push_back(Index("processp", "process", {"ProcessID"}));
  changeTables.push_back(CreateProcessHistory());
  changeTables.push_back(Index("processhistoryp", "processhistory", {"ProcessID"}));
  changeTables.push_back(CreateDmvResponse());
  changeTables.push_back(Index("dmvresponsep", "dmvresponse", {"Book", "Citation"}));
  add(Script(V(0, 0, 3), std::move(changeTables)));

  add(VernacularSeed());
  add(TextElements(V(0, 0, 4), eCfgTenderType, {
      Chr(1, "Cash", "Cash"),
      Chr(10, "Check", "Check"),
      Chr(14, "Money Order", "Money Order"),
      Chr(11, "Banc Draft", "Banc Draft"),
      Chr(12, "PA-Check", "PA-Check"),
      Chr(13, "Travelers Check", "Travelers Check"),
      Chr(20, "CC-Visa", "CC-Visa"),
      Chr(21, "CC-Mastercard", "CC-Mastercard"),
      Chr(22, "CC-Discover", "CC-Discover"),
      Chr(23, "CC-Amex", "CC-Amex"),
      Chr(30, "Debit Card", "Debit Card"),
  }));
  add(CitationStatusSeed());
  add(LongElements(V(0, 0, 4), eCfgDays, {
      Lng(1, 14, "Early Pay"),
      Lng(2, 7, "NIC Days"),
      Lng(3, 70, "Court Request"),
      Lng(4, 180, "Archive After"),
      Lng(5, 14, "Info Request Overdue"),
      Lng(6, 90, "Court Request Unresolved"),
      Lng(9, 120, "Really Unresolved"),
      Lng(10, 63, "Payment Due Days"),
  }));
  add(TextElements(V(0, 0, 4), eCfgTransType, {
      Chr(1, "Fine Amt", "Fine Amt"),
      Chr(2, "Court Amt", "Court Amt"),
      Chr(3, "Admin Fee", "Admin Fee"),
      Chr(4, "NSF Fee", "NSF Fee"),
      Chr(5, "Over Payment", "Over Payment"),
      Chr(11, "Adjustment", "Adjustment"),
      Chr(12, "Payment", "Payment"),
      Chr(13, "Collection Loss", "Collection Loss"),
  }));
  add(TextElements(V(0, 0, 4), eCfgPaymentPhase, {
      Chr(1, "Early Payment", "Early Payment"),
      Chr(2, "No Contest", "No Contest"),
      Chr(3, "Court Guilty", "Court Guilty"),
      Chr(4, "Fee Only", "Fee Only"),
      Chr(5, "Default", "Default"),
      Chr(6, "Collection", "Collection"),
  }));
  add(TextElements(V(0, 0, 4), eCfgAllocGroup, {
      Chr(1, "ADMINFEE", "Admin Fee Allocation"),
      Chr(2, "NSFFEE", "NSF Fee Allocation"),
      Chr(3, "COLLOSS", "Collection Loss Allocation"),
      Chr(4, "PAYCC", "Credit Card Allocation"),
      Chr(5, "PAYCHECK", "Check Allocation"),
      Chr(6, "PAYMO", "Money Order Allocation"),
      Chr(7, "PAYCASH", "Cash Allocation"),
      Chr(8, "PAYTC", "Travelers Check"),
      Chr(9, "PAYOVER", "Over Payments"),
  }));
  add(ProcessSeed004());
  add(AllocGroupSeed());
  add(Script(V(0, 0, 4), {}));

  add(Script(V(1, 0, 1), {AddColumns{"dmvresponse", {Col("ResponseDescription", VarChar(100), Null)}}}));

  add(TextElements(V(1, 0, 2), eCfgCitationStatus, {Chr(20, "Trial Requested", "Trial Requested")}));
  add(Script(V(1, 0, 2), {AddColumns{"citation", {
      Col("CrcDate", DateTime(), Null),
      Col("TrialRequestDate", DateTime(), Null),
      Col("CourtTime", DateTime(), Null),
  }}}));

  add(ProcessSeed(V(1, 0, 4), {
      {7, 104, "Daily Deposit Report", "Prints report detailing payments received by date"},
      {7, 105, "Monthly Activity Report", "Prints report detailing activity for a month"},
      {7, 106, "Quarterly AG Report", "Prints report totalling checks received for a quarter"},
      {7, 107, "Yearly %D% Report", "Prints report summarizing activity for a period"},
      {7, 108, "Yearly Parking Report", "Prints report summarizing activity for a year"},
  }));
  add(Script(V(1, 0, 4), {}));

  add(TextElements(V(1, 0, 5), eCfgTransType, {Chr(14, "Voided Payment", "Voided Payment")}));

  add(Script(V(1, 0, 6), {AddColumns{"citation", CitationColumns106()}}));
  add(Script(V(1, 0, 6), {AddColumns{"officer", OfficerAuthTypes()}}));
  add(Script(V(1, 0, 6), {AddColumns{"book", {Col("BookType", Int(), Null)}}}));
  add(Script(V(1, 0, 6), {CreateFollowup()}));
  add(ConfigSeed(V(1, 0, 6), "ElementText", {
      {eCfgTicketType, {
          Chr(1, "Parking", "Parking"),
          Chr(2, "Moving", "Moving"),
          Chr(3, "Code Enforcement", "Code Enforcement"),
      }},
      {ecfgFormat, {
          Chr(1, "Short Date", "Date Formatting String"),
          Chr(2, "Short Time", "Date Formatting String"),
          Chr(3, "Currency", "Date Formatting String"),
      }},
  }));
  add(Script(V(1, 0, 6), {
      Sql("Delete from config where configid=801 and ElementID=2"),
      Sql("Delete from config where configid=801 and ElementID=6"),
      Sql("Delete from config where configid=801 and ElementID=8"),
      Sql("Delete from config where configid=801 and ElementID=17"),
      Sql("Update citation set archived=0"),
      Sql("Update citation set archived=1, status=15 where status = 17"),
  }));
  add(TextElements(V(1, 0, 6), eCfgCitationStatus, {Chr(21, "Exported", "Exported")}));
  // The export file's name pattern only: the folder is the program's to choose.
  add(TextElements(V(1, 0, 6), eCfgPathTemplate, {
      {ePathMTOExport, "%Y-%M-%D.FIL", "MTO Export Path", eCfgTypePath},
  }));
  add(TextElements(V(1, 0, 6), eCfgBookType, {
      Chr(1, "Parking Ticket", "Parking Ticket"),
      Chr(2, "Moving Violation", "Moving Violation"),
      Chr(3, "Code Enforcement", "Code Enforcement"),
  }));
  add(Script(V(1, 0, 6), {Sql("Update Book set BookType = 1 where BookType is null")}));

  add(Script(V(1, 0, 7), {
      AddColumns{"ordinance", {Col("OrdinancePrint", VarChar(25), Null)}},
      Sql("Update Ordinance set OrdinancePrint = OrdinanceNo where OrdinancePrint is null"),
  }));
  add(TextElements(V(1, 0, 7), eCfgCitationStatus, {
      Chr(22, "Cancelled", "Cancelled"),
      Chr(23, "Fully Paid - Court", "Fully Paid - Court"),
  }));
  add(Mark(V(1, 0, 7)));

  add(Script(V(1, 1, 5), {
      NonClusteredIndex("Detail0", "Detail", {"TransType"}),
      NonClusteredIndex("citation1", "citation", {"AgencyID", "UniqueID", "ReminderDate", "Status", "CitDate",
                                                  "PaidDate", "Voided", "VoidDate", "CrcDate", "TrialRequestDate"}),
      NonClusteredIndex("config0", "config", {"UniqueID", "ConfigID", "ElementID", "ElementText"}),
      NonClusteredIndex("citation0", "citation", {"UniqueID", "AgencyID"}),
      NonClusteredIndex("Detail1", "Detail", {"TransType", "CitationUnique", "TransDate", "TenderType", "CheckNum",
                                              "TransAmt", "FName", "LName", "MName"}),
      NonClusteredIndex("citation2", "citation", {"UniqueID", "Book", "Citation", "AgencyID"}),
  }));
  add(Mark(V(1, 1, 5)));

  add(Script(V(1, 1, 6), {
      AddColumns{"officer", {Col("UserLevel", Int(), Null)}},
      Sql("Update Officer set UserLevel = 4"),
  }));
  add(Mark(V(1, 1, 6)));

  add(Script(V(1, 1, 7), {
      CreateDocket(),
      Index("Docket_Status", "Docket", {"DocketStatus", "CourtDate", "DocketNo"}),
      Index("Docket_Date", "Docket", {"CourtDate", "DocketNo"}),
      CreateDocketDetail(),
      Index("DocketDetail_Citation", "DocketDetail", {"CitationUnique", "DocketNo"}),
  }));

  add(TextElements(V(1, 2, 0), eCfgVernacular, {
      Chr(eVenDocket, "Docket", "Term used for court schedule "),
      Chr(eVenDismissed, "Dismissed", "Term when court does not convict"),
      Chr(eVenReschedule, "Rescheduled", "Term when court reschedules hearing"),
      Chr(eVenDefaulted, "Liable by Default", "Term when convicted in absence of defendant"),
  }));
  add(Mark(V(1, 2, 0)));

  add(LongElements(V(1, 2, 1), eCfgDays, {Lng(11, 60, "Future Court Request")}));
  add(Mark(V(1, 2, 1)));

  add(TextElements(V(1, 2, 2), eCfgDocPath, {
      Chr(1, "Citation.Doc", Terms(eVenCitation, " Reprint")),
      Chr(2, "Receipt.Doc", Terms("Receipt (", eVenCitation, ")")),
      Chr(3, "NICLetter.Doc", Terms(eVenNoticeLetter)),
      Chr(4, "CourtRequest.Doc", Terms(eVenCourtConvict)),
      Chr(5, "MiscReceipt.Doc", "Receipt (Misc)"),
      Chr(6, "Default.Doc", "Default (Never Responded)"),
      Chr(7, "NoShow.Doc", "Default (Missed Appointment)"),
      Chr(8, "MailLiable.Doc", "Liable (By Mail)"),
      Chr(9, "MailInnocent.Doc", "Innocent (By Mail)"),
      Chr(10, "Reschedule.Doc", Terms(eVenCourt, " Rescheduled")),
  }));
  add(Script(V(1, 2, 2), {
      AddColumns{"DocketDetail", {Col("LetterPrinted", Int(), Unspecified, 0)}},
      Sql("Update DocketDetail set LetterPrinted = 0 where LetterPrinted is null"),
      AddColumns{"citation", {
          Col("PlateTypeIDObserved", Int(), Null),
          Col("PlateTypeIDAuthority", Int(), Null),
      }},
  }));
  add(TextElements(V(1, 2, 2), eCfgCitationStatus, {
      Chr(25, "Written Evidence Submitted", "Written Evidence Submitted"),
  }));
  add(TextElements(V(1, 2, 2), eCfgPlateType, {
      Chr(55, "AQ", "Antique"),
      Chr(1, "AP", "Apportioned"),
      Chr(2, "PC", "Passenger Car"),
      Chr(3, "BU", "Bus"),
      Chr(4, "CI", "City owned"),
      Chr(5, "CO", "Commercial"),
      Chr(6, "LF", "Law enforcement"),
      Chr(7, "CC", "Consular Corps"),
      Chr(8, "CU", "County Owned"),
      Chr(9, "MD", "Dealer, Motorcycle"),
      Chr(10, "DL", "Dealer, Car, Truck"),
      Chr(11, "DT", "Dealer, Trailer"),
      Chr(12, "UD", "Dealer, Used Parts"),
      Chr(13, "DD", "Dentist"),
      Chr(14, "DP", "Diplomatic"),
      Chr(15, "DX", "Disabled"),
      Chr(16, "DV", "Disabled Veteran"),
      Chr(17, "DA", "Drive Away"),
      Chr(18, "SV", "School Vehicle"),
  }));
  add(TextElements(V(1, 2, 2), eCfgPlateType, {
      Chr(19, "DB", "Dune Buggy"),
      Chr(20, "DU", "Duplicate"),
      Chr(21, "Ex", "Exempt Vehicle"),
      Chr(22, "FM", "Farm Vehicle"),
      Chr(23, "FD", "Fire Department"),
      Chr(24, "FG", "Foreign Government"),
      Chr(25, "HM", "Handicapped Municipal"),
      Chr(26, "HS", "Handicapped State"),
      Chr(27, "LS", "State Legislature"),
      Chr(28, "IT", "In Transit"),
      Chr(29, "IP", "International Plate"),
      Chr(30, "JJ", "Judge / Justice"),
      Chr(31, "LE", "US Legislature"),
      Chr(32, "RV", "Livery(Rental,0)"),
      Chr(33, "MF", "Manufacturer"),
      Chr(34, "ML", "Military Canadian"),
      Chr(35, "MV", "Military US.S."),
      Chr(36, "MB", "Motorbike"),
  }));
  add(TextElements(V(1, 2, 2), eCfgPlateType, {
      Chr(37, "MC", "Motorcycle"),
      Chr(38, "NG", "National Guard"),
      Chr(39, "OB", "Omnibus"),
      Chr(40, "PE", "Personalized"),
      Chr(41, "PX", "Pharmacist"),
      Chr(42, "PH", "Physician"),
      Chr(43, "TL", "Pro-rate Trailer"),
      Chr(44, "TK", "Pro-rate Truck"),
      Chr(45, "TR", "Pro-rate Truck Tractor"),
      Chr(46, "RE", "Reciprocal"),
      Chr(47, "RP", "Repossessor"),
      Chr(48, "SN", "Snowmobile"),
      Chr(49, "ST", "State owned"),
      Chr(50, "TX", "Taxi"),
      Chr(51, "TM", "Temporary"),
      Chr(52, "TK", "Tow Truck"),
      Chr(53, "US", "U.S.Government"),
      Chr(54, "VF", "Veteran of Foreign Wars"),
      Chr(999, "ZZ", "All Others"),
  }));
  add(Mark(V(1, 2, 2)));

  add(TextElements(V(1, 2, 3), eCfgAllocGroup, {Chr(10, "MISC", "Miscellanous Receipts")}));
  add(Script(V(1, 2, 3), {AddColumns{"plate", {Col("PlateTypeID", Int(), Null)}}}));
  add(TextElements(V(1, 2, 3), eCfgTransType, {Chr(15, "Miscellaneous Receipt", "Miscellaneous Receipt")}));
  add(TextElements(V(1, 2, 3), eCfgPaymentPhase, {
      Chr(8, "Miscellaneous Receipt", "Miscellaneous Receipt"),
      Chr(7, "Miscellaneous Receipt", "Miscellaneous Receipt"),
  }));
  add(Mark(V(1, 2, 3)));

  add(Script(V(1, 2, 4), {
      AddColumns{"DocketDetail", {Col("InvitationDate", SmallDateTime(), Unspecified)}},
      AddColumns{"ordinance", {
          Col("AdminFee", Int(), Unspecified),
          Col("NextAdminFee", Int(), Unspecified),
      }},
  }));
  add(Mark(V(1, 2, 4)));

  add(ProcessSeed(V(1, 2, 5), {
      {9, 101, "Report Newly Bootable", Terms("Print Report for ", eVenPlate, " newly eligible to Boot")},
      {9, 0, "Mark Bootable", Terms("Add Newly eligible ", eVenPlate, " to boot list")},
      {9, 102, "Report Current Bootable", Terms("Print Report for ", eVenPlate, " currently in Boot list")},
      {10, 101, "Report Newly Suspendable", Terms("Print Report for ", eVenPlate, " newly eligible to Suspend")},
      {10, 0, "Mark Suspendable", Terms("Add Newly eligible ", eVenPlate, " to suspend list")},
      {10, 102, "Report Current Suspendable", Terms("Print Report for ", eVenPlate, " currently in Suspend List")},
  }));
  add(TextElements(V(1, 2, 5), eCfgPlateReason, {
      Chr(1, "Manual", "Manual"),
      Chr(2, "Boot", "Boot"),
      Chr(3, "Suspend", "Suspend"),
  }));
  add(LongElements(V(1, 2, 5), eCfgPlateCount, {
      Lng(ePRBoot, 5, Terms("Boot unpaid ", eVenCitation, " count")),
      Lng(ePRSuspend, 10, Terms("Suspend unpaid ", eVenCitation, " count")),
  }));
  add(Script(V(1, 2, 5), {
      Sql("Update Config set elementid = 55 where ConfigID = 117 and ElementID = 0"),
      AddColumns{"plate", {Col("DateAdded", SmallDateTime(), Unspecified)}},
  }));
  add(Script(V(1, 2, 5), {
      AddColumns{"plate", {Col("ReasonID", Int(), Null)}},
      Sql("Update Plate set ReasonID = 1 where ReasonID is null"),
  }));
  add(Script(V(1, 2, 5), {AddColumns{"Detail", {
      Col("ItemCode", Int(), Unspecified, 0),
      Col("Qty", Float(), Unspecified, 0),
      Col("UnitPrice", Float(), Unspecified, 0),
  }}}));
  add(Mark(V(1, 2, 5)));

  add(TextElements(V(1, 2, 6), eCfgDocPath, {{eDocWorksheet, "Worksheet.Doc", "Worksheet", eCfgTypePath}}));
  add(Mark(V(1, 2, 6)));

  add(Script(V(1, 2, 8), {AddColumns{"citation", {Col("AdminFee", Int(), Unspecified)}}}));
  add(Mark(V(1, 2, 8)));

  add(Script(V(1, 2, 9), {
      AddColumns{"citation", {Col("LatePayDate", SmallDateTime(), Null)}},
      FillLatePayDate("CitDate", "CourtDate is null"),
      FillLatePayDate("CourtDate", "not CourtDate is null"),
  }));
  add(Mark(V(1, 2, 9)));

  add(LongElements(V(1, 2, 10), eCFGDMVFormat, {Lng(121, eDMVFmtOnt2, "DMV Format")}));
  add(TextElements(V(1, 2, 10), eCfgDMVValue, {
      Chr(eDMVValAuth, "", Terms(eVenDMV, " Authorization Code")),
      Chr(eDMVValPwd, "", Terms(eVenDMV, " Password")),
  }));
  add(Mark(V(1, 2, 10)));

  add(ProcessSeed(V(1, 2, 11), {
      {7, 110, Terms("Selected ", eVenOrdinance, " Counts"),
       Terms("Report %T% counts per month for selected ", eVenOrdinance)},
      {7, 111, Terms(eVenOfficer, " ", eVenCitation, " Counts"), Terms("Report %T% counts per month by ", eVenOfficer)},
      {7, 112, Terms("Total ", eVenCitation, " Counts"), "Report Total %T% Counts by month"},
  }));
  add(Mark(V(1, 2, 11)));

  add(LongElements(V(1, 2, 12), eCfgDays, {
      Lng(12, 30, "Retain Ownership Information"),
      Lng(13, 540, Terms("Delete ", eVenCitation, " after")),
  }));
  add(ProcessSeed(V(1, 2, 12), {
      {11, 0, Terms("Drop Owner and ", eVenCitation, " Info"),
       Terms("Drop old ownership info and old ", eVenCitation, "s")},
  }));
  add(ProcessSeed(V(1, 2, 12), {{7, 113, "Report Statistics", "Report Statistics"}}));
  add(Mark(V(1, 2, 12)));

  add(CitationFieldSeed());
  add(Mark(V(1, 2, 13)));

  add(Script(V(1, 2, 14), {
      Sql("Delete from Process where Major=3 and Minor=102"),
      Sql("Delete from Process where Major=3 and Minor=0"),
  }));
  add(ProcessSeed(V(1, 2, 14), {
      {3, 102, "Print Audit List", "Print Report for Letters Sent"},
      {3, 0, "Mark as Printed", "Mark Letters as printed"},
  }));
  add(Mark(V(1, 2, 14)));

  add(ProcessSeed(V(1, 2, 15), {
      {7, 114, Left(Terms(eVenCitation, " count by Date/", eVenOrdinance), 30),
       "Report Total %T% Counts by %O% and Date"},
  }));
  add(Mark(V(1, 2, 15)));

  // The default status is held as text although the element's type is Text (memo).
  add(TextElements(V(1, 2, 16), eCfgCitDefault, {{eCitDftStatus, "1", "Status", eCfgTypeText}}));
  add(Mark(V(1, 2, 16)));

  add(TextElements(V(1, 2, 17), eCfgCashDrawer, {
      Chr(eCashDrawerDevice, "LPT1:", "Device"),
      Chr(eCashDrawerOpenCommand, "\\G", "Open Command"),
  }));

  add(Script(V(1, 2, 18), {Sql("Update Config set ElementType = 1 where ConfigID = 124")}));
  add(Mark(V(1, 2, 18)));

  add(Script(V(1, 2, 19), {AlterColumnWidth{"ordinance", "Descr", 40}}));

  add(ProcessSeed(V(1, 2, 20), {
      {7, 115, Left(Terms(eVenCitation, " count/revenue Location"), 30),
       "Report Total %T% Counts and Revenue by Location"},
  }));
  add(Mark(V(1, 2, 20)));

  add(ProcessSeed(V(1, 2, 21), {{7, 116, "V-Irizu Statistics", "Report V-Irizu statistics in time period"}}));
  add(Mark(V(1, 2, 21)));

  // A process run keeps the workstation's name, which is the computer's host name: up to 64
  // characters (HOST_NAME_MAX), where these columns held 20 and 50.
  add(Script(V(1, 2, 22), {
      AlterColumnWidth{"process", "LastWorkstation", 64},
      AlterColumnWidth{"processhistory", "WorkStation", 64},
  }));
  add(Mark(V(1, 2, 22)));

  return steps;
}

}  // namespace

const std::vector<Step>& SchemaSteps() {
  static const std::vector<Step> steps = BuildSteps();
  return steps;
}

std::vector<StepGroup> StepGroups() {
  const std::vector<Step>& steps = SchemaSteps();
  std::vector<StepGroup> groups;
  std::size_t first = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].Kind() != StepKind::Mark) continue;
    groups.push_back({std::span<const Step>(steps).subspan(first, i + 1 - first)});
    first = i + 1;
  }
  if (first != steps.size())
    throw Error(err::InvalidProcedureCall, "The last schema step is not a version mark", "tw::schema");
  return groups;
}

Version CurrentVersion() {
  return SchemaSteps().back().version;
}

const std::vector<CreateIndex>& ExtraIndexes() {
  // Citations are looked up by book and number all day; the versioned indexes all
  // lead with UniqueID or AgencyID and cannot serve that.
  static const std::vector<CreateIndex> indexes = {
      Index("citationBook", "citation", {"Book", "Citation"}),
      // Searches by a range of citation dates and the status ageing lists.
      Index("citationCitDate", "citation", {"CitDate"}),
      // DMV responses are matched to citations by plate, and accepted plates back to
      // the citations still waiting for the DMV.
      Index("citationTag", "citation", {"Tag"}),
      Index("dmvresponseTag", "dmvresponse", {"Tag"}),
      // The boot and suspension candidate lists ask, for each open citation, whether its
      // plate is listed already; the chalk search runs by encounter date.
      Index("plateTag", "plate", {"Tag", "StateID"}),
      Index("echalkEncounter", "echalk", {"EncounterDate"}),
      // Every HotSync fills the late-payment date of the citations that have none.
      Index("citationLatePay", "citation", {"LatePayDate"}),
      // The receipt search finds a cheque number exactly, in the same OR as a remark found
      // anywhere: without it that OR reads every transaction.
      Index("detailCheckNum", "Detail", {"CheckNum"}),
      // A file replaced on disk forgets what it alone carried: whether another file of the
      // process still carries a citation is a seek here, not a read of the process's files.
      Index("processfileCitation", "processfile", {"Major", "CitationUnique"}),
      // The waiting counts of the process screen ask for the unarchived citations of a status
      // older than a date, and a court request's count for their ordinance too: all read here,
      // never from the citations themselves. It leads as citationCitDate does, so that no
      // statement that reads by another index takes it instead.
      Index("citationCitDateStatus", "citation", {"CitDate", "Status", "Archived", "OrdinanceID"}),
      // The boot and suspension lists group the open parking citations by tag, state and plate
      // type: this index holds all they read, in the order they group, so that neither the
      // lists nor their counts read a citation or sort. It leads as citationTag does.
      Index("citationTagOpen", "citation", {"Tag", "StateID", "PlateTypeIDObserved", "Archived", "BookType", "Status"}),
  };
  return indexes;
}

const std::vector<SearchedTexts>& SearchedTextTables() {
  // The counter looks a citation up by part of its plate, telephone or remarks; receipts
  // by part of the payer's name or a remark; plates by part of an owner's name; chalk
  // marks by part of their tag.
  static const std::vector<SearchedTexts> tables = {
      {"citation", "UniqueID", {"Tag", "OwnerPhone", "Remarks"}, "citations"},
      {"Detail", "UniqueID", {"FName", "LName", "Remarks"}, "transactions"},
      {"plate", "UniqueID", {"OwnerFName", "OwnerMName", "OwnerLName"}, "plates"},
      {"echalk", "UniqueID", {"Tag"}, "chalk marks"},
  };
  return tables;
}

const std::vector<CreateTable>& ExtraTables() {
  static const std::vector<CreateTable> tables = {
      // What a batch step sent (a DMV query file, a notice letter, a court request), so
      // that its mark changes only the citations the file or the letter carried.
      {"processsent",
       {Col("Major", Int(), NotNull), Col("CitationUnique", Int(), NotNull), Col("SentOn", DateTime(), Null)},
       PrimaryKey{"processsentPK", {"Major", "CitationUnique"}}},
      // Which export file (by its full name) carries each recorded citation, so that a file
      // written again under the same name takes back what the new file no longer carries.
      // The name compares by its exact text (Q.FIL and q.fil are two files); an export takes
      // the records of other paths that lead to its file as its own. What files taken
      // away from a name carried stays recorded under another name (TakenAwayName).
      {"processfile",
       {Col("Major", Int(), NotNull), Col("FileName", ExactText(), NotNull),
        Col("CitationUnique", Int(), NotNull)},
       PrimaryKey{"processfilePK", {"Major", "FileName", "CitationUnique"}}},
      // The contents (a SHA-256 digest) of the export file recorded under each name, so that
      // a mark finds out when the file under the name is not the one recorded (a run that
      // was stopped after its rename, before its commit) and the next export can put the
      // recorded one back from what that run kept aside.
      {"processfilesum",
       {Col("Major", Int(), NotNull), Col("FileName", ExactText(), NotNull), Col("Digest", ExactText(), NotNull)},
       PrimaryKey{"processfilesumPK", {"Major", "FileName"}}},
      // A replace of an export file under way, committed before the run puts its file under
      // the name and cleared by the commit of its record: one that stands once no run holds
      // the name is a run that stopped between the two, and says who ran it, what its file
      // carries and what the name held before, so that a mark refuses and the next
      // export of the name settles it from the database, whichever workstation runs them.
      // Placed is set by a commit of its own once the run's file has taken the name.
      {"processfilenote",
       {Col("Major", Int(), NotNull), Col("FileName", ExactText(), NotNull), Col("Digest", ExactText(), NotNull),
        Col("Earlier", ExactText(), Null), Col("Part", ExactText(), Null),
        Col("Replacing", Int(), NotNull), Col("Citations", ExactText(), NotNull),
        Col("Workstation", ExactText(), Null), Col("Account", ExactText(), Null), Col("StartedOn", DateTime(), Null),
        Col("Placed", Int(), NotNull, 0)},
       PrimaryKey{"processfilenotePK", {"Major", "FileName"}}},
      // The workstation that wrote the export file recorded under each name, by its name, for
      // what a run says of the record; which folder held the file is told by its token
      // (processfiletoken).
      {"processfilewriter",
       {Col("Major", Int(), NotNull), Col("FileName", ExactText(), NotNull),
        Col("Workstation", ExactText(), NotNull)},
       PrimaryKey{"processfilewriterPK", {"Major", "FileName"}}},
      // The token of the export file recorded under each name: a random text each run makes,
      // which the run also leaves in its folder beside the name (".<name>.writer"), so that an
      // empty name speaks for the record only in a folder that held its file. A name is no
      // proof: desks made from one image, or left with the default host name, share theirs.
      // The token holds only while Digest is the one recorded for the name (processfilesum),
      // so that a record written without a token never takes an older one's. A record
      // without one counts as another workstation's.
      {"processfiletoken",
       {Col("Major", Int(), NotNull), Col("FileName", ExactText(), NotNull), Col("Token", ExactText(), NotNull),
        Col("Digest", ExactText(), NotNull)},
       PrimaryKey{"processfiletokenPK", {"Major", "FileName"}}},
      // What the disk of a run with a note standing (processfilenote, of the same Digest) showed:
      // the token its file is recorded under once it takes the name, and whether the folder it
      // ran in held the file recorded under the name when it began (EarlierHere).
      {"processfilenotetoken",
       {Col("Major", Int(), NotNull), Col("FileName", ExactText(), NotNull), Col("Digest", ExactText(), NotNull),
        Col("Token", ExactText(), NotNull), Col("EarlierHere", Int(), NotNull, 0)},
       PrimaryKey{"processfilenotetokenPK", {"Major", "FileName"}}},
  };
  return tables;
}

std::string TextIndexName(const SearchedTexts& texts) { return texts.table + "Search"; }

const std::vector<SearchedPrefix>& SearchedPrefixColumns() {
  // The citation search finds owners by the beginning of their first or last name.
  static const std::vector<SearchedPrefix> columns = {
      {"citation", "OwnerFName"},
      {"citation", "OwnerLName"},
  };
  return columns;
}

std::string PrefixIndexName(const SearchedPrefix& prefix) { return prefix.table + prefix.column + "Prefix"; }

const std::vector<CreateIndex>& ReshapedIndexes() {
  static const std::vector<CreateIndex> indexes = [] {
    std::vector<CreateIndex> reshaped;
    // Made on (tabl, PCUID, HHUID) alone before: a second handheld that gave a desktop row
    // the id another had given it could not record it.
    for (const char* table : kChangeTables) reshaped.push_back(ChangeRowIndex(table));
    return reshaped;
  }();
  return indexes;
}

}  // namespace tw::schema
