// Numbering the '?' placeholders of a statement for PostgreSQL.
#include "platform/ado/PgPlaceholders.h"

#include <cctype>

namespace ado {
namespace {

bool IsIdentifierChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '_' || u >= 0x80;
}

// The end (one past) of a quoted run that opens at `at` with `quote`; a doubled quote
// stands for itself, and a backslash escapes the next character where `escapes`.
size_t QuotedEnd(std::string_view sql, size_t at, char quote, bool escapes) {
  size_t j = at + 1;
  while (j < sql.size()) {
    if (escapes && sql[j] == '\\') {
      j += 2;
      continue;
    }
    if (sql[j] == quote) {
      if (j + 1 < sql.size() && sql[j + 1] == quote) {
        j += 2;
        continue;
      }
      return j + 1;
    }
    ++j;
  }
  return sql.size();
}

// The end of a block comment opening at `at`; block comments nest in PostgreSQL.
size_t CommentEnd(std::string_view sql, size_t at) {
  int depth = 0;
  size_t j = at;
  while (j + 1 < sql.size()) {
    if (sql[j] == '/' && sql[j + 1] == '*') {
      ++depth;
      j += 2;
    } else if (sql[j] == '*' && sql[j + 1] == '/') {
      j += 2;
      if (--depth == 0) return j;
    } else {
      ++j;
    }
  }
  return sql.size();
}

// The end of a dollar-quoted body opening at `at`, or 0 when no dollar quote opens there
// ("$1" is a parameter, "a$b" part of a name).
size_t DollarEnd(std::string_view sql, size_t at) {
  if (at > 0 && IsIdentifierChar(sql[at - 1])) return 0;
  size_t j = at + 1;
  if (j < sql.size() && std::isdigit(static_cast<unsigned char>(sql[j]))) return 0;
  while (j < sql.size() && IsIdentifierChar(sql[j]) && sql[j] != '$') ++j;
  if (j >= sql.size() || sql[j] != '$') return 0;
  const std::string_view tag = sql.substr(at, j - at + 1);
  const size_t close = sql.find(tag, j + 1);
  return close == std::string_view::npos ? sql.size() : close + tag.size();
}

}  // namespace

std::string NumberPlaceholders(std::string_view sql, int32_t& count) {
  count = 0;
  std::string out;
  out.reserve(sql.size() + 16);
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t end = 0;
    if (c == '\'') {
      const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                           (i < 2 || !IsIdentifierChar(sql[i - 2]));
      end = QuotedEnd(sql, i, '\'', escapes);
    } else if (c == '"') {
      end = QuotedEnd(sql, i, '"', false);
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      end = sql.find('\n', i);
      if (end == std::string_view::npos) end = sql.size();
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      end = CommentEnd(sql, i);
    } else if (c == '$') {
      end = DollarEnd(sql, i);
    } else if (c == '?') {
      out += '$';
      out += std::to_string(++count);
      ++i;
      continue;
    }
    if (end > i) {
      out.append(sql.substr(i, end - i));
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace ado
