// Variant: the one value type that crosses the libraries' interfaces, with the
// subtypes, type names and conversions that the system's code relies on.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tw {

class Variant;

/// The subtype of a Variant; the numbers are the usual VarType codes.
enum class VarType : int16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,
  Long = 3,
  Single = 4,
  Double = 5,
  Currency = 6,
  Date = 7,
  String = 8,
  Object = 9,
  Boolean = 11,
  Array = 8192,
};

/// Base of every object a Variant can refer to (recordsets, connections, value
/// carriers, controls). Members are reached by name, as late-bound callers expect.
class Object {
 public:
  virtual ~Object() = default;
  /// The class name that TypeName reports ("Recordset", "ObjVal", "TextBox", ...).
  virtual std::string TypeName() const = 0;
  /// The default member's value; raises 438 when the object has none.
  virtual Variant DefaultValue() const;
  /// A property read by name; raises 438 when there is no such property.
  virtual Variant Property(std::string_view name) const;
};

/// A tagged value: Empty, Null, Integer (16 bits), Long (32 bits), Single, Double,
/// Currency (64-bit ten-thousandths), Date (a day serial), String, Boolean, an object
/// reference (possibly Nothing) or an array of Variants.
class Variant {
 public:
  struct NullTag {
    bool operator==(const NullTag&) const = default;
  };
  struct CurrencyValue {
    int64_t tenThousandths;
    bool operator==(const CurrencyValue&) const = default;
  };
  struct DateValue {
    double serial;
    bool operator==(const DateValue&) const = default;
  };
  using ObjectRef = std::shared_ptr<Object>;
  using ArrayRef = std::shared_ptr<std::vector<Variant>>;

  Variant() = default;
  Variant(int16_t v) : v_(v) {}
  Variant(int32_t v) : v_(v) {}
  Variant(float v) : v_(v) {}
  Variant(double v) : v_(v) {}
  Variant(bool v) : v_(v) {}
  Variant(std::string v) : v_(std::move(v)) {}
  Variant(std::string_view v) : v_(std::string(v)) {}
  Variant(const char* v) : v_(std::string(v)) {}
  Variant(ObjectRef object) : v_(std::move(object)) {}
  template <class T>
    requires std::is_base_of_v<Object, T>
  Variant(std::shared_ptr<T> object) : v_(ObjectRef(std::move(object))) {}

  static Variant Null() { return Variant(NullTag{}); }
  static Variant Nothing() { return Variant(ObjectRef()); }
  static Variant Date(double serial) { return Variant(DateValue{serial}); }
  static Variant Currency(int64_t tenThousandths) { return Variant(CurrencyValue{tenThousandths}); }
  static Variant Array(std::vector<Variant> items);

  VarType type() const;
  /// The subtype's name: "Empty", "Null", "Integer", "Long", "Single", "Double", "Currency",
  /// "Date", "String", "Boolean", "Nothing", the object's class name, or "Variant()".
  std::string TypeName() const;

  bool isEmpty() const { return v_.index() == 0; }
  bool isNull() const { return std::holds_alternative<NullTag>(v_); }
  bool isObject() const { return std::holds_alternative<ObjectRef>(v_); }
  /// An object reference that refers to no object.
  bool isNothing() const { return isObject() && !std::get<ObjectRef>(v_); }
  bool isArray() const { return std::holds_alternative<ArrayRef>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isDate() const { return std::holds_alternative<DateValue>(v_); }
  /// A number subtype (Integer, Long, Single, Double, Currency) or Boolean.
  bool isNumeric() const;

  /// Text form of the value; Empty is "", Null raises 94, arrays raise 13. Numbers take
  /// their ordinary form, dates the locale's, Booleans "True" and "False".
  std::string toText() const;
  /// Signed 32-bit integer; fractions round to even, texts holding a number are read,
  /// raises 6 when it does not fit, 13 when it is no number, 94 for Null.
  int32_t toLong() const;
  /// Signed 16-bit integer, as toLong.
  int16_t toInteger() const;
  double toDouble() const;
  float toSingle() const;
  /// Ten-thousandths, rounded to even.
  int64_t toCurrency() const;
  /// Day serial; texts are read as dates (or as numbers).
  double toDate() const;
  /// True for a non-zero number or the text "True"; raises 13 for other texts.
  bool toBool() const;

  /// The referred object (nullptr for Nothing); raises 424 when the value is no object.
  ObjectRef object() const;
  /// The referred object as T, or nullptr when it is not one.
  template <class T>
  std::shared_ptr<T> as() const {
    if (auto p = std::get_if<ObjectRef>(&v_)) return std::dynamic_pointer_cast<T>(*p);
    return nullptr;
  }
  /// The elements of an array; raises 13 when the value is no array.
  const std::vector<Variant>& items() const;
  /// Element i of an array; raises 9 when the array has no such element.
  const Variant& at(size_t i) const;
  size_t size() const { return isArray() ? items().size() : 0; }

  /// Makes the value the String `text`, reusing the room of a String held already: a
  /// reader that fills one Variant row after row then allocates nothing.
  void assignText(std::string_view text) {
    if (auto* held = std::get_if<std::string>(&v_)) held->assign(text);
    else v_.emplace<std::string>(text);
  }

  /// The stored string without conversion (the value must be a String).
  const std::string& str() const { return std::get<std::string>(v_); }

  /// Same subtype and same value (arrays element by element, objects by identity).
  bool operator==(const Variant& other) const;

 private:
  explicit Variant(NullTag t) : v_(t) {}
  explicit Variant(CurrencyValue c) : v_(c) {}
  explicit Variant(DateValue d) : v_(d) {}
  explicit Variant(ArrayRef a) : v_(std::move(a)) {}

  std::variant<std::monostate, NullTag, int16_t, int32_t, float, double, CurrencyValue, DateValue,
               std::string, bool, ObjectRef, ArrayRef>
      v_;
};

/// The text form of a number as the platform writes it: up to 15 significant digits
/// (7 for a Single), no trailing zeros, exponent form for very large or small values.
std::string NumberText(double value, bool single = false);
/// The leading numeric part of a value's text form ("12abc" reads 12, " -3.5 x" reads -3.5);
/// Empty, Null and texts that do not begin with a number read 0.
double Val(const Variant& value);
/// Reads a whole text as a number (blanks around it allowed); nullopt when it is none.
std::optional<double> ParseNumber(std::string_view text);

}  // namespace tw
