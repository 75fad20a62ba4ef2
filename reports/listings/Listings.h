// The listing report classes of the report library, created by name through the report
// registry (RegisterListingReports adds them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reports/listings/CitationBlock.h"
#include "reports/listings/ListingReport.h"

namespace tw::rpt {

/// The citations of a set of statuses, one detail block each, a new page per status.
class RptCitations : public ListingReport {
 public:
  RptCitations();
  std::vector<std::string> ParmNames() override { return {"Statuses()"}; }

  /// The status list of Parms element 0 (an array, or a text of items separated by commas)
  /// as "4, 7"; raises error 5 naming an item that is not a whole number, or an empty list.
  static std::string StatusList(const Variant& statuses);

 protected:
  std::string MakeTitle() override;
  void ReadParms(const std::vector<Variant>& Parms) override;
  std::string MakeSql() override;
  void CreateGroups(RptEngine& e) override;
  void BuildElements(RptEngine& e) override;
  void Detail(RptEngine& e, float& height) override;
  void ClearElements() override { detail_.clear(); }

 private:
  std::string statuses_;
  CitationBlockWords words_;
  PrintElementList detail_;
};

/// The citations of one status issued before a cut-off, shared by the DMV list and the
/// notice audit list.
class CutOffListing : public ListingReport {
 public:
  std::vector<std::string> ParmNames() override { return {"Status", "Days"}; }

 protected:
  CutOffListing(std::string code, bool readsState);
  void ReadParms(const std::vector<Variant>& Parms) override;
  /// The common select list followed by `tail` with its markers filled.
  std::string CutOffSql(const std::string& tail) const;
  void ClearElements() override { detail_.clear(); }
  /// "Make/Model/Color" of the row; empty when all three are.
  static std::string MakeModelColor(RptEngine& e);

  int16_t status_ = 0;
  int16_t days_ = 0;
  int32_t state_ = 0;
  bool readsState_;
  PrintElementList detail_;
};

/// The citations about to be sent to the DMV, under their dates of issue.
class RptDMVList : public CutOffListing {
 public:
  RptDMVList();

 protected:
  std::string MakeTitle() override;
  std::string MakeSql() override;
  void CreateGroups(RptEngine& e) override;
  void BuildElements(RptEngine& e) override;
  void GroupHeader(RptEngine& e, int16_t level, float& height) override;
  void Detail(RptEngine& e, float& height) override;

 private:
  PrintElementList issued_;
};

/// The citations about to receive a notice letter, with owner and set fine.
class RptNICAudit : public CutOffListing {
 public:
  RptNICAudit();
  std::shared_ptr<clsParameters> GetParms() override;

 protected:
  std::string MakeTitle() override;
  std::string MakeSql() override;
  void BuildElements(RptEngine& e) override;
  void Detail(RptEngine& e, float& height) override;
};

/// The DMV's answers of the staging table, accepted (TW02) or refused (TW03), one block each.
class DmvResponseListing : public ListingReport {
 public:
  std::vector<std::string> ParmNames() override { return {"Status", "Days"}; }

 protected:
  explicit DmvResponseListing(std::string code);
  /// Status and days are read (and must convert) but change nothing.
  void ReadParms(const std::vector<Variant>& Parms) override;
  void ClearElements() override { detail_.clear(); }
  /// The headings common to both: book, plate, state and owner.
  PrintElementList CommonHeadings() const;
  /// Fills the bound elements, the book and the owner block of the row.
  void FillCommon(RptEngine& e);

  PrintElementList detail_;
};

class RptDMVAccept : public DmvResponseListing {
 public:
  RptDMVAccept();

 protected:
  std::string MakeTitle() override;
  std::string MakeSql() override;
  void BuildElements(RptEngine& e) override;
  void Detail(RptEngine& e, float& height) override;
};

class RptDMVErrors : public DmvResponseListing {
 public:
  RptDMVErrors();
  /// The reason text of a DMV error code; empty for a code it does not know.
  static std::string Reason(const Variant& code, const std::string& plateWord);

 protected:
  std::string MakeTitle() override;
  std::string MakeSql() override;
  void BuildElements(RptEngine& e) override;
  void Detail(RptEngine& e, float& height) override;
  void ReportFooter(RptEngine& e, float& height) override;
  void ClearElements() override;

 private:
  std::string plateWord_;
  int32_t count_ = 0;
  PrintElementList total_;
};

/// The citations of statuses 4 and 7 older than a number of days, one block each: the
/// citation detail block without its status column, fines and officer in columns of their own.
class RptCourtRequest : public ListingReport {
 public:
  RptCourtRequest();
  std::vector<std::string> ParmNames() override { return {"Status", "Days"}; }

 protected:
  std::string MakeTitle() override;
  void ReadParms(const std::vector<Variant>& Parms) override;
  std::string MakeSql() override;
  void BuildElements(RptEngine& e) override;
  void Detail(RptEngine& e, float& height) override;
  void ClearElements() override { detail_.clear(); }

 private:
  int16_t days_ = 0;
  CitationBlockWords words_;
  PrintElementList detail_;
};

/// One court docket in landscape, one line per docket line, in three groups by the court
/// effort each citation needs, each group on a page of its own.
class RptDocket : public ListingReport {
 public:
  RptDocket();
  std::vector<std::string> ParmNames() override { return {"DocketNo", ""}; }

 protected:
  std::string MakeTitle() override;
  void ReadParms(const std::vector<Variant>& Parms) override;
  std::string MakeSql() override;
  void CreateGroups(RptEngine& e) override;
  void BuildElements(RptEngine& e) override;
  void PageHeader(RptEngine& e, float& height) override;
  void GroupHeader(RptEngine& e, int16_t level, float& height) override;
  void Detail(RptEngine& e, float& height) override;
  void ClearElements() override;

 private:
  int32_t docketNo_ = 0;
  std::string citationWord_;
  PrintElementList groupHeading_, detail_;
};

/// The tags that qualify for a plate list of one step (part 1, "Newly Eligible") or are on
/// it (part 2, "Current List"), each with its open citations.
class PlateListReport : public ListingReport {
 public:
  std::vector<std::string> ParmNames() override { return {"ThruDate"}; }

  /// The number of open citations that puts a tag on the list: element `reason` of list
  /// 120, 5 when it is missing, empty or 0.
  static int32_t Threshold(int32_t reason);

 protected:
  PlateListReport(std::string code, std::string title, int32_t reason, bool leavesOutRescinded);
  std::string MakeTitle() override { return fixedTitle_; }
  void ReadParms(const std::vector<Variant>& Parms) override;
  std::string MakeSql() override;
  void CreateGroups(RptEngine& e) override;
  void BuildElements(RptEngine& e) override;
  void PageHeader(RptEngine& e, float& height) override;
  void GroupHeader(RptEngine& e, int16_t level, float& height) override;
  void Detail(RptEngine& e, float& height) override;
  void ClearElements() override;

 private:
  std::string fixedTitle_;
  int32_t reason_;
  bool leavesOutRescinded_;
  std::string tags_;
  PrintElementList tagHeading_, detail_;
};

class RptBoot : public PlateListReport {
 public:
  RptBoot();
};

class RptSuspend : public PlateListReport {
 public:
  RptSuspend();
};

/// Adds the listing classes to the report registry.
void RegisterListingReports();

}  // namespace tw::rpt
