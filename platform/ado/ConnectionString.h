// Connection strings: "Key=value;" pairs. A value may be quoted ("a;b" with a doubled
// quote inside) so that no value can add an option of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ado {

/// A parsed connection string; keys are matched without regard to case.
class ConnectionString {
 public:
  ConnectionString() = default;
  /// Parses a string; raises tw::Error 3001 for an unterminated quote.
  static ConnectionString Parse(std::string_view text);

  /// The value of a key, the last one winning when a key is repeated.
  std::optional<std::string> Get(std::string_view key) const;
  std::string Get(std::string_view key, std::string_view fallback) const;
  /// Sets or adds a key.
  void Set(std::string_view key, std::string_view value);
  void Remove(std::string_view key);
  const std::vector<std::pair<std::string, std::string>>& pairs() const { return pairs_; }

  /// The string form; values holding ';', '"', '=' or outer blanks are quoted.
  std::string ToString() const;

 private:
  std::vector<std::pair<std::string, std::string>> pairs_;
};

}  // namespace ado
