// SQL text building: literal writers and SubstituteParms.
#include "broker/SqlLiterals.h"

#include <cctype>
#include <optional>

#include "broker/BrokerMessageBox.h"
#include "broker/LibraryState.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Format.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"

namespace tw {

namespace {

// Whether the shared connection's database reads backslashes in '...' as escapes: a
// PostgreSQL session does when standard_conforming_strings is off, which any script or
// login may set. Its texts are written as E'...', read the same way whatever the setting.
bool EscapedTexts() {
  const std::shared_ptr<ado::Connection>& connection = LibraryState::Current().SharedConnection;
  return connection && connection->State() == ado::adStateOpen &&
         connection->backend() == ado::Backend::PostgreSQL;
}

// The quoted literal of a text, with blanks either side: every apostrophe doubled, and
// in the escaped form every backslash as well. A NUL cannot be written (the database
// would end the statement there).
std::string Quoted(std::string_view text, bool escaped) {
  ado::RefuseNul(text, kBrokerTitle);
  std::string out = escaped ? " E'" : " '";
  out.reserve(text.size() + 5);
  for (char c : text) {
    out += c;
    if (c == '\'' || (escaped && c == '\\')) out += c;
  }
  out += "' ";
  return out;
}

bool IsLike(std::string_view four) {
  static constexpr std::string_view kLike = "LIKE";
  for (size_t i = 0; i < kLike.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(four[i])) != kLike[i]) return false;
  return true;
}

// A date after 1900-01-01 00:00 (day serial 2): earlier dates stand for "no date".
constexpr double kNoDateThrough = 2.0;

}  // namespace

// Blanks only, as the platform's Trim removes them.
std::string TrimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(begin, end - begin + 1));
}

std::string SqlText(const Variant& value) { return Quoted(TrimBlanks(value.toText()), EscapedTexts()); }

std::string SqlExactText(const Variant& value) { return Quoted(value.toText(), EscapedTexts()); }

std::string SqlLike(const Variant& value) {
  const bool escaped = EscapedTexts();
  std::string pattern = TrimBlanks(value.toText());
  if (escaped) {
    // PostgreSQL's LIKE takes a backslash as its escape character, SQLite's has none: a
    // backslash typed is a backslash matched on both.
    std::string plain;
    plain.reserve(pattern.size());
    for (char c : pattern) {
      plain += c;
      if (c == '\\') plain += c;
    }
    pattern = std::move(plain);
  }
  return Quoted(pattern + "%", escaped);
}

std::string SqlLong(const Variant& value) { return " " + std::to_string(value.toLong()) + " "; }

std::string SqlDouble(const Variant& value) {
  const std::string text = value.type() == VarType::Single ? NumberText(value.toSingle(), true)
                                                           : NumberText(value.toDouble());
  return " " + text + " ";
}

std::string SqlDate(const Variant& value) {
  const double serial = value.toDate();
  ado::RefuseUnstorableDate(serial, kBrokerTitle);
  return " '" + IsoDate(serial) + "' ";
}

std::string SqlDateTime(double serial) {
  ado::RefuseUnstorableDate(serial, kBrokerTitle);
  return " '" + IsoDateTime(serial) + "' ";
}

// A report's date parameter as an ISO day. What is no date, or no later than 1900-01-01,
// becomes 1900-01-01 itself: an empty literal would not compare with a timestamp.
std::string SqlReportDate(const Variant& value) {
  std::optional<double> serial = ReadDate(value);
  if (!serial || *serial <= kNoDateThrough)
    serial = kNoDateThrough;
  else
    ado::RefuseUnstorableDate(*serial, kBrokerTitle);
  return " '" + IsoDate(*serial) + "' ";
}

std::string FormatDateText(const Variant& value) {
  std::optional<double> serial;
  if (value.isDate()) {
    serial = value.toDate();
  } else if (value.isString()) {
    serial = ParseDate(value.str());
  }
  if (!serial || *serial <= kNoDateThrough) return {};
  return FormatDate(*serial, "yyyy/mm/dd");
}

std::string StripQuotes(const Variant& value) {
  std::string text = value.toText();
  for (char& c : text)
    if (c == '\'' || c == '"') c = '_';
  return TrimBlanks(text);
}

std::string SubstituteParms(std::string_view statement, const std::vector<Variant>& values,
                            const SqlFlavour& flavour) {
  const std::string quoted(statement);
  std::string text(statement);
  size_t index = 0;
  size_t from = 0;
  for (;;) {
    const size_t p = text.find('?', from);
    if (p == std::string::npos) {
      if (index < values.size())
        BrokerMsgBox("Excess substitution parameters to \r\n" + quoted, vbOKOnly, flavour.caption);
      return text;
    }
    std::string literal = "X";
    if (index >= values.size()) {
      BrokerMsgBox("Insufficient substitution parameters to \r\n" + quoted, vbOKOnly, flavour.caption);
    } else {
      const Variant& value = values[index];
      const std::string type = value.TypeName();
      if (type == "String") {
        // The four characters that end one before the "?": "LIKE ?" in any case.
        if (p < 5) RaiseRuntime(err::InvalidProcedureCall, "TarnwickDB");
        literal = IsLike(std::string_view(text).substr(p - 5, 4)) ? SqlLike(value) : SqlText(value);
      } else if (type == "Single" || type == "Double") {
        literal = SqlDouble(value);
      } else if (type == "Date") {
        literal = flavour.dateLiteral(value);
      } else if (type == "Integer" || type == "Long") {
        literal = SqlLong(value);
      } else if (type == "TextBox") {
        literal = SqlText(value.object()->Property("Text"));
      } else {
        BrokerMsgBox("Unhandled substitution variable type " + type + "\r\nIn " + quoted, vbCritical,
                     "Error");
      }
    }
    text.replace(p, 1, literal);
    ++index;
    from = p + literal.size();
  }
}

}  // namespace tw
