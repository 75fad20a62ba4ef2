// The desktop tables the conduit binds, column by column, for each of the two builds, and
// the recordset that opens one of them.
#include "conduit/Bindings.h"

#include <strings.h>

#include "conduit/ConduitBuild.h"

namespace tw::conduit {

namespace {

// Short aliases that keep the column tables below compact.
constexpr ColumnKind L = ColumnKind::Long;
constexpr ColumnKind S = ColumnKind::Short;
constexpr ColumnKind D = ColumnKind::DateTime;
constexpr ColumnKind T = ColumnKind::Text;
constexpr ColumnKind B = ColumnKind::Bytes;

// Both builds bind the shared list in this order. The ODBC build (fileBuild false) then appends
// four more columns, so the file build's citation binding is the shorter one.
std::vector<BoundColumn> CitationColumns(bool fileBuild) {
  std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"Book", L}, {"Citation", L}, {"AgencyID", L}, {"OfficerID", L}, {"Status", S},
      {"Obs1Date", D}, {"Obs2Date", D}, {"Obs1Time", D}, {"Obs2Time", D}, {"CitDate", D}, {"CitTime", D},
      {"LocationID", L}, {"ZoneID", L}, {"Position", T}, {"OrdinanceID", L}, {"OrdinanceAmt", L},
      {"EarlyFineAmt", L}, {"SetFineAmt", L}, {"CourtAmt", L}, {"FineAllocGroup", T}, {"CourtAllocGroup", T},
      {"MakeID", L}, {"Model", T}, {"Year", T}, {"ColorID", L}, {"StateID", L}, {"Tag", T}, {"TagExpire", L},
      {"Sticker", T}, {"StickerExpire", L}, {"DistMark", T}, {"Remarks", T}, {"PaidDate", D},
      {"ReminderDate", D}, {"CourtDate", D}, {"Voided", S}, {"VoidDate", D}, {"VoidReason", S},
      {"OwnerLName", T}, {"OwnerFName", T}, {"OwnerMName", T}, {"OwnerAddr1", T}, {"OwnerAddr2", T},
      {"OwnerCity", T}, {"OwnerState", T}, {"OwnerPostal", T}, {"OwnerPhone", T}, {"OwnerFax", T},
      {"OwnerEMail", T}, {"OwnerSex", T}, {"OwnerDriverLicense", T}, {"OwnerDOB", D}, {"OfficerResponse", S},
      {"CrcDate", D}, {"TrialRequestDate", D}, {"CourtTime", D}, {"BookType", L}, {"InkControl", B},
      {"PostedSpeed", L}, {"MeasuredSpeed", L}, {"Address", T}, {"RoadType", L}, {"OperatorRace", L},
      {"OperatorWeight", L}, {"OperatorHeight", L}, {"OperatorDLState", L}, {"OperatorCDL", L},
      {"OperatorEmployer", T}, {"OperatorEmplAddr", T}, {"OperatorCMV", L}, {"OperatorHazMat", L},
      {"VehRegisterWeight", L}, {"OperatorCustody", L}, {"DetectionMethod", L}, {"AccidentType", L},
      {"PatrolZone", T}, {"FollowUp", L}, {"Archived", L}, {"OrigLocation", L},
  };
  // The file build's older binding ends here.
  if (!fileBuild) {
    // The extra columns go at the end, so every shared column keeps the same place in both
    // bindings.
    columns.insert(columns.end(), {{"PlateTypeIDObserved", L}, {"PlateTypeIDAuthority", L}, {"AdminFee", L},
                                   {"LatePayDate", D}});
  }
  return columns;
}

// As for citations: the ODBC build adds PlateTypeID at the end of the shared list.
std::vector<BoundColumn> PlateColumns(bool fileBuild) {
  std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"StateID", L}, {"Tag", T}, {"Status", L}, {"Expires", D}, {"OwnerFName", T},
      {"OwnerMName", T}, {"OwnerLName", T}, {"OwnerAddr1", T}, {"OwnerAddr2", T}, {"OwnerCity", T},
      {"OwnerState", T}, {"OwnerPostal", T}, {"OwnerPhone1", T}, {"OwnerFax", T}, {"OwnerEmail", T},
      {"Make", T}, {"Model", T}, {"Year", T}, {"Color", T}, {"DistMark", T}, {"Message", T},
      {"DeletedRecord", S},
  };
  if (!fileBuild) columns.push_back({"PlateTypeID", L});
  return columns;
}

/// Picks the binding of this build; both are made once.
const Binding& Pick(const Binding& odbcBuild, const Binding& fileBuild) {
  // ThisBuild has one definition per plug-in, so the choice never changes within a process. Both
  // statics are still built on the first call.
  return ThisBuild().fileDatabase ? fileBuild : odbcBuild;
}

}  // namespace

// Function-local statics are built once on first use, so the returned reference stays valid for
// the rest of the program, which BoundRecordset's stored reference relies on. Each Binding copies
// the shared column vector. The two builds differ here only in the class name the log and trace
// use.
const Binding& BookBinding() {
  static const std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"Book", L}, {"SeqFrom", L}, {"SeqThru", L}, {"HighestSeq", L},
      {"LastDateUsed", D}, {"LastOfficerID", L}, {"LastHandheldID", L}, {"PrimaryReserve", S},
      {"AgencyID", L}, {"HHUid", L}, {"DeletedRecord", S}, {"BookType", L},
  };
  static const Binding odbcBuild{"book03RSodbc", "book", columns};
  static const Binding fileBuild{"book03RS", "book", columns};
  return Pick(odbcBuild, fileBuild);
}

const Binding& CitationBinding() {
  // Citations differ between builds in their columns as well as in class name, so each build gets
  // its own list from CitationColumns.
  static const Binding odbcBuild{"citation09RSodbc", "citation", CitationColumns(false)};
  static const Binding fileBuild{"citation04RS", "citation", CitationColumns(true)};
  return Pick(odbcBuild, fileBuild);
}

const Binding& ConfigBinding() {
  // The config table binds the same columns under the same table name in both builds.
  static const std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"ConfigID", L}, {"ElementID", L}, {"ElementType", L}, {"ElementText", T},
      {"ElementMemo", T}, {"ElementLong", L}, {"ElementDate", D}, {"Descr", T}, {"DeletedRecord", S},
  };
  static const Binding odbcBuild{"config01RSodbc", "config", columns};
  static const Binding fileBuild{"config01RS", "config", columns};
  return Pick(odbcBuild, fileBuild);
}

const Binding& EChalkBinding() {
  static const std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"Sequence", L}, {"LocationID", L}, {"ZoneID", L}, {"Position", T},
      {"EncounterDate", D}, {"EncounterTime", D}, {"OfficerID", L}, {"HandheldID", T}, {"VehClass", L},
      {"StateID", L}, {"Tag", T}, {"TagExpire", L}, {"MakeID", L}, {"Model", T}, {"Wheel", T},
      {"StemPos", S},
  };
  static const Binding odbcBuild{"echalk01RSodbc", "echalk", columns};
  static const Binding fileBuild{"echalk01RS", "echalk", columns};
  return Pick(odbcBuild, fileBuild);
}

const Binding& HandheldBinding() {
  static const std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"HandheldID", T}, {"LastSyncDate", D}, {"LastSyncTime", D}, {"DeletedRecord", S},
  };
  static const Binding odbcBuild{"handheld01RSodbc", "handheld", columns};
  static const Binding fileBuild{"handheld01RS", "handheld", columns};
  return Pick(odbcBuild, fileBuild);
}

const Binding& HhmodBinding() {
  static const std::vector<BoundColumn> columns = {
      {"Tabl", T}, {"HandHeldID", L}, {"PCUID", L}, {"HHUID", L}, {"ModiAttrib", L}, {"DelAttrib", L},
      {"ArcAttrib", L},
  };
  // Both builds work on the same schema, whose change tables are one per pushed table; the
  // steps name the table with each statement, so the default is only a fallback.
  static const Binding odbcBuild{"hhmod04RSodbc", "hhmodconfig", columns};
  // Both builds name "hhmodconfig" as the table, which Open uses only when its caller passes no
  // table.
  static const Binding fileBuild{"hhmod03RS", "hhmodconfig", columns};
  return Pick(odbcBuild, fileBuild);
}

const Binding& OfficerBinding() {
  static const std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"AgencyID", L}, {"Badge", T}, {"FName", T}, {"LName", T}, {"MName", T},
      {"Password", T}, {"DeletedRecord", S}, {"AuthType0", L}, {"AuthType1", L}, {"AuthType2", L},
      {"AuthType3", L}, {"AuthType4", L}, {"AuthType5", L}, {"AuthType6", L}, {"AuthType7", L},
      {"AuthType8", L}, {"AuthType9", L},
  };
  static const Binding odbcBuild{"officer02RSodbc", "officer", columns};
  static const Binding fileBuild{"officer02RS", "officer", columns};
  return Pick(odbcBuild, fileBuild);
}

const Binding& OrdinanceBinding() {
  static const std::vector<BoundColumn> columns = {
      {"UniqueID", L}, {"JurisdictionID", L}, {"OrdinanceNo", T}, {"Section", T}, {"SubSection", T},
      {"Descr", T}, {"FullText", T}, {"Synopsis", T}, {"EffectiveDate1", D}, {"EffectiveDate2", D},
      {"AllorPick", L}, {"EarlyAmt", L}, {"SetAmt", L}, {"CourtAmt", L}, {"NextDate", D},
      {"NextEarlyAmt", L}, {"NextSetAmt", L}, {"NextCourtAmt", L}, {"FineAllocGroup", T},
      {"CourtAllocGroup", T}, {"DeletedRecord", S}, {"OrdinancePrint", T},
  };
  static const Binding odbcBuild{"ordinance02RSodbc", "ordinance", columns};
  static const Binding fileBuild{"ordinance01RS", "ordinance", columns};
  return Pick(odbcBuild, fileBuild);
}

const Binding& PlateBinding() {
  // The ODBC binding has one more column than the file binding, PlateTypeID.
  static const Binding odbcBuild{"plate02RSodbc", "plate", PlateColumns(false)};
  static const Binding fileBuild{"plate02RS", "plate", PlateColumns(true)};
  return Pick(odbcBuild, fileBuild);
}

// An empty table argument falls back to the binding's table. For example, Open(sql) on the
// change-table binding opens against "hhmodconfig", while Open(sql, "x") uses "x".
void BoundRecordset::Open(const std::string& sql, const std::string& table) {
  odbc::Recordset::Open(sql, table.empty() ? std::string(binding_.table) : table);
}

// A linear scan compared with strcasecmp, so "uniqueid" matches "UniqueID". Binds("PlateTypeID")
// is true only for the ODBC build's plate binding.
bool BoundRecordset::Binds(const std::string& column) const {
  for (const auto& c : binding_.columns)
    if (strcasecmp(c.name, column.c_str()) == 0) return true;
  return false;
}

}  // namespace tw::conduit
