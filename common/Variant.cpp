// Variant conversions and type names.
#include "common/Variant.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Locale.h"
#include "common/Number.h"

namespace tw {
namespace {

// Merges the lambdas below into one visitor for std::visit; the deduction guide after it lets
// Overloaded{...} be written without template arguments.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Whole-number conversions round half to even, as the platform's integer casts do.
double RoundEven(double v) { return std::nearbyint(v); }

// Uses isspace, so tabs and line ends are trimmed too, not only spaces.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// Compares byte by byte through tolower, so texts of different lengths never match.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

Variant Object::DefaultValue() const { RaiseRuntime(err::NotSupported, TypeName()); }

Variant Object::Property(std::string_view) const { RaiseRuntime(err::NotSupported, TypeName()); }

Variant Variant::Array(std::vector<Variant> items) {
  return Variant(std::make_shared<std::vector<Variant>>(std::move(items)));
}

VarType Variant::type() const {
  // Indexed by the variant's alternative index, so this order must stay the order of v_'s
  // alternatives, Empty first and Array last.
  static constexpr VarType kinds[] = {VarType::Empty,    VarType::Null,   VarType::Integer,
                                      VarType::Long,     VarType::Single, VarType::Double,
                                      VarType::Currency, VarType::Date,   VarType::String,
                                      VarType::Boolean,  VarType::Object, VarType::Array};
  return kinds[v_.index()];
}

std::string Variant::TypeName() const {
  return std::visit(
      Overloaded{[](std::monostate) -> std::string { return "Empty"; },
                 [](NullTag) -> std::string { return "Null"; },
                 [](int16_t) -> std::string { return "Integer"; },
                 [](int32_t) -> std::string { return "Long"; },
                 [](float) -> std::string { return "Single"; },
                 [](double) -> std::string { return "Double"; },
                 [](CurrencyValue) -> std::string { return "Currency"; },
                 [](DateValue) -> std::string { return "Date"; },
                 [](const std::string&) -> std::string { return "String"; },
                 [](bool) -> std::string { return "Boolean"; },
                 [](const ObjectRef& o) -> std::string { return o ? o->TypeName() : "Nothing"; },
                 [](const ArrayRef&) -> std::string { return "Variant()"; }},
      v_);
}

// Boolean counts as numeric, while Date and String do not, so Val parses the text of those two.
bool Variant::isNumeric() const {
  switch (type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Boolean:
      return true;
    default:
      return false;
  }
}

// Zero answers "0" at once; other values are printed with 7 significant digits for Single and 15
// for Double.
std::string NumberText(double value, bool single) {
  if (value == 0) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, single ? "%.7G" : "%.15G", value);
  std::string s = buf;
  // "1.5E+20" stays; "1E+020" style padding does not occur with %G. Trim zeros of the
  // mantissa that %G keeps in exponent form.
  size_t e = s.find('E');
  if (e != std::string::npos) {
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    if (mant.find('.') != std::string::npos) {
      while (mant.back() == '0') mant.pop_back();
      if (mant.back() == '.') mant.pop_back();
    }
    char sign = exp[0];
    std::string digits = exp.substr(1);
    while (digits.size() > 2 && digits[0] == '0') digits.erase(0, 1);
    s = mant + "E" + sign + digits;
  }
  return s;
}

// After trimming, only digits, signs, dots and e/E may appear, so "1,5", hex, "inf" and "nan" give
// nothing, and strtod must then use every character: " 12e3 " gives 12000.
std::optional<double> ParseNumber(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
          c == 'e' || c == 'E'))
      return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end != t.c_str() + t.size()) return std::nullopt;
  return v;
}

// Takes the longest leading number: blanks are skipped, then an optional sign, digits, and one dot
// with digits; the exponent is not read. For "  -12.5kg", begin is at '-' and end at 'k', so
// "-12.5" gives -12.5.
double Val(const Variant& value) {
  if (value.isEmpty() || value.isNull()) return 0;
  if (value.isNumeric()) return value.toDouble();
  const std::string text = value.toText();
  size_t end = text.find_first_not_of(' ');
  if (end == std::string::npos) return 0;
  const size_t begin = end;
  if (text[end] == '+' || text[end] == '-') ++end;
  end = text.find_first_not_of("0123456789", end);
  // Only the first dot is taken, so "1.2.3" gives 1.2; text with no number, such as "abc" or a
  // lone "-", leaves ParseNumber nothing to parse, and the result is 0.
  if (end != std::string::npos && text[end] == '.') end = text.find_first_not_of("0123456789", end + 1);
  return ParseNumber(text.substr(begin, end == std::string::npos ? end : end - begin)).value_or(0);
}

// Empty gives the empty text while Null raises; a date is shown in the current locale's form, an
// object by its default value, and an array raises TypeMismatch.
std::string Variant::toText() const {
  return std::visit(
      Overloaded{[](std::monostate) -> std::string { return {}; },
                 [](NullTag) -> std::string { RaiseRuntime(err::InvalidUseOfNull); },
                 [](int16_t v) { return std::to_string(v); },
                 [](int32_t v) { return std::to_string(v); },
                 [](float v) { return NumberText(v, true); },
                 [](double v) { return NumberText(v); },
                 [](CurrencyValue c) { return NumberText(static_cast<double>(c.tenThousandths) / 10000.0); },
                 [](DateValue d) { return Locale::Current().DateText(d.serial); },
                 [](const std::string& s) { return s; },
                 [](bool b) -> std::string { return b ? "True" : "False"; },
                 [](const ObjectRef& o) -> std::string {
                   if (!o) RaiseRuntime(err::ObjectRequired);
                   return o->DefaultValue().toText();
                 },
                 [](const ArrayRef&) -> std::string { RaiseRuntime(err::TypeMismatch); }},
      v_);
}

// True converts to -1, and a Date to its serial number.
double Variant::toDouble() const {
  return std::visit(
      Overloaded{[](std::monostate) { return 0.0; },
                 [](NullTag) -> double { RaiseRuntime(err::InvalidUseOfNull); },
                 [](int16_t v) { return static_cast<double>(v); },
                 [](int32_t v) { return static_cast<double>(v); },
                 [](float v) { return static_cast<double>(v); },
                 [](double v) { return v; },
                 [](CurrencyValue c) { return static_cast<double>(c.tenThousandths) / 10000.0; },
                 [](DateValue d) { return d.serial; },
                 [](const std::string& s) -> double {
                   // The text is read as a number first, then as True or False in any case with
                   // surrounding spaces: " true " gives -1; anything else raises TypeMismatch.
                   if (auto n = ParseNumber(s)) return *n;
                   if (EqualsNoCase(Trim(s), "True")) return -1.0;
                   if (EqualsNoCase(Trim(s), "False")) return 0.0;
                   RaiseRuntime(err::TypeMismatch);
                 },
                 [](bool b) { return b ? -1.0 : 0.0; },
                 [](const ObjectRef& o) -> double {
                   if (!o) RaiseRuntime(err::ObjectRequired);
                   return o->DefaultValue().toDouble();
                 },
                 [](const ArrayRef&) -> double { RaiseRuntime(err::TypeMismatch); }},
      v_);
}

int32_t Variant::toLong() const {
  if (auto p = std::get_if<int32_t>(&v_)) return *p;
  if (auto p = std::get_if<int16_t>(&v_)) return *p;
  if (auto p = std::get_if<CurrencyValue>(&v_)) {
    // Exact for currency: round the ten-thousandths to even units.
    return num::Whole<int32_t>(static_cast<double>(p->tenThousandths) / 10000.0);
  }
  return num::Whole<int32_t>(toDouble());
}

int16_t Variant::toInteger() const {
  if (auto p = std::get_if<int16_t>(&v_)) return *p;
  return num::Whole<int16_t>(toDouble());
}

float Variant::toSingle() const {
  double d = toDouble();
  // Finite values beyond float's largest magnitude raise Overflow; infinities and NaN reach the
  // cast unchecked.
  if (std::isfinite(d) && std::fabs(d) > 3.402823466e38) RaiseRuntime(err::Overflow);
  return static_cast<float>(d);
}

int64_t Variant::toCurrency() const {
  if (auto p = std::get_if<CurrencyValue>(&v_)) return p->tenThousandths;
  // Scaled before rounding: 1.23456 becomes 12345.6 ten-thousandths, then num::Whole.
  return num::Whole<int64_t>(toDouble() * 10000.0);
}

double Variant::toDate() const {
  if (auto p = std::get_if<DateValue>(&v_)) return p->serial;
  // Text is tried as a date before it is tried as a plain number.
  if (auto p = std::get_if<std::string>(&v_)) {
    if (auto d = ParseDate(*p)) return *d;
    if (auto n = ParseNumber(*p)) return *n;
    RaiseRuntime(err::TypeMismatch);
  }
  if (isEmpty()) return 0;
  return toDouble();
}

bool Variant::toBool() const {
  if (auto p = std::get_if<bool>(&v_)) return *p;
  if (auto p = std::get_if<std::string>(&v_)) {
    std::string t = Trim(*p);
    if (EqualsNoCase(t, "True")) return true;
    if (EqualsNoCase(t, "False")) return false;
    if (auto n = ParseNumber(t)) return *n != 0;
    RaiseRuntime(err::TypeMismatch);
  }
  return toDouble() != 0;
}

Variant::ObjectRef Variant::object() const {
  if (auto p = std::get_if<ObjectRef>(&v_)) return *p;
  RaiseRuntime(err::ObjectRequired);
}

const std::vector<Variant>& Variant::items() const {
  if (auto p = std::get_if<ArrayRef>(&v_)) return **p;
  RaiseRuntime(err::TypeMismatch);
}

// A value that is not an array raises TypeMismatch through items, and an index past the end raises
// SubscriptOutOfRange.
const Variant& Variant::at(size_t i) const {
  const auto& list = items();
  if (i >= list.size()) RaiseRuntime(err::SubscriptOutOfRange);
  return list[i];
}

bool Variant::operator==(const Variant& other) const {
  // Values of different kinds are never equal, so Integer 1 and Long 1 differ.
  if (v_.index() != other.v_.index()) return false;
  if (auto a = std::get_if<ArrayRef>(&v_)) {
    const auto& b = std::get<ArrayRef>(other.v_);
    // Arrays are equal when they share one vector or match element by element, each pair compared
    // by this operator.
    return *a == b || **a == *b;
  }
  return v_ == other.v_;
}

}  // namespace tw
