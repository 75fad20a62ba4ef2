// Checks the shared enumerations and the request-code ranges: the values that are
// stored in the database or that decide which "Unhandled" box a code gets.
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/Requests.h"

namespace tw {
namespace {

// The values are exchanged with the database and the other deliverables as 32-bit
// integers, so the underlying types must not drift.
static_assert(std::is_same_v<std::underlying_type_t<eConfigID>, int32_t>);
// Each assertion fails the build rather than a test run, so a changed underlying type is caught
// before any test executes.
static_assert(std::is_same_v<std::underlying_type_t<eTenderType>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<eProcess>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<tRequests>, int32_t>);

// Members are used as plain integers (list numbers, column values).
static_assert(std::is_convertible_v<eTicketStatuses, int32_t>);

// Each _Begin marker equals its range's first member, so a check of begin <= value <= end includes
// that member. The _End values give blocks of ten per tender kind: cash runs up to 9, checks up to
// 19, cards up to 29 and debit up to 39.
TEST(EnumsTest, TenderRangeBoundsShareValuesWithTheirFirstMember) {
  EXPECT_EQ(eTenderCash_Begin, eTenderCash);
  EXPECT_EQ(eTenderCheck_Begin, eTenderCheck);
  EXPECT_EQ(eTenderCC_Begin, eTenderVisa);
  EXPECT_EQ(eTenderDebit_Begin, eTenderDebit);
  EXPECT_EQ(eTenderCash, 1);
  EXPECT_EQ(eTenderCash_End, 9);
  EXPECT_EQ(eTenderCheck_End, 19);
  EXPECT_EQ(eTenderCC_End, 29);
  EXPECT_EQ(eTenderDebit_End, 39);
}

// Pairs each tender type with the bounds it must fall inside. A new tender type needs a row here
// to be checked at all.
TEST(EnumsTest, EveryTenderTypeLiesInsideItsRange) {
  struct Case {
    int32_t tender;
    int32_t begin;
    int32_t end;
  };
  const Case cases[] = {
      {eTenderCash, eTenderCash_Begin, eTenderCash_End},
      {eTenderCheck, eTenderCheck_Begin, eTenderCheck_End},
      {eTenderBankDraft, eTenderCheck_Begin, eTenderCheck_End},
      {eTenderPACheck, eTenderCheck_Begin, eTenderCheck_End},
      {eTenderTravelersCheck, eTenderCheck_Begin, eTenderCheck_End},
      {eTenderMoneyOrder, eTenderCheck_Begin, eTenderCheck_End},
      {eTenderVisa, eTenderCC_Begin, eTenderCC_End},
      {eTenderMastercard, eTenderCC_Begin, eTenderCC_End},
      {eTenderDiscover, eTenderCC_Begin, eTenderCC_End},
      {eTenderAmex, eTenderCC_Begin, eTenderCC_End},
      {eTenderDebit, eTenderDebit_Begin, eTenderDebit_End},
  };
  // SCOPED_TRACE prints the tender's number with any failure, because the two comparisons alone do
  // not say which row failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tender);
    EXPECT_LE(c.begin, c.tender);
    EXPECT_LE(c.tender, c.end);
  }
}

// The DMV query and response reuse the values of export and import, 1 and 2. Report actions are
// numbered 100 plus n, so eProcReport17 is 117.
TEST(EnumsTest, ProcessNumbersAndActionsShareValues) {
  EXPECT_EQ(eProcDMVQuery, eProcExport);
  EXPECT_EQ(eProcDMVResponse, eProcImport);
  EXPECT_EQ(eProcExport, 1);
  EXPECT_EQ(eProcImport, 2);
  EXPECT_EQ(eProcMark, 0);
  EXPECT_EQ(eProcPurge, 11);
  // Report actions span 101 to 199.
  EXPECT_EQ(eProcReport1, 101);
  EXPECT_EQ(eProcReport17, 117);
  EXPECT_EQ(eProcReportN, 199);
}

// Compares each member against its stored number. The name is carried along because two rows can
// hold the same number, as eCfgTypeMoney and eDaysCRCOverDue both do with 6.
TEST(EnumsTest, StoredValuesWithGapsAndOddSpellings) {
  struct Case {
    const char* name;
    int32_t actual;
    int32_t expected;
  };
  // Values next to gaps and members whose spelling breaks the pattern are the
  // likeliest to be transcribed wrongly.
  const Case cases[] = {
      {"eVenAdminFee", eVenAdminFee, 17},
      {"eVenPA", eVenPA, 19},  // there is no term 18
      {"eVenpostal", eVenpostal, 21},
      {"eVenDefaulted", eVenDefaulted, 25},
      {"eCfgVernacular", eCfgVernacular, 100},
      {"eCfgVoided", eCfgVoided, 102},
      {"ecfgFormat", ecfgFormat, 109},
      {"eCFGDMVFormat", eCFGDMVFormat, 121},
      {"eCfgCalenderCtrl", eCfgCalenderCtrl, 500},
      {"eCfgCitationStatus", eCfgCitationStatus, 801},
      {"eCfgCitationVerbage", eCfgCitationVerbage, 850},
      {"eCfgTenderType", eCfgTenderType, 900},
      {"eCfgZone", eCfgZone, 3000},
      {"eCfgTypeMoney", eCfgTypeMoney, 6},
      {"eTicketDMVSubmitted", eTicketDMVSubmitted, 3},
      {"eTicketNICLetter", eTicketNICLetter, 7},
      {"eTicketCourtAcquital", eTicketCourtAcquital, 13},
      {"eTicketInDefault", eTicketInDefault, 18},
      {"eTicketLiableByDefault", eTicketLiableByDefault, 24},
      {"eTicketEvidenceSubmitted", eTicketEvidenceSubmitted, 25},
      {"eDaysCRCOverDue", eDaysCRCOverDue, 6},
      {"eDaysReallyOverdue", eDaysReallyOverdue, 9},
      {"eDaysDelete", eDaysDelete, 13},
      {"eTransOverPay", eTransOverPay, 5},
      {"eTransAdjust", eTransAdjust, 11},
      {"eTransMiscReceipt", eTransMiscReceipt, 15},
      {"eUserHandheld", eUserHandheld, 0},
      {"eUserAdmin", eUserAdmin, 4},
      {"ePlateAntique", ePlateAntique, 55},
      {"ePlateAllOthers", ePlateAllOthers, 999},
      {"ePRSuspendRescinded", ePRSuspendRescinded, 4},
      {"eDMVCantIdentify", eDMVCantIdentify, 7},
      {"eDocWorksheet", eDocWorksheet, 11},
      {"eCashDrawerOpenCommand", eCashDrawerOpenCommand, 2},
  };
  // The name rather than the value is traced, so a failure names the member that drifted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual, c.expected);
  }
}

// next holds the code the following range must start at. A range ending at e makes it e + 1, so
// any gap or overlap fails at the first range after it. start < end means every range spans at
// least two codes, its start and end markers.
TEST(RequestsTest, RangesAreOrderedContiguousAndCoverEveryCode) {
  int32_t next = 0;
  for (const RequestRange& range : kRequestRanges) {
    SCOPED_TRACE(range.start);
    EXPECT_EQ(range.start, next) << "gap or overlap before this range";
    EXPECT_LT(range.start, range.end);
    next = range.end + 1;
  }
  // 107 members: markers and codes together fill 0..106 without a hole.
  EXPECT_EQ(next, 107);
  // The last range ends at 106, and the table has 21 entries.
  EXPECT_EQ(rngDocket_End, 106);
  EXPECT_EQ(std::size(kRequestRanges), 21u);
}

// Every code from 0 to 106 must find a range that encloses it. Each range's own markers must
// return that very table entry, compared by pointer, so the lookup hands out elements of
// kRequestRanges. Values below 0 or above 106 give nullptr.
TEST(RequestsTest, EveryCodeFindsTheRangeThatEnclosesIt) {
  for (int32_t code = 0; code <= 106; ++code) {
    SCOPED_TRACE(code);
    const RequestRange* range = FindRequestRange(code);
    ASSERT_NE(range, nullptr);
    EXPECT_LE(range->start, code);
    EXPECT_LE(code, range->end);
  }
  for (const RequestRange& range : kRequestRanges) {
    EXPECT_EQ(FindRequestRange(range.start), &range);
    EXPECT_EQ(FindRequestRange(range.end), &range);
  }
  EXPECT_EQ(FindRequestRange(-1), nullptr);
  EXPECT_EQ(FindRequestRange(107), nullptr);
  EXPECT_EQ(FindRequestRange(200), nullptr);
}

// nullptr means the code is shown to nobody. Ranges that are no group, and codes outside every
// range, all fall back to the database text: -1 and 200 both get "Unhandled Database Request ".
TEST(RequestsTest, CodesWithoutHandlerGetTheirGroupsText) {
  struct Case {
    int32_t code;
    const char* expected;  // nullptr: nothing is shown
  };
  const Case cases[] = {
      {rngDB_Start, "Unhandled Database Request "},
      {bkrDB_Version, "Unhandled Database Request "},
      {rngOrdinance_End, "Unhandled Ordinance Request "},
      {rngBook_Start, "Unhandled Book Request "},
      {rngAllocGroup_End, "Unhandled AllocGroup Request "},
      {rngeChalk_Start, "Unhandled eChalk Request "},
      {rngCitation_End, "Unhandled Ticket Request "},
      {rngHandheld_End, "Unhandled Handheld Request "},
      {rngOfficer_Start, "Unhandled Officer Request "},
      {rngDetail_End, "Unhandled Detail Request "},
      {rngConfig_Start, "Unhandled Config Request "},
      {rngPlates_End, "Unhandled Plates Request "},
      {rngMod_Start, "Unhandled Mod Request "},
      {rngProcess_End, "Unhandled Process Request "},
      // Silent groups.
      {rngDMV_Start, nullptr},
      {rngDMV_End, nullptr},
      {rngDocket_Start, nullptr},
      {rngDocket_End, nullptr},
      // Ranges that are no group, and codes outside every range.
      {rngPreference_End, "Unhandled Database Request "},
      {rngRules_Start, "Unhandled Database Request "},
      {rngSection_End, "Unhandled Database Request "},
      {rngVehicle_Start, "Unhandled Database Request "},
      {rngWarrant_End, "Unhandled Database Request "},
      {bkrMakeNew, "Unhandled Database Request "},
      {bkrSave, "Unhandled Database Request "},
      {-1, "Unhandled Database Request "},
      {200, "Unhandled Database Request "},
  };
  // A null expectation is checked by pointer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const char* text = UnhandledRequestText(c.code);
    if (c.expected == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      // ASSERT stops the case before a null pointer would reach the std::string constructor, which
      // requires a non-null argument.
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), c.expected);
    }
  }
}

TEST(RequestsTest, RangeKindsMatchTheGroups) {
  // Code 48 lies in the citation range, whose text says "Ticket" rather than "Citation".
  const RequestRange* citations = FindRequestRange(48);
  ASSERT_NE(citations, nullptr);
  EXPECT_EQ(citations->start, rngCitation_Start);
  EXPECT_STREQ(citations->unhandledText, "Unhandled Ticket Request ");
  EXPECT_FALSE(citations->silent);

  // These codes lie in silent ranges, whose silent flag is set.
  for (int32_t code : {55, 61, 95, 105}) {
    SCOPED_TRACE(code);
    const RequestRange* range = FindRequestRange(code);
    ASSERT_NE(range, nullptr);
    EXPECT_TRUE(range->silent);
  }
  // These ranges have no text and are not silent either, so a null unhandledText differs from a
  // silent range. UnhandledRequestText gives such codes the database text, as the cases above
  // show.
  for (int32_t code : {9, 30, 63, 77}) {
    SCOPED_TRACE(code);
    const RequestRange* range = FindRequestRange(code);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->unhandledText, nullptr);
    EXPECT_FALSE(range->silent);
  }
  // Handled codes sit strictly inside their group, never on a marker.
  struct Inside {
    int32_t code;
    int32_t start;
  };
  const Inside inside[] = {
      {bkrDB_Open, rngDB_Start},
      {bkrDB_Close, rngDB_Start},
      {bkrOrdinance_Expire, rngOrdinance_Start},
      {bkrBook_NextSeq, rngBook_Start},
      {bkrAllocDetail_GroupID, rngAllocGroup_Start},
      {bkreChalk_UniqueID, rngeChalk_Start},
      {bkrCitation_Future_Requested, rngCitation_Start},
      {bkrHandHeld, rngHandheld_Start},
      {bkrOfficer_Agency, rngOfficer_Start},
      {bkrDMV_Apply, rngDMV_Start},
      {bkrDetail_Misc_Filter_Ex, rngDetail_Start},
      {bkrConfig_Set_Value, rngConfig_Start},
      {bkrPlates_Suspend, rngPlates_Start},
      {bkrMod_Delete, rngMod_Start},
      {bkrProcess_History_ProcessID, rngProcess_Start},
      {bkrDocket_Append, rngDocket_Start},
  };
  for (const Inside& c : inside) {
    SCOPED_TRACE(c.code);
    const RequestRange* range = FindRequestRange(c.code);
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->start, c.start);
    // Both comparisons are strict, so a handled code that equals a range marker would fail here.
    EXPECT_LT(range->start, c.code);
    EXPECT_LT(c.code, range->end);
  }
}

// The lookup is usable at compile time.
static_assert(FindRequestRange(bkrConfig_Get_Value)->start == rngConfig_Start);
// Both functions are usable in constant expressions. A silent group's start marker already yields
// nullptr at compile time.
static_assert(UnhandledRequestText(rngDocket_Start) == nullptr);

}  // namespace
}  // namespace tw
