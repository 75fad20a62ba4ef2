// The request codes of the data broker, and the ranges that group them for the
// message shown when a code has no handler.
#pragma once

#include <cstdint>

namespace tw {

/// The codes the broker answers (bkr...). Around each group of codes a start and an
/// end marker (rng...) bound its range; the markers belong to the range and have no
/// handler.
enum tRequests : int32_t {
  // database
  rngDB_Start = 0,
  bkrDB_Open = 1,
  bkrDB_Create = 2,
  bkrDB_Upgrade = 3,
  bkrDB_Version = 4,
  bkrDB_Query = 5,
  bkrDB_Close = 6,
  rngDB_End = 7,
  // preferences
  rngPreference_Start = 8,
  rngPreference_End = 9,
  // ordinance
  rngOrdinance_Start = 10,
  bkrOrdinance_Jurisdiction = 11,
  bkrOrdinance_UniqueID = 12,
  bkrOrdinance_Expire = 13,
  rngOrdinance_End = 14,
  // book
  rngBook_Start = 15,
  bkrBook_Filter = 16,
  bkrBook_Filter_Ex = 17,
  bkrBook_Available = 18,
  bkrBook_AssignDesktop = 19,
  bkrBook_Desktop = 20,
  bkrBook_NextSeq = 21,
  rngBook_End = 22,
  // allocation group
  rngAllocGroup_Start = 23,
  bkrAllocGroup_GroupID = 24,
  bkrAllocDetail_GroupID = 25,
  rngAllocGroup_End = 26,
  // rules
  rngRules_Start = 27,
  rngRules_End = 28,
  // sections
  rngSection_Start = 29,
  rngSection_End = 30,
  // vehicles
  rngVehicle_Start = 31,
  rngVehicle_End = 32,
  // chalk marks
  rngeChalk_Start = 33,
  bkreChalk_Filter_Ex = 34,
  bkreChalk_UniqueID = 35,
  rngeChalk_End = 36,
  // citations
  rngCitation_Start = 37,
  bkrCitation_Book_Seq = 38,
  bkrCitation_Filter_Ex = 39,
  bkrCitation_Status_Days = 40,
  bkrCitation_Status_Days_Ex = 41,
  bkrCitation_Status_Days_Count = 42,
  bkrCitation_CRC_Ready = 43,
  bkrCitation_CRC_Ready_Count = 44,
  bkrCitation_CRC_Mark = 45,
  bkrCitation_Past_Requested = 46,
  bkrCitation_Future_Requested = 47,
  rngCitation_End = 48,
  // handhelds
  rngHandheld_Start = 49,
  bkrHandHeld = 50,
  rngHandheld_End = 51,
  // officers
  rngOfficer_Start = 52,
  bkrOfficer_Agency = 53,
  rngOfficer_End = 54,
  // DMV responses
  rngDMV_Start = 55,
  bkrDMV_Purge = 56,
  bkrDMV_Response = 57,
  bkrDMV_Response_Count = 58,
  bkrDMV_Validate = 59,
  bkrDMV_Apply = 60,
  rngDMV_End = 61,
  // warrants
  rngWarrant_Start = 62,
  rngWarrant_End = 63,
  // transaction detail
  rngDetail_Start = 64,
  bkrDetail_CitationUnique = 65,
  bkrDetail_CitationUnique_Ex = 66,
  bkrDetail_Misc_Filter = 67,
  bkrDetail_Misc_Filter_Ex = 68,
  rngDetail_End = 69,
  // configuration
  rngConfig_Start = 70,
  bkrConfig_ConfigID = 71,
  bkrConfig_Next_ElementID = 72,
  bkrConfig_Get_Value = 73,
  bkrConfig_Set_Value = 74,
  rngConfig_End = 75,
  // miscellany
  rngMisc_Start = 76,
  bkrMakeNew = 77,
  bkrSave = 78,
  rngMisc_End = 79,
  // plates
  rngPlates_Start = 80,
  bkrPlates_UniqueID = 81,
  bkrPlates_Filter_Ex = 82,
  bkrPlates_Boot = 83,
  bkrPlates_Suspend = 84,
  rngPlates_End = 85,
  // handheld change flags
  rngMod_Start = 86,
  bkrMod_Change = 87,
  bkrMod_Delete = 88,
  rngMod_End = 89,
  // processes
  rngProcess_Start = 90,
  bkrProcess_ProcessID = 91,
  bkrProcess_History_LastRun = 92,
  bkrProcess_History_ProcessID = 93,
  rngProcess_End = 94,
  // dockets
  rngDocket_Start = 95,
  bkrDocket_Create = 96,
  bkrDocket_Status = 97,
  bkrDocket_DocketNo = 98,
  bkrDocket_DocketNo_Ex = 99,
  bkrDocket_Post = 100,
  bkrDocket_Reschedule = 101,
  bkrDocket_VoidDetail = 102,
  bkrDocket_Find = 103,
  bkrDocket_Append = 104,
  bkrDocket_Header = 105,
  rngDocket_End = 106,
};

/// One range of request codes, markers included.
struct RequestRange {
  int32_t start;  ///< value of the start marker
  int32_t end;    ///< value of the end marker (inclusive)
  /// Opening text of the box for a code of the group without a handler; nullptr
  /// when the range is not a group of its own (its codes get kUnhandledDefaultText);
  /// empty for the silent groups.
  const char* unhandledText;
  /// True for the DMV-response and docket groups: a code without a handler shows
  /// nothing.
  bool silent;
};

/// Opening text of the box for a code outside every group: the non-group ranges,
/// negative codes and codes above the last marker.
inline constexpr const char* kUnhandledDefaultText = "Unhandled Database Request ";

/// The ranges in code order; together they cover every code from 0 to 106.
inline constexpr RequestRange kRequestRanges[] = {
    // database
    {rngDB_Start, rngDB_End, "Unhandled Database Request ", false},
    // preferences
    {rngPreference_Start, rngPreference_End, nullptr, false},
    // ordinance
    {rngOrdinance_Start, rngOrdinance_End, "Unhandled Ordinance Request ", false},
    // book
    {rngBook_Start, rngBook_End, "Unhandled Book Request ", false},
    // allocation group
    {rngAllocGroup_Start, rngAllocGroup_End, "Unhandled AllocGroup Request ", false},
    // rules
    {rngRules_Start, rngRules_End, nullptr, false},
    // sections
    {rngSection_Start, rngSection_End, nullptr, false},
    // vehicles
    {rngVehicle_Start, rngVehicle_End, nullptr, false},
    // chalk marks
    {rngeChalk_Start, rngeChalk_End, "Unhandled eChalk Request ", false},
    // citations
    {rngCitation_Start, rngCitation_End, "Unhandled Ticket Request ", false},
    // handhelds
    {rngHandheld_Start, rngHandheld_End, "Unhandled Handheld Request ", false},
    // officers
    {rngOfficer_Start, rngOfficer_End, "Unhandled Officer Request ", false},
    // DMV responses
    {rngDMV_Start, rngDMV_End, "", true},
    // warrants
    {rngWarrant_Start, rngWarrant_End, nullptr, false},
    // transaction detail
    {rngDetail_Start, rngDetail_End, "Unhandled Detail Request ", false},
    // configuration
    {rngConfig_Start, rngConfig_End, "Unhandled Config Request ", false},
    // miscellany
    {rngMisc_Start, rngMisc_End, nullptr, false},
    // plates
    {rngPlates_Start, rngPlates_End, "Unhandled Plates Request ", false},
    // handheld change flags
    {rngMod_Start, rngMod_End, "Unhandled Mod Request ", false},
    // processes
    {rngProcess_Start, rngProcess_End, "Unhandled Process Request ", false},
    // dockets
    {rngDocket_Start, rngDocket_End, "", true},
};

/// The range whose markers enclose `code`, or nullptr when the code lies outside
/// every range.
constexpr const RequestRange* FindRequestRange(int32_t code) {
  for (const RequestRange& range : kRequestRanges) {
    if (range.start <= code && code <= range.end) return &range;
  }
  return nullptr;
}

/// Opening text of the box for `code` when the code has no handler, to be followed
/// by the code in decimal; nullptr when such a code shows nothing (DMV-response and
/// docket groups).
constexpr const char* UnhandledRequestText(int32_t code) {
  const RequestRange* range = FindRequestRange(code);
  if (range == nullptr || range->unhandledText == nullptr) return kUnhandledDefaultText;
  return range->silent ? nullptr : range->unhandledText;
}

}  // namespace tw
