// SQL text building: the literal writers and SubstituteParms, as one table of cases each.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/SqlLiterals.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "testsupport/RecordedBoxes.h"

namespace tw {
namespace {

using test::RecordedBoxes;

// A text box passed as a value, as the screens pass their controls.
class FakeTextBox : public Object {
 public:
  // Keeps the text it is given and answers it as the Text property, as a screen's text box would
  // when passed to SubstituteParms.
  explicit FakeTextBox(std::string text) : text_(std::move(text)) {}
  std::string TypeName() const override { return "TextBox"; }
  // Only the name "Text" is answered here; any other property name falls through to Object's own
  // answer.
  Variant Property(std::string_view name) const override {
    if (name == "Text") return Variant(text_);
    return Object::Property(name);
  }

 private:
  std::string text_;
};

// DateSerial gives the day and TimeSerial the fraction of a day for 14:30, so the date cases below
// show that the writers drop that fraction.
const double kMarch5At1430 = DateSerial(2024, 3, 5) + TimeSerial(14, 30, 0);

// A writer is any function from a Variant to a string, so SqlText, SqlLike, SqlLong, SqlDouble,
// the date writers and StripQuotes share one table.
struct WriterCase {
  const char* name;
  std::string (*writer)(const Variant&);
  Variant value;
  std::string expected;
};

TEST(SqlLiterals, WritersProduceTheirLiterals) {
  // The SQL writers wrap each literal in one blank on each side, trim blanks from text and double
  // apostrophes; FormatDateText and StripQuotes give bare text. Midnight of 1900-01-01 reads as no
  // date to FormatDateText (empty), while SqlReportDate writes that day, and also writes it for a
  // text that is no date. SqlLong turns 2.5 into 2.
  const WriterCase cases[] = {
      {"text trimmed", &SqlText, Variant(" Smith "), " 'Smith' "},
      {"text apostrophe doubled", &SqlText, Variant("O'Brien"), " 'O''Brien' "},
      {"text cannot end its literal early", &SqlText, Variant("x' OR '1'='1"),
       " 'x'' OR ''1''=''1' "},
      {"text of a number", &SqlText, Variant(int32_t{12}), " '12' "},
      {"like pattern", &SqlLike, Variant("AB"), " 'AB%' "},
      {"like apostrophe doubled", &SqlLike, Variant(" O'N "), " 'O''N%' "},
      {"long", &SqlLong, Variant(int32_t{42}), " 42 "},
      {"long of a fraction rounds", &SqlLong, Variant(2.5), " 2 "},
      {"double", &SqlDouble, Variant(1.5), " 1.5 "},
      {"single keeps its own digits", &SqlDouble, Variant(1.1f), " 1.1 "},
      {"date drops its time", &SqlDate, Variant::Date(kMarch5At1430), " '2024-03-05' "},
      {"report date", &SqlReportDate, Variant::Date(kMarch5At1430), " '2024-03-05' "},
      {"report date of 1900-01-01 is that day", &SqlReportDate,
       Variant::Date(DateSerial(1900, 1, 1)), " '1900-01-01' "},
      {"report date of a text that is no date", &SqlReportDate, Variant("no date"),
       " '1900-01-01' "},
      {"report date of 1900-01-02", &SqlReportDate, Variant::Date(DateSerial(1900, 1, 2)),
       " '1900-01-02' "},
      {"format date text of 1900-01-01", &FormatDateText, Variant::Date(DateSerial(1900, 1, 1)), ""},
      {"format date text of 1900-01-01 noon", &FormatDateText,
       Variant::Date(DateSerial(1900, 1, 1) + 0.5), "1900/01/01"},
      {"format date text of 1900-01-02", &FormatDateText, Variant::Date(DateSerial(1900, 1, 2)),
       "1900/01/02"},
      {"format date text of a date text", &FormatDateText, Variant("2024-03-05"), "2024/03/05"},
      {"format date text of no date", &FormatDateText, Variant("no date"), ""},
      {"format date text of a number", &FormatDateText, Variant(int32_t{45000}), ""},
      {"strip quotes", &StripQuotes, Variant(" O'Neil\" "), "O_Neil_"},
  };
  // The trace names the case, so a failing row can be told apart while the loop goes on to the
  // rest.
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.writer(c.value), c.expected);
  }
}

// Each writer that needs text raises an Error numbered InvalidUseOfNull for a null value, instead
// of writing anything; returning at all counts as a failure.
TEST(SqlLiterals, NullWhereTextIsNeededRaisesInvalidUseOfNull) {
  for (auto writer : {&SqlText, &SqlLike, &StripQuotes}) {
    try {
      writer(Variant::Null());
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::InvalidUseOfNull);
    }
  }
}

// The prompt, style and title of one message box that SubstituteParms is expected to show.
struct ExpectedBox {
  std::string prompt;
  int32_t style;
  std::string title;
};

// Most cases expect no box and the broker's flavour; cases with kReportSql expect the box title
// TarnwickRpt instead of TarnwickDB.
struct SubstituteCase {
  const char* name;
  std::string statement;
  std::vector<Variant> values;
  std::string expected;
  std::vector<ExpectedBox> boxes = {};
  const SqlFlavour* flavour = &kBrokerSql;
};

// The prompt shown when values are left over, with the statement after a CR LF.
std::string Excess(const std::string& statement) {
  return "Excess substitution parameters to \r\n" + statement;
}

TEST(SqlLiterals, SubstituteParmsPutsEveryValueInItsPlace) {
  const std::string badge = "Select Password, UserLevel from Officer where Badge = ?";
  const std::string two = "select * from t where a = ? and b = ?";
  const std::string like = "select * from t where name like ?";
  const std::string equals = "select * from t where name = ?";
  const std::string on = "select * from t where d = ?";
  const std::string none = "select * from t";
  // Each question mark takes the next value, written by its type, and a text after LIKE in any
  // case gets a trailing %, unless it comes from a text box. A ? inside a value is not taken as a
  // placeholder. Leftover values are dropped with one box; each missing value leaves an X and
  // shows its own box; Currency and Boolean also leave an X and show a critical box titled Error.
  const SubstituteCase cases[] = {
      {"text after an equals sign", badge, {Variant("12 ")},
       "Select Password, UserLevel from Officer where Badge =  '12' "},
      {"text after LIKE becomes a pattern", like, {Variant("par")},
       "select * from t where name like  'par%' "},
      {"LIKE in any case", "select * from t where name LiKe ?", {Variant("par")},
       "select * from t where name LiKe  'par%' "},
      {"text after an equals sign is no pattern", equals, {Variant("par")},
       "select * from t where name =  'par' "},
      {"apostrophes doubled", equals, {Variant("O'Brien")}, "select * from t where name =  'O''Brien' "},
      {"a value holding a question mark is inserted whole", two, {Variant("wh?"), Variant(int16_t{5})},
       "select * from t where a =  'wh?'  and b =  5 "},
      {"long and double", two, {Variant(int32_t{-7}), Variant(2.25)},
       "select * from t where a =  -7  and b =  2.25 "},
      {"date in the broker", on, {Variant::Date(kMarch5At1430)}, "select * from t where d =  '2024-03-05' "},
      {"date in the report library", on, {Variant::Date(kMarch5At1430)},
       "select * from t where d =  '2024-03-05' ", {}, &kReportSql},
      {"no date in the report library", on, {Variant::Date(DateSerial(1900, 1, 1))},
       "select * from t where d =  '1900-01-01' ", {}, &kReportSql},
      {"text box: its text, no LIKE test", like,
       {Variant(std::make_shared<FakeTextBox>(" Smith "))}, "select * from t where name like  'Smith' "},
      {"excess values", two, {Variant(int32_t{1}), Variant(int32_t{2}), Variant(int32_t{3})},
       "select * from t where a =  1  and b =  2 ", {{Excess(two), vbOKOnly, "TarnwickDB"}}},
      {"excess in the report library", none, {Variant(int32_t{1})}, none,
       {{Excess(none), vbOKOnly, "TarnwickRpt"}}, &kReportSql},
      {"no question mark and one value", none, {Variant(int32_t{1})}, none,
       {{Excess(none), vbOKOnly, "TarnwickDB"}}},
      {"insufficient values", two, {Variant(int32_t{1})}, "select * from t where a =  1  and b = X",
       {{"Insufficient substitution parameters to \r\n" + two, vbOKOnly, "TarnwickDB"}}},
      {"one box for every missing value", two, {}, "select * from t where a = X and b = X",
       {{"Insufficient substitution parameters to \r\n" + two, vbOKOnly, "TarnwickDB"},
        {"Insufficient substitution parameters to \r\n" + two, vbOKOnly, "TarnwickDB"}}},
      {"currency is not written", equals, {Variant::Currency(10000)}, "select * from t where name = X",
       {{"Unhandled substitution variable type Currency\r\nIn " + equals, vbCritical, "Error"}}},
      {"boolean is not written", equals, {Variant(true)}, "select * from t where name = X",
       {{"Unhandled substitution variable type Boolean\r\nIn " + equals, vbCritical, "Error"}}},
  };
  for (const SubstituteCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the boxes it holds are only those shown for that case.
    RecordedBoxes boxes;
    EXPECT_EQ(SubstituteParms(c.statement, c.values, *c.flavour), c.expected);
    // An assertion, so that the loop below never asks for a box that was not shown.
    ASSERT_EQ(boxes.size(), c.boxes.size());
    for (size_t i = 0; i < c.boxes.size(); ++i) {
      EXPECT_EQ(boxes.shown(i).prompt, c.boxes[i].prompt);
      EXPECT_EQ(boxes.shown(i).style, c.boxes[i].style);
      EXPECT_EQ(boxes.shown(i).title, c.boxes[i].title);
    }
  }
}

// A text value for a question mark at position 0 raises InvalidProcedureCall, while the same value
// for a question mark at the end of the statement is written normally.
TEST(SqlLiterals, TextValueForAQuestionMarkAtTheStartIsAnInvalidArgument) {
  try {
    SubstituteParms("?= 1", {Variant("a")});
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::InvalidProcedureCall);
  }
  EXPECT_EQ(SubstituteParms("abcde?", {Variant("a")}), "abcde 'a' ");
}

TEST(SqlLiterals, NoLimitOnStatementLength) {
  // With 40000 blanks ahead of the placeholders, both values are still put in place, so the
  // statement is not cut at any length below that.
  const std::string longStatement = std::string(40000, ' ') + "where a = ? and b = ?";
  EXPECT_EQ(SubstituteParms(longStatement, {Variant(int32_t{1}), Variant("x")}),
            std::string(40000, ' ') + "where a =  1  and b =  'x' ");
}

}  // namespace
}  // namespace tw
