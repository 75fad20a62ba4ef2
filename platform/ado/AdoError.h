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

}  // namespace ado
