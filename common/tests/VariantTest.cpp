// Variant subtypes, type names and conversions.
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Variant.h"

namespace tw {
namespace {

// An Object whose default value is the Variant it carries. Whole-number conversion of a Variant
// holding it goes through DefaultValue, as the "41" case below shows, and its TypeName is what the
// Variant reports.
class Carrier : public Object {
 public:
  explicit Carrier(Variant v) : v_(std::move(v)) {}
  std::string TypeName() const override { return "ObjVal"; }
  Variant DefaultValue() const override { return v_; }

 private:
  Variant v_;
};

// Nothing and a carried object both have type Object but report different names. An array of
// Variants is named "Variant()".
TEST(Variant, TypeNames) {
  struct Case {
    Variant value;
    const char* name;
    VarType type;
  } cases[] = {
      {Variant(), "Empty", VarType::Empty},
      {Variant::Null(), "Null", VarType::Null},
      {Variant(int16_t{3}), "Integer", VarType::Integer},
      {Variant(3), "Long", VarType::Long},
      {Variant(1.5f), "Single", VarType::Single},
      {Variant(1.5), "Double", VarType::Double},
      {Variant::Currency(15000), "Currency", VarType::Currency},
      {Variant::Date(45356), "Date", VarType::Date},
      {Variant("x"), "String", VarType::String},
      {Variant(true), "Boolean", VarType::Boolean},
      {Variant::Nothing(), "Nothing", VarType::Object},
      {Variant(std::make_shared<Carrier>(Variant(5))), "ObjVal", VarType::Object},
      {Variant::Array({Variant(1)}), "Variant()", VarType::Array},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.value.TypeName(), c.name);
    EXPECT_EQ(c.value.type(), c.type);
  }
}

TEST(Variant, WholeNumberConversionsRoundToEvenAndCheckRange) {
  // Conversions round halves to even in both directions, so 2.5 gives 2 and -2.5 gives -2. Text is
  // read as a number, True gives -1 and Empty gives 0.
  EXPECT_EQ(Variant(2.5).toLong(), 2);
  EXPECT_EQ(Variant(3.5).toLong(), 4);
  EXPECT_EQ(Variant(-2.5).toLong(), -2);
  EXPECT_EQ(Variant(" 12 ").toLong(), 12);
  EXPECT_EQ(Variant("7.5").toInteger(), 8);
  EXPECT_EQ(Variant(true).toLong(), -1);
  EXPECT_EQ(Variant().toLong(), 0);
  EXPECT_EQ(Variant::Currency(25000).toLong(), 2);  // 2.5 rounds to even
  EXPECT_EQ(Variant(std::make_shared<Carrier>(Variant("41"))).toLong(), 41);

  // sixteen selects toInteger, the 16-bit conversion, so 40000 overflows there, while 3e10
  // overflows toLong. Text that is not a number, even empty text, is a type mismatch. Null and
  // Nothing each raise their own error number.
  struct Bad {
    Variant value;
    bool sixteen;
    int32_t number;
  } bad[] = {
      {Variant(40000), true, err::Overflow},       {Variant(3e10), false, err::Overflow},
      {Variant("abc"), false, err::TypeMismatch},  {Variant(""), false, err::TypeMismatch},
      {Variant::Null(), false, err::InvalidUseOfNull}, {Variant::Array({}), false, err::TypeMismatch},
      {Variant::Nothing(), false, err::ObjectRequired},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.value.TypeName());
    try {
      // The conditional is evaluated only for whether it throws; its value is discarded.
      b.sixteen ? b.value.toInteger() : b.value.toLong();
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), b.number);
    }
  }
}

TEST(Variant, TextForms) {
  EXPECT_EQ(Variant(42).toText(), "42");
  EXPECT_EQ(Variant(1.5).toText(), "1.5");
  // 0.1 + 0.2 is not exactly 0.3 as a double, yet the text shows "0.3". Large values take exponent
  // form, as in "1E+20".
  EXPECT_EQ(Variant(0.1 + 0.2).toText(), "0.3");
  EXPECT_EQ(Variant(1e20).toText(), "1E+20");
  EXPECT_EQ(Variant(-0.25f).toText(), "-0.25");
  // 123450 ten-thousandths shows as 12.345, with the trailing zero dropped.
  EXPECT_EQ(Variant::Currency(123450).toText(), "12.345");
  EXPECT_EQ(Variant(false).toText(), "False");
  EXPECT_EQ(Variant().toText(), "");
  // Dates are month/day/year without leading zeros, and times use a 12-hour clock with AM/PM. A
  // value with no day part shows the time alone.
  EXPECT_EQ(Variant::Date(DateSerial(2024, 3, 5)).toText(), "3/5/2024");
  EXPECT_EQ(Variant::Date(DateSerial(2024, 3, 5) + TimeSerial(14, 30, 0)).toText(),
            "3/5/2024 2:30:00 PM");
  EXPECT_EQ(Variant::Date(TimeSerial(9, 5, 7)).toText(), "9:05:07 AM");
  // Null has no text and throws, while Empty gives "".
  EXPECT_THROW(Variant::Null().toText(), Error);
}

TEST(Variant, DatesFromTextsAndNumbers) {
  // Both the year-month-day form and month/day/year with an hour and minute are accepted. A number
  // is taken as the date serial itself.
  EXPECT_EQ(Variant("2024-03-05").toDate(), DateSerial(2024, 3, 5));
  EXPECT_EQ(Variant("3/5/2024 2:30 PM").toDate(), DateSerial(2024, 3, 5) + TimeSerial(14, 30, 0));
  EXPECT_EQ(Variant(45356).toDate(), 45356);
  EXPECT_THROW(Variant("not a date").toDate(), Error);
}

TEST(Variant, BooleansAndEquality) {
  // "true" and -1 are true and "0" is false; other text throws.
  EXPECT_TRUE(Variant("true").toBool());
  EXPECT_FALSE(Variant("0").toBool());
  EXPECT_TRUE(Variant(-1).toBool());
  EXPECT_THROW(Variant("maybe").toBool(), Error);
  EXPECT_EQ(Variant(1), Variant(1));
  EXPECT_FALSE(Variant(1) == Variant(int16_t{1}));  // subtype matters
  // Arrays compare equal element by element.
  EXPECT_EQ(Variant::Array({Variant("a"), Variant(2)}), Variant::Array({Variant("a"), Variant(2)}));
  Variant list = Variant::Array({Variant(1)});
  EXPECT_EQ(list.at(0), Variant(1));
  // Index 1 is past the one-element array and throws Error.
  EXPECT_THROW(list.at(1), Error);
}

TEST(Variant, ValReadsTheLeadingNumber) {
  // Val reads the leading number and gives 0 when the text starts with anything else; Null gives 0
  // rather than throwing.
  EXPECT_EQ(Val(Variant("12abc")), 12);
  EXPECT_EQ(Val(Variant(" -3.5 x")), -3.5);
  EXPECT_EQ(Val(Variant("x12")), 0);
  EXPECT_EQ(Val(Variant::Null()), 0);
  EXPECT_EQ(Val(Variant(int16_t{7})), 7);
}

}  // namespace
}  // namespace tw
