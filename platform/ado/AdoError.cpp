// The standard descriptions of the layer's error numbers.
#include "platform/ado/AdoError.h"

#include <cmath>

#include "common/DateTime.h"
#include "common/Error.h"
#include "platform/ado/AdoTypes.h"

namespace ado {

// Numbers without a case here, including CannotOpenFile and ProviderError, fall to "Unspecified
// error", so callers raising those should pass their own description.
std::string ErrorDescription(int32_t number) {
  switch (number) {
    case errors::ItemNotFound:
      return "Item cannot be found in the collection corresponding to the requested name or ordinal.";
    case errors::FieldTooSmall:
      return "The field is too small to accept the amount of data you attempted to add. Try "
             "inserting or pasting less data.";
    case errors::NoCurrentRecord:
      return "Either BOF or EOF is True, or the current record has been deleted. Requested "
             "operation requires a current record.";
    case errors::ObjectClosed:
      return "Operation is not allowed when the object is closed.";
    case errors::ObjectOpen:
      return "Operation is not allowed when the object is open.";
    case errors::ProviderNotFound:
      return "Provider cannot be found. It may not be properly installed.";
    case errors::ConnectionClosed:
      return "The connection cannot be used to perform this operation. It is either closed or "
             "invalid in this context.";
    case errors::InvalidArgument:
      return "Arguments are of the wrong type, are out of acceptable range, or are in conflict "
             "with one another.";
    case errors::IllegalOperation:
      return "Operation is not allowed in this context.";
    case errors::NotUpdatable:
      return "Current Recordset does not support updating. This may be a limitation of the "
             "provider, or of the selected locktype.";
    case errors::RowChanged:
      return "Row cannot be located for updating. Some values may have been changed since it "
             "was last read.";
    case errors::RowNotUnique:
      return "Key column information is insufficient or incorrect. Too many rows were affected "
             "by update.";
    default:
      return "Unspecified error";
  }
}

// An empty description counts as none given and is replaced by the standard one. The source is
// copied into the error, so a temporary view is fine to pass.
void Raise(int32_t number, std::string_view source, std::string description) {
  if (description.empty()) description = ErrorDescription(number);
  throw tw::Error(number, std::move(description), std::string(source));
}

void CheckParameterCount(std::string_view source, size_t parameters, size_t values) {
  // For example, 3 placeholders and 2 values raise "The statement has 3 parameters but 2 values
  // were given."
  if (parameters != values)
    Raise(errors::InvalidArgument, source,
          "The statement has " + std::to_string(parameters) + " parameters but " + std::to_string(values) +
              " values were given.");
}

void RefuseNul(std::string_view text, std::string_view source) {
  // A string_view keeps embedded NULs in its length, so find scans the whole text rather than
  // stopping at the first NUL as a C string would.
  if (text.find('\0') != std::string_view::npos)
    Raise(errors::InvalidArgument, source,
          "The text holds a NUL character (code 0), which the database cannot take.");
}

void RefuseUnstorableDate(double serial, std::string_view source) {
  // Both bounds are computed once, on the first call.
  static const double first = tw::DateSerial(100, 1, 1);
  // Serials are read to the nearest second: the last half second would round into 10000.
  static const double end = tw::DateSerial(10000, 1, 1) - 0.5 / 86400.0;
  // The isfinite test is needed for NaN, which fails both comparisons and would otherwise pass.
  // The error is raised through tw::RaiseRuntime with tw::err::Overflow, not through Raise.
  if (!std::isfinite(serial) || serial < first || serial >= end) tw::RaiseRuntime(tw::err::Overflow, std::string(source));
}

}  // namespace ado
