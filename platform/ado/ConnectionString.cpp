// Parsing and writing "Key=value;" connection strings.
#include "platform/ado/ConnectionString.h"

#include "platform/ado/AdoError.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Names.h"

namespace ado {
namespace {

// Blanks are space, tab, CR and LF; Parse trims keys and unquoted values with them, and ToString
// quotes any value that starts or ends with one so that Parse gives it back unchanged.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Marked noreturn, so Parse can call it in the middle of a value without a return path after it;
// every malformed input raises InvalidArgument with "ADODB.Connection" as the source.
[[noreturn]] void Malformed(std::string_view why) {
  Raise(errors::InvalidArgument, "ADODB.Connection",
        "Arguments are of the wrong type, are out of acceptable range, or are in conflict with "
        "one another. The connection string " + std::string(why) + ".");
}

}  // namespace

// Each segment runs to '=' or ';', and only the first '=' splits it, so "A=b=c" gives value "b=c".
// For example, ` Server = db ;Pwd="a;b""c"` gives ("Server", "db") and ("Pwd", `a;b"c`). Repeated
// keys are all kept in order, and empty text gives no pairs.
ConnectionString ConnectionString::Parse(std::string_view text) {
  ConnectionString result;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t eq = i;
    while (eq < n && text[eq] != '=' && text[eq] != ';') ++eq;
    std::string_view key = Trim(text.substr(i, eq - i));
    // When eq reaches n, i becomes n + 1 and the loop ends.
    if (eq == n || text[eq] == ';') {
      // A segment without '=' is a key with no value; blank segments are skipped.
      if (!key.empty()) result.pairs_.emplace_back(std::string(key), std::string());
      i = eq + 1;
      continue;
    }
    size_t j = eq + 1;
    while (j < n && IsBlank(text[j])) ++j;
    std::string value;
    // Either quote character may open a value, and only the same character closes it; a doubled
    // one inside stands for itself.
    if (j < n && (text[j] == '"' || text[j] == '\'')) {
      const char quote = text[j++];
      bool closed = false;
      while (j < n) {
        if (text[j] == quote) {
          if (j + 1 < n && text[j + 1] == quote) {
            value += quote;
            j += 2;
            continue;
          }
          ++j;
          closed = true;
          break;
        }
        value += text[j++];
      }
      if (!closed) Malformed("has a quote that is not closed");
      while (j < n && IsBlank(text[j])) ++j;
      // After the closing quote only blanks may come before ';' or the end, so `"a"b` is refused.
      if (j < n && text[j] != ';') Malformed("has text after a quoted value");
    } else {
      size_t end = j;
      while (end < n && text[end] != ';') ++end;
      value = std::string(Trim(text.substr(j, end - j)));
      j = end;
    }
    // A pair with an empty key, as in "=x", is read and then dropped.
    if (!key.empty()) result.pairs_.emplace_back(std::string(key), std::move(value));
    i = j + 1;
  }
  return result;
}

// Searching from the back is what makes the last of repeated keys win.
std::optional<std::string> ConnectionString::Get(std::string_view key) const {
  for (auto it = pairs_.rbegin(); it != pairs_.rend(); ++it)
    if (SameName(it->first, key)) return it->second;
  return std::nullopt;
}

// The fallback is used only for an absent key; a key present with an empty value gives an empty
// string.
std::string ConnectionString::Get(std::string_view key, std::string_view fallback) const {
  auto value = Get(key);
  return value ? *value : std::string(fallback);
}

// The first match keeps its place and its spelling of the key and takes the new value, and any
// later matches are erased, so Get and ToString agree. A key not present is appended at the end.
void ConnectionString::Set(std::string_view key, std::string_view value) {
  bool found = false;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (SameName(it->first, key)) {
      if (found) {
        it = pairs_.erase(it);
        continue;
      }
      it->second = std::string(value);
      found = true;
    }
    ++it;
  }
  if (!found) pairs_.emplace_back(std::string(key), std::string(value));
}

void ConnectionString::Remove(std::string_view key) {
  std::erase_if(pairs_, [&](const auto& p) { return SameName(p.first, key); });
}

// A value is quoted when Parse would not read it back: a leading apostrophe would open a quote,
// and outer blanks would be trimmed. Inside quotes each '"' is doubled, so `a"b` is written as
// `"a""b"`. An empty value is written as "Key=".
std::string ConnectionString::ToString() const {
  std::string out;
  for (const auto& [key, value] : pairs_) {
    if (!out.empty()) out += ';';
    out += key;
    out += '=';
    bool quote = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()) ||
                                    value.front() == '\'');
    for (char c : value)
      if (c == ';' || c == '"' || c == '=') quote = true;
    if (!quote) {
      out += value;
      continue;
    }
    out += '"';
    for (char c : value) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

}  // namespace ado
