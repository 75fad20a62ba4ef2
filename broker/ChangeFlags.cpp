// Change flags for the handhelds: the change table of each table word and the marking of
// one desktop row's change rows.
#include "broker/ChangeFlags.h"

#include <string>

#include "broker/LibraryState.h"
#include "broker/SqlLiterals.h"
#include "broker/schema/TableCatalog.h"
#include "common/Variant.h"

namespace tw {

namespace {

struct ChangeTable {
  std::string_view word;  // as the conduit writes it into Tabl
  std::string_view table;
};

constexpr ChangeTable kChangeTables[] = {
    {"ordinance", "hhmodordinance"},
    {"config", "hhmodconfig"},
    {"officer", "hhmodofficer"},
    {"plate", "hhmodplate"},
};

const ChangeTable* FindChangeTable(std::string_view word) {
  for (const ChangeTable& entry : kChangeTables)
    if (schema::SameName(entry.word, word)) return &entry;
  return nullptr;
}

}  // namespace

std::optional<std::string_view> ChangeTableOf(std::string_view word) {
  const ChangeTable* entry = FindChangeTable(word);
  if (!entry) return std::nullopt;
  return entry->table;
}

bool FlagChangeRows(std::string_view word, int32_t pcuid, ChangeKind kind) {
  const ChangeTable* entry = FindChangeTable(word);
  if (!entry) return false;
  // No condition on the handheld: the rows of every handheld that holds the desktop row
  // are flagged by the one statement. The table name comes from the list above, never from
  // the caller; Tabl compares without regard to case, so rows written in any case match.
  std::string sql = "update " + std::string(entry->table) +
                    (kind == ChangeKind::Deleted ? " set ModiAttrib = 1, DelAttrib = 1" : " set ModiAttrib = 1") +
                    " where Tabl = ? and PCUID = ?";
  LibraryState::Current().RequireConnection()->Execute(
      SubstituteParms(sql, {Variant(std::string(entry->word)), Variant(pcuid)}), -1);
  return true;
}

}  // namespace tw
