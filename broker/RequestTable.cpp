// The request table with the key conversions of every handled code.
#include "broker/RequestTable.h"

#include <algorithm>

#include "broker/SqlLiterals.h"
#include "common/Requests.h"

namespace tw {

namespace {

constexpr KeySpec T{KeyKind::Text};
constexpr KeySpec L{KeyKind::Long};
constexpr KeySpec I{KeyKind::Integer};
constexpr KeySpec D{KeyKind::Date};
constexpr KeySpec DT{KeyKind::DateThroughText};
constexpr KeySpec F{KeyKind::Flag};
constexpr KeySpec FT{KeyKind::FilterText};
constexpr KeySpec U{KeyKind::Unconverted};
// The 0-suffixed forms set zeroWhenMissing, so the caller's array may end before that key without
// the request failing.
constexpr KeySpec I0{KeyKind::Integer, true};
constexpr KeySpec L0{KeyKind::Long, true};
constexpr KeySpec T0{KeyKind::Text, true};

// Expands to the code and its own spelling as text, which fill both the code and the name of a
// RequestSpec.
#define REQ(code) code, #code

// Entries must stay in ascending code order: FindRequestSpec binary-searches this vector, and
// RequestSpecs promises code order. An entry out of order can be missed by the search.
const std::vector<RequestSpec> kSpecs = {
    {REQ(bkrDB_Open), {T}},
    {REQ(bkrDB_Create), {T}},
    {REQ(bkrDB_Upgrade), {I, I, I}},
    {REQ(bkrDB_Query), {T}},
    {REQ(bkrDB_Close), {}},
    {REQ(bkrOrdinance_Jurisdiction), {L, FT}},
    {REQ(bkrOrdinance_UniqueID), {L}},
    {REQ(bkrOrdinance_Expire), {}},
    {REQ(bkrBook_Filter), {FT}},
    {REQ(bkrBook_Filter_Ex), {FT}},
    {REQ(bkrBook_Available), {}},
    {REQ(bkrBook_AssignDesktop), {L}},
    {REQ(bkrBook_Desktop), {}},
    {REQ(bkrBook_NextSeq), {L, I0}},
    {REQ(bkrAllocGroup_GroupID), {T}},
    {REQ(bkrAllocDetail_GroupID), {T}},
    {REQ(bkreChalk_Filter_Ex), {T, T, T}},
    {REQ(bkreChalk_UniqueID), {L}},
    {REQ(bkrCitation_Book_Seq), {L, L}},
    {REQ(bkrCitation_Filter_Ex), {T, T, L, T, L, L, T, T, T, T, U, T, F, F}},
    {REQ(bkrCitation_Status_Days), {I, L, I0, L0, L0, L0}},
    {REQ(bkrCitation_Status_Days_Ex), {I, L}},
    {REQ(bkrCitation_Status_Days_Count), {I, L}},
    {REQ(bkrCitation_CRC_Ready), {T}},
    {REQ(bkrCitation_CRC_Ready_Count), {T}},
    {REQ(bkrCitation_CRC_Mark), {T}},
    {REQ(bkrCitation_Past_Requested), {T}},
    {REQ(bkrCitation_Future_Requested), {T}},
    {REQ(bkrHandHeld), {T}},
    {REQ(bkrOfficer_Agency), {L, FT}},
    {REQ(bkrDMV_Purge), {}},
    {REQ(bkrDMV_Response), {I}},
    {REQ(bkrDMV_Response_Count), {I}},
    {REQ(bkrDMV_Validate), {}},
    {REQ(bkrDMV_Apply), {}},
    {REQ(bkrDetail_CitationUnique), {L}},
    {REQ(bkrDetail_CitationUnique_Ex), {L}},
    {REQ(bkrDetail_Misc_Filter), {L, T, T, T}},
    {REQ(bkrDetail_Misc_Filter_Ex), {L, T, T, T}},
    {REQ(bkrConfig_ConfigID), {L, FT}},
    {REQ(bkrConfig_Next_ElementID), {I}},
    {REQ(bkrConfig_Get_Value), {L, L}},
    {REQ(bkrConfig_Set_Value), {L, L, U}},
    {REQ(bkrPlates_UniqueID), {L}},
    {REQ(bkrPlates_Filter_Ex), {FT, I}},
    {REQ(bkrPlates_Boot), {I, L0, T0, T0}},
    {REQ(bkrPlates_Suspend), {I, L0, T0, T0}},
    {REQ(bkrMod_Change), {T, L}, "C"},
    {REQ(bkrMod_Delete), {T, L}, "D"},
    {REQ(bkrProcess_ProcessID), {L}},
    {REQ(bkrProcess_History_LastRun), {L}},
    {REQ(bkrProcess_History_ProcessID), {L}},
    {REQ(bkrDocket_Create), {T}},
    {REQ(bkrDocket_Status), {T, D, DT}},
    {REQ(bkrDocket_DocketNo), {L}},
    {REQ(bkrDocket_DocketNo_Ex), {L, FT}},
    {REQ(bkrDocket_Post), {L}},
    {REQ(bkrDocket_Reschedule), {L, D}},
    {REQ(bkrDocket_VoidDetail), {L, I}},
    {REQ(bkrDocket_Find), {T}},
    {REQ(bkrDocket_Append), {L, L}},
    {REQ(bkrDocket_Header), {L}},
};

#undef REQ

// Each kind delegates to Variant's own conversion, so a key that does not convert raises that
// conversion's error to the caller of ConvertKeys.
Variant Convert(KeyKind kind, const Variant& key) {
  switch (kind) {
    case KeyKind::Text: return Variant(key.toText());
    case KeyKind::Long: return Variant(key.toLong());
    case KeyKind::Integer: return Variant(key.toInteger());
    case KeyKind::Date: return Variant::Date(key.toDate());
    // The key is turned into a text first and that text is read as a date, rather than the key
    // being read as a date directly.
    case KeyKind::DateThroughText: return Variant::Date(Variant(key.toText()).toDate());
    case KeyKind::Flag: return Variant(key.toBool());
    case KeyKind::FilterText: return Variant(StripQuotes(key));
    case KeyKind::Unconverted: return key;
  }
  // Reached only for a value outside the enumerators, which passes the key through unchanged.
  return key;
}

}  // namespace

const RequestSpec* FindRequestSpec(int32_t code) {
  // lower_bound answers the first entry whose code is not below `code`; for a code that falls
  // between two entries, that is the higher one.
  auto it = std::lower_bound(kSpecs.begin(), kSpecs.end(), code,
                             [](const RequestSpec& spec, int32_t c) { return spec.code < c; });
  // The equality test rejects that neighbour, so an absent code answers nullptr rather than the
  // next entry's spec.
  return it != kSpecs.end() && it->code == code ? &*it : nullptr;
}

const std::vector<RequestSpec>& RequestSpecs() { return kSpecs; }

std::vector<Variant> ConvertKeys(const RequestSpec& spec, const Variant& key) {
  std::vector<Variant> keys;
  // Room for the appended key is reserved as well, when the spec has one.
  keys.reserve(spec.keys.size() + (spec.appendedKey ? 1 : 0));
  for (size_t i = 0; i < spec.keys.size(); ++i) {
    const KeySpec& k = spec.keys[i];
    // The zero is used only when the array is too short; a key that is present but does not
    // convert still raises. Example: bkrBook_NextSeq {L, I0} given a one-element array gets its
    // Long and then Integer 0.
    if (k.zeroWhenMissing && i >= key.size()) {
      // A text key gets the empty text directly instead of a converted 0, as KeySpec's rule says.
      keys.push_back(k.kind == KeyKind::Text ? Variant(std::string()) : Convert(k.kind, Variant(int16_t{0})));
    } else {
      // at(i) raises for an index past the array's end, so a missing key without zeroWhenMissing
      // fails here.
      keys.push_back(Convert(k.kind, key.at(i)));
    }
  }
  // The fixed text comes after every converted key; bkrMod_Change thus gets {Text, Long, "C"}.
  if (spec.appendedKey) keys.emplace_back(spec.appendedKey);
  return keys;
}

}  // namespace tw
