// A recordset's Filter criterion, parsed once and tested against each row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Variant.h"
#include "platform/ado/Provider.h"
#include "platform/ado/RowStore.h"

namespace ado {

/// Criteria of the forms "Col = 5", "Col = 'text'" (an apostrophe doubled inside),
/// "Col = #5/3/2024#", "Col = null", "Col <> null", the comparisons <>, <, >, <=, >=,
/// "Col LIKE 'ab*'", joined by AND (and OR, which binds less tightly). Texts compare
/// without regard to case, numbers as numbers, dates as dates; a Null value matches
/// only "= null".
class RowFilter {
 public:
  /// Parses a criterion against the columns; raises InvalidArgument (3001) for one that
  /// does not parse or does not suit its column's type, ItemNotFound for an unknown column.
  static RowFilter Parse(std::string_view criteria, const std::vector<ColumnInfo>& columns);

  /// Whether a stored row satisfies the criterion.
  bool matches(const RowStore& rows, size_t row) const;

 private:
  enum class Op : uint8_t { Eq, Ne, Lt, Gt, Le, Ge, Like };
  enum class Kind : uint8_t { Null, Number, Date, Text };
  struct Clause {
    int32_t column = 0;
    Op op = Op::Eq;
    Kind kind = Kind::Text;
    double number = 0;
    std::string text;
  };
  // Whether a comparison's outcome (<0, 0, >0) satisfies the operator.
  static bool Ordered(Op op, int order);
  static bool Test(const Clause& clause, const RowStore& rows, size_t row);

  std::vector<std::vector<Clause>> groups_;  // the row matches when every clause of a group does
};

}  // namespace ado
