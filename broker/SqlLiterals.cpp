// SQL text building: literal writers and SubstituteParms.
#include "broker/SqlLiterals.h"

#include <cctype>
#include <optional>

#include "broker/BrokerMessageBox.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Format.h"

namespace tw {

namespace {

std::string DoubleApostrophes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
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

std::string SqlText(const Variant& value) {
  return " '" + DoubleApostrophes(TrimBlanks(value.toText())) + "' ";
}

std::string SqlLike(const Variant& value) {
  return " '" + DoubleApostrophes(TrimBlanks(value.toText())) + "%' ";
}

std::string SqlLong(const Variant& value) { return " " + std::to_string(value.toLong()) + " "; }

std::string SqlDouble(const Variant& value) {
  const std::string text = value.type() == VarType::Single ? NumberText(value.toSingle(), true)
                                                           : NumberText(value.toDouble());
  return " " + text + " ";
}

std::string SqlDate(const Variant& value) { return " '" + IsoDate(value.toDate()) + "' "; }

std::string SqlDateTime(double serial) { return " '" + IsoDateTime(serial) + "' "; }

// A report's date parameter as an ISO day. What is no date, or no later than 1900-01-01,
// becomes 1900-01-01 itself: an empty literal would not compare with a timestamp.
std::string SqlReportDate(const Variant& value) {
  std::optional<double> serial = ReadDate(value);
  if (!serial || *serial <= kNoDateThrough) serial = kNoDateThrough;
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
