// The field type and defined size that a column's declared SQL type stands for.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ado/AdoTypes.h"

namespace ado {

/// A field's type and defined size.
struct FieldType {
  DataTypeEnum type = adVariant;
  int32_t definedSize = 0;
};

/// The defined size of an unbounded text column.
inline constexpr int32_t kUnboundedText = 2147483647;

/// Maps a declared column type ("int", "varchar(40)", "DATETIME", "text COLLATE NOCASE")
/// to its field type, without regard to case. An empty text (an expression) gives adVariant.
FieldType MapDeclaredType(std::string_view declared);

/// The defined size a field of this type reports when its declaration gives none.
int32_t DefaultSize(DataTypeEnum type);

}  // namespace ado
