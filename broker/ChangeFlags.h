// Change flags for the handhelds: marks the per-handheld change rows of a desktop row, so
// that the conduit rewrites or removes every handheld's copy at its next HotSync.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tw {

/// What happened to the desktop row.
enum class ChangeKind {
  Changed,  ///< ModiAttrib = 1: every handheld that holds the row receives it again
  Deleted,  ///< ModiAttrib = 1 and DelAttrib = 1: every handheld deletes its copy
};

/// The change table of a table word, compared without regard to case (the editors send
/// "Officer", the conduit writes "officer"): "hhmodofficer", "hhmodconfig",
/// "hhmodordinance" or "hhmodplate"; nullopt for any other word.
std::optional<std::string_view> ChangeTableOf(std::string_view word);

/// Flags the change rows of desktop row `pcuid` in the change table of `word`, for every
/// handheld that holds the row (handhelds marked deleted too). A row that no handheld has
/// received has no change row, and nothing is written: the conduit sends it as new. One
/// statement on the shared connection; its errors are raised. Answers false, writing
/// nothing, for a word that has no change table.
bool FlagChangeRows(std::string_view word, int32_t pcuid, ChangeKind kind);

}  // namespace tw
