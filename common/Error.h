// The one exception type of the desktop-side libraries: a numbered error with a
// description and the name of what raised it, as the system's boxes show them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tw {

/// An error carrying the run-time error number, its description and its source.
class Error : public std::runtime_error {
 public:
  Error(int32_t number, std::string description, std::string source = {})
      : std::runtime_error(description),
        number_(number),
        description_(std::move(description)),
        source_(std::move(source)) {}

  int32_t number() const noexcept { return number_; }
  const std::string& description() const noexcept { return description_; }
  const std::string& source() const noexcept { return source_; }

 private:
  int32_t number_;
  std::string description_;
  std::string source_;
};

/// Run-time error numbers that callers test for.
namespace err {
inline constexpr int32_t Overflow = 6;
inline constexpr int32_t SubscriptOutOfRange = 9;
inline constexpr int32_t PathFileAccess = 75;
inline constexpr int32_t TypeMismatch = 13;
inline constexpr int32_t InvalidProcedureCall = 5;
inline constexpr int32_t InvalidUseOfNull = 94;
inline constexpr int32_t ObjectRequired = 424;
inline constexpr int32_t NotSupported = 438;
}  // namespace err

/// Raises one of the run-time errors above with its usual description.
[[noreturn]] void RaiseRuntime(int32_t number, std::string source = {});

}  // namespace tw
