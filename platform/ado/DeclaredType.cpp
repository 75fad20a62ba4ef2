// Declared SQL types to field types, covering the SQL Server names the schema keeps
// and SQLite's own affinity rules for anything else.
#include "platform/ado/DeclaredType.h"

#include <cctype>
#include <charconv>
#include <string>

namespace ado {
namespace {

// Words that end a type name when a declaration carries constraints along with it.
constexpr std::string_view kConstraintWords[] = {"COLLATE", "NOT",   "NULL",       "PRIMARY",
                                                 "DEFAULT", "UNIQUE", "CHECK",     "REFERENCES",
                                                 "CONSTRAINT", "GENERATED", "AUTOINCREMENT"};

// Each name is stored upper-case with single blanks between its words, the form MapDeclaredType
// builds before it looks the name up.
struct Named {
  std::string_view name;
  DataTypeEnum type;
};

// Matching is exact on the whole normalized name. If two entries had the same name, the later one
// would win, because the lookup keeps scanning.
constexpr Named kNames[] = {
    {"INT", adInteger},          {"INTEGER", adInteger},         {"INT4", adInteger},
    {"MEDIUMINT", adInteger},    {"BIGINT", adBigInt},           {"INT8", adBigInt},
    {"UNSIGNED BIG INT", adBigInt}, {"SMALLINT", adSmallInt},    {"INT2", adSmallInt},
    {"TINYINT", adUnsignedTinyInt}, {"BIT", adBoolean},          {"BOOLEAN", adBoolean},
    {"BOOL", adBoolean},         {"REAL", adDouble},             {"FLOAT", adDouble},
    {"DOUBLE", adDouble},        {"DOUBLE PRECISION", adDouble}, {"FLOAT8", adDouble},
    {"NUMERIC", adDouble},       {"DECIMAL", adDouble},          {"MONEY", adCurrency},
    {"SMALLMONEY", adCurrency},  {"CURRENCY", adCurrency},       {"DATETIME", adDBTimeStamp},
    {"DATE", adDBTimeStamp},     {"TIMESTAMP", adDBTimeStamp},   {"SMALLDATETIME", adDBTimeStamp},
    {"DATETIME2", adDBTimeStamp}, {"TEXT", adLongVarChar},       {"NTEXT", adLongVarChar},
    {"MEMO", adLongVarChar},     {"CLOB", adLongVarChar},        {"LONGTEXT", adLongVarChar},
    {"CITEXT", adLongVarChar},   {"BLOB", adLongVarChar},        {"IMAGE", adLongVarChar},
    {"VARCHAR", adVarChar},      {"NVARCHAR", adVarChar},        {"VARYING CHARACTER", adVarChar},
    {"NATIVE CHARACTER", adVarChar}, {"CHARACTER VARYING", adVarChar}, {"CHAR", adChar},
    {"NCHAR", adChar},           {"CHARACTER", adChar},
};

}  // namespace

// A numeric or date type gets its width in bytes, and a text or variant type gets kUnboundedText.
// A type not listed here gets 0.
int32_t DefaultSize(DataTypeEnum type) {
  switch (type) {
    case adSmallInt:
    case adBoolean:
      return 2;
    case adInteger:
    case adSingle:
      return 4;
    case adDouble:
    case adCurrency:
    case adBigInt:
      return 8;
    case adTinyInt:
    case adUnsignedTinyInt:
      return 1;
    case adDBTimeStamp:
      return 16;
    case adChar:
    case adVarChar:
    case adLongVarChar:
    case adVariant:
      return kUnboundedText;
    default:
      return 0;
  }
}

// Words are upper-cased and joined with single blanks. For example, "varchar (40) NOT NULL" gives
// the name "VARCHAR" with size "40", and "unsigned big int" gives "UNSIGNED BIG INT".
FieldType MapDeclaredType(std::string_view declared) {
  // Upper-case words with single blanks, up to '(' or a constraint word.
  std::string name;
  std::string_view size;
  size_t i = 0;
  while (i < declared.size()) {
    while (i < declared.size() && std::isspace(static_cast<unsigned char>(declared[i]))) ++i;
    if (i >= declared.size()) break;
    // A '(' ends the name whether it follows a blank or touches the word. Without a ')' the size
    // runs to the end of the text.
    if (declared[i] == '(') {
      size_t close = declared.find(')', i);
      size = declared.substr(i + 1, (close == std::string_view::npos ? declared.size() : close) - i - 1);
      break;
    }
    std::string word;
    while (i < declared.size() && !std::isspace(static_cast<unsigned char>(declared[i])) &&
           declared[i] != '(')
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(declared[i++])));
    bool constraint = false;
    // The check compares the upper-cased word exactly, so "not" counts but "NOTE" does not.
    for (auto w : kConstraintWords) constraint = constraint || word == w;
    if (constraint) break;
    if (!name.empty()) name += ' ';
    name += word;
  }
  // No words at all gives adVariant: an empty or blank declaration, or one that opens with '(' or
  // a constraint word.
  if (name.empty()) return {adVariant, DefaultSize(adVariant)};

  DataTypeEnum type = adVariant;
  for (const auto& n : kNames)
    if (n.name == name) type = n.type;
  // These checks apply only to names missing from kNames, and they run in order. For example,
  // "POINT" contains INT and becomes adInteger, "UUID" matches none and becomes adDouble.
  if (type == adVariant) {
    // SQLite's affinity rules, in their order.
    if (name.find("INT") != std::string::npos) type = adInteger;
    else if (name.find("CHAR") != std::string::npos) type = adVarChar;
    else if (name.find("CLOB") != std::string::npos || name.find("TEXT") != std::string::npos)
      type = adLongVarChar;
    else type = adDouble;
  }

  // Only char and varchar take a size from the parentheses, so "DECIMAL(10,2)" keeps 8.
  int32_t definedSize = DefaultSize(type);
  if ((type == adVarChar || type == adChar) && !size.empty()) {
    while (!size.empty() && std::isspace(static_cast<unsigned char>(size.front()))) size.remove_prefix(1);
    int32_t n = 0;
    auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), n);
    if (ec == std::errc() && n > 0) definedSize = n;  // "max" and the like stay unbounded
  }
  return {type, definedSize};
}

}  // namespace ado
