// The report interface's shared parts: parameters, the text and date helpers, the registry.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Error.h"
#include "reports/engine/IReport.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/engine/RptEngine.h"
#include "testsupport/RecordedBoxes.h"

namespace tw::rpt {
namespace {

// Names match without regard to case, and positions count from 1: "fromdate" finds FROMDATE and
// position 2 finds STATUS. A parameter added without possible values has an empty list.
TEST(ReportParametersTest, LookupsByNameAndPosition) {
  test::RecordedBoxes boxes;
  clsParameters parms;
  parms.AddParm("FROMDATE", "From", 7, 10, 0, Variant::Date(DateSerial(2024, 1, 1)), true);
  parms.AddParm("STATUS", "Status", 8, 2, 0, Variant("O"), false, Variant("O:Open;C:Closed"));
  ASSERT_EQ(parms.Count(), 2);
  EXPECT_EQ(parms.Parm(Variant("fromdate"))->Prompt, "From");
  EXPECT_EQ(parms.Parm(Variant("fromdate"))->PossibleValues, "");
  EXPECT_EQ(parms.Parm(Variant(int16_t{2}))->PossibleValues, "O:Open;C:Closed");
  EXPECT_EQ(parms.Parm(Variant("NOPE")), nullptr);
  // A name that matches nothing returns null without a box, while each position outside 1 to Count
  // returns null and shows one box, so 0 and 3 show two.
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(parms.Parm(Variant(int16_t{0})), nullptr);
  EXPECT_EQ(parms.Parm(Variant(int16_t{3})), nullptr);
  EXPECT_EQ(boxes.size(), 2u);
  // A second name that differs only in case raises and leaves the count at 2.
  EXPECT_THROW(parms.AddParm("FromDate", "Again", 7, 10, 0, Variant(), false), Error);
  EXPECT_EQ(parms.Count(), 2);
}

TEST(ReportHelpersTest, JoinAndCompactLines) {
  // Empty and null values before the first text add nothing, while an empty value between two
  // texts stays as a blank line.
  EXPECT_EQ(JoinLines({Variant(""), Variant("word"), Variant(""), Variant("second")}), "word\r\n\r\nsecond");
  EXPECT_EQ(JoinLines({Variant::Null(), Variant("a")}), "a");
  // Two or more blanks become one line break and a single blank stays; blanks around an existing
  // break are dropped.
  const std::pair<std::string, std::string> compact[] = {
      {"a b  c", "a b\r\nc"},
      {"a   b", "a\r\nb"},
      {"a    b", "a\r\nb"},
      {"x \r\n y", "x\r\ny"},
      {"  lead", "\r\nlead"},
  };
  for (const auto& [text, expected] : compact) EXPECT_EQ(CompactLines(text), expected) << text;
}

TEST(ReportHelpersTest, DatesForDisplayAndForSql) {
  struct DateCase {
    const char* name;
    Variant value;
    std::string shortDate;
    std::string sql;
  };
  // 1900-01-01, no value and a text that is no date all print empty but give 1900-01-01 in SQL; a
  // time of day is dropped, and the short form has no leading zeros.
  const DateCase cases[] = {
      {"1900-01-01", Variant::Date(DateSerial(1900, 1, 1)), "", " '1900-01-01' "},
      {"empty", Variant(), "", " '1900-01-01' "},
      {"a text that is no date", Variant("no date"), "", " '1900-01-01' "},
      {"1900-01-02", Variant::Date(DateSerial(1900, 1, 2)), "1/2/1900", " '1900-01-02' "},
      {"a day with a time", Variant::Date(DateSerial(2024, 3, 5) + 0.6), "3/5/2024", " '2024-03-05' "},
      {"a date text", Variant("2024-03-05"), "3/5/2024", " '2024-03-05' "},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormatShortDate(c.value), c.shortDate);
    EXPECT_EQ(SqlShortDate(c.value), c.sql);
  }
  // Each ? takes the SQL form of the next value in turn, and a number is padded with a blank on
  // each side, like a date.
  EXPECT_EQ(SubstituteParms("d >= ? and n = ?", {Variant::Date(DateSerial(2024, 3, 5)), Variant(int32_t{4})}),
            "d >=  '2024-03-05'  and n =  4 ");
}

TEST(ReportHelpersTest, TheReportLibraryCaptionsItsSubstitutionBoxes) {
  test::RecordedBoxes boxes;
  // A ? with no value left becomes X and shows one box captioned with the library's name.
  EXPECT_EQ(SubstituteParms("a = ?", {}), "a = X");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).title, "TarnwickRpt");
}

TEST(ReportHelpersTest, VernacularNeedsABroker) {
  ReportBroker().reset();
  try {
    GetVernacular(3);
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 91);
  }
}

class NoReport : public IReport {
 public:
  void Init(std::shared_ptr<Broker>) override {}
  void Setup(const Variant&, const Variant&, const Variant&, const Variant&, const Variant&) override {}
  void PageSetup(float, float, float, float, float, float, float) override {}
  std::vector<std::string> ParmNames() override { return {}; }
  void Begin(bool, const std::vector<Variant>&) override {}
  std::string Title() override { return "none"; }
  std::shared_ptr<clsParameters> GetParms() override { return nullptr; }
};

TEST(ReportRegistryTest, ClassesAreCreatedByName) {
  RegisterReport("rptNothing", [] { return std::make_unique<NoReport>(); });
  // Lookup ignores case, and each CreateReport call builds an object from the registered factory;
  // ReportClasses ends with the newest name, spelled as it was registered.
  ASSERT_NE(CreateReport("RPTNOTHING"), nullptr);
  EXPECT_EQ(CreateReport("rptNothing")->Title(), "none");
  EXPECT_EQ(CreateReport("rptOther"), nullptr);
  EXPECT_EQ(ReportClasses().back(), "rptNothing");
}

}  // namespace
}  // namespace tw::rpt
