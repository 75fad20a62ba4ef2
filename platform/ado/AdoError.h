// The layer's own errors: the standard description of each number, raised as tw::Error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ado {

/// The standard description of one of the layer's error numbers (AdoTypes.h).
std::string ErrorDescription(int32_t number);

/// Raises tw::Error with the number's standard description, or with `description`
/// when one is given.
[[noreturn]] void Raise(int32_t number, std::string_view source, std::string description = {});

/// Raises InvalidArgument when a statement with `parameters` placeholders is given a
/// different number of values.
void CheckParameterCount(std::string_view source, size_t parameters, size_t values);

/// Raises InvalidArgument when a text to be written (a value or a statement) holds a NUL
/// character: a database would cut it off there or refuse it with an error of its own.
void RefuseNul(std::string_view text, std::string_view source);

/// Raises the overflow error (6) for a date that no date column holds: not a number, or
/// outside the years 100 to 9999.
void RefuseUnstorableDate(double serial, std::string_view source);

}  // namespace ado
