// Small members of the schema model's value types.
#include "broker/schema/SchemaModel.h"

#include <type_traits>

#include "common/Error.h"

namespace tw::schema {

// Step::Kind() casts body.index() straight to StepKind, so this check breaks the build if the
// variant's alternatives are reordered or one is added, instead of letting steps be mislabelled.
static_assert(std::variant_size_v<decltype(Step::body)> == 3 &&
                  std::is_same_v<std::variant_alternative_t<0, decltype(Step::body)>, ScriptStep> &&
                  std::is_same_v<std::variant_alternative_t<1, decltype(Step::body)>, SeedStep> &&
                  std::is_same_v<std::variant_alternative_t<2, decltype(Step::body)>, MarkStep>,
              "Step::Kind() maps the alternatives' order onto StepKind");

// Char and VarChar count as text alongside the long kinds, so IgnoresCase() applies to them unless
// exactCase is set.
bool ColumnType::IsText() const {
  return kind == ColumnKind::VarChar || kind == ColumnKind::Char || kind == ColumnKind::Text ||
         kind == ColumnKind::NText;
}

bool ColumnType::IsDate() const {
  return kind == ColumnKind::DateTime || kind == ColumnKind::SmallDateTime;
}

// Values keep the row's order, so they line up with `columns`; numbers and fixed texts pass
// through unchanged, and only TermText values use the resolver.
std::vector<ResolvedValue> SeedStep::ResolveRow(std::size_t index,
                                                const TermResolver& vernacular) const {
  // An index past the last row throws instead of reading outside `rows`.
  if (index >= rows.size())
    throw Error(err::SubscriptOutOfRange, "Seed row out of range", "tw::schema::SeedStep");
  std::vector<ResolvedValue> values;
  values.reserve(rows[index].size());
  for (const SeedValue& value : rows[index]) {
    if (const auto* number = std::get_if<int32_t>(&value))
      values.emplace_back(*number);
    else if (const auto* text = std::get_if<std::string>(&value))
      values.emplace_back(*text);
    else
      values.emplace_back(std::get<TermText>(value).Resolve(vernacular));
  }
  return values;
}

}  // namespace tw::schema
