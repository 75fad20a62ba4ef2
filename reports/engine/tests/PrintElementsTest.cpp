// Print elements on the recording device with fixed metrics (characters 0.1 in wide, lines
// 0.2 in high): positions, alignment, lines of text, escapes, placeholders, styles, values
// from columns, wrapping, and a page break inside a long text that re-enters the client.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "reports/engine/tests/EngineFixture.h"
#include "reports/engine/TextMetrics.h"
#include "testsupport/RecordedBoxes.h"

namespace tw::test {
namespace {

using rpt::RecordingDevice;
using rpt::RptEngine;
using rpt::tPrintElement;

// Tests RptEngine's element printing against a RecordingDevice with fixed metrics and check what
// the device recorded, looking it up by kind ("text", "line", "solid"), for positions, fonts, draw
// modes and returned heights. The fixture hands one shared device to the engine and pins the Clock
// so the %d placeholder renders a known day. The destructor releases the Clock for later tests.
// Table cases clear the device's items and current x between runs, because both carry over from
// one print to the next. ColumnValuesTest runs on each broker backend: it fills rows, reads column
// values inside detail events, and checks a page break raised from within an event handler.
class PrintElementsTest : public ::testing::Test {
 protected:
  // The device is built before the engine because members are constructed in declaration order;
  // the body then attaches the device, so every print in a test goes to it.
  PrintElementsTest() : device(std::make_shared<RecordingDevice>(true, RecordingDevice::FixedMetrics{})) {
    engine.UseDevice(device);
    // Fixing the clock makes the %d placeholder case deterministic; without it the expected text
    // would change from day to day.
    Clock::Set(DateSerial(2024, 3, 5));
  }
  ~PrintElementsTest() override { Clock::Set(std::nullopt); }

  struct Placed {
    std::string text;
    float x;
    float y;
  };
  // Copies only the recorded "text" items, in recording order, so cases compare the drawn strings
  // and their positions and ignore fonts and shapes.
  std::vector<Placed> Placements() const {
    std::vector<Placed> placed;
    for (const auto& item : device->Of("text")) placed.push_back({item.text, item.x, item.y});
    return placed;
  }

  // Counted by the failure test, which expects exactly one entry, and asserted empty by the column
  // tests.
  RecordedBoxes boxes;
  std::shared_ptr<RecordingDevice> device;
  RptEngine engine;
};

// One table row: the elements to print, every expected text placement in drawing order, and the
// height PrintElements should return.
struct PlacementCase {
  const char* name;
  std::vector<tPrintElement> elements;
  std::vector<std::tuple<std::string, float, float>> placed;  // text, x, y
  float height;
};

TEST_F(PrintElementsTest, TextsLandWhereTheirPositionsAndAlignmentsSay) {
  // A y of -1 keeps the previous element's line and a negative x continues after the previous
  // text, as the cases below show.
  auto e = [](float x, float y, const char* v, int32_t align = 0) {
    return RptEngine::MakeElement(x, y, v, align);
  };
  // Every x here comes out 0.5 further right, and each character is 0.1 wide. Right aligned "ABC"
  // at 7.5 starts at 7.5+0.5-0.3 = 7.7. Centred "ABCD" starts at 8.0-0.2 = 7.8. "cd" follows "ab",
  // which starts at 1.5 and is 0.2 wide, so it lands at 1.7. That case returns 0.5+0.2 = 0.7. %p
  // prints 0 because no page is running.
  const PlacementCase cases[] = {
      {"label and value on one line", {e(0, 0, "Name"), e(1.5f, -1, "Smith")},
       {{"Name", 0.5f, 0}, {"Smith", 2.0f, 0}}, 0.2f},
      {"default element starts at y 0 and the current x", {RptEngine::MakeElement()}, {{"", 0, 0}}, 0.2f},
      {"negative x continues after the previous text", {e(1, 0.5f, "ab"), e(-1, -1, "cd")},
       {{"ab", 1.5f, 0.5f}, {"cd", 1.7f, 0.5f}}, 0.7f},
      {"right aligned ends at x", {e(7.5f, 0, "ABC", 1)}, {{"ABC", 7.7f, 0}}, 0.2f},
      {"centred on x", {e(7.5f, 0, "ABCD", 2)}, {{"ABCD", 7.8f, 0}}, 0.2f},
      {"two lines each aligned on its own", {e(2, 0, "A\r\nBBB", 1)}, {{"A", 2.4f, 0}, {"BBB", 2.2f, 0.2f}}, 0.4f},
      {"escapes switch the style inside one line", {e(0, 0, "one \\bTwo \\nThree")},
       {{"one ", 0.5f, 0}, {"Two ", 0.9f, 0}, {"Three", 1.3f, 0}}, 0.2f},
      {"an escape inside a line followed by a break prints as it is", {e(0, 0, "a\\bc\r\nd")},
       {{"a\\bc", 0.5f, 0}, {"d", 0.5f, 0.2f}}, 0.4f},
      {"placeholders", {e(0, 0, "%p/%p %t %d")}, {{"0/0 T 3/5/2024", 0.5f, 0}}, 0.2f},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The negative-x case reads the current x, so it and the item list are reset for each case.
    device->items.clear();
    device->setCurrentX(0);
    // Supplies the text that %t substitutes.
    engine.Title = "T";
    const float height = engine.PrintElements(c.elements);
    const auto placed = Placements();
    ASSERT_EQ(placed.size(), c.placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
      EXPECT_EQ(placed[i].text, std::get<0>(c.placed[i]));
      EXPECT_NEAR(placed[i].x, std::get<1>(c.placed[i]), 1e-5);
      EXPECT_NEAR(placed[i].y, std::get<2>(c.placed[i]), 1e-5);
    }
    EXPECT_NEAR(height, c.height, 1e-5);
  }
  const auto escaped = device->items;
  (void)escaped;
}

TEST_F(PrintElementsTest, StylesFollowTheirPrecedenceAndCarryOver) {
  engine.BaseFontStyle = rpt::psCurrent;
  engine.PrintElements({RptEngine::MakeElement(0, 0, "a", 0, rpt::psBold + rpt::psItalic),
                        RptEngine::MakeElement(1, 0, "b", 0, rpt::psBold),
                        RptEngine::MakeElement(2, 0, "c", 0, rpt::psCurrent),
                        RptEngine::MakeElement(3, 0, "d", 0, rpt::psNormal + rpt::psBold)});
  const auto texts = device->Of("text");
  ASSERT_EQ(texts.size(), 4u);
  // Summed style flags do not combine. Bold plus italic prints italic only, and normal plus bold
  // prints neither. psCurrent on "c" keeps the bold that "b" set.
  EXPECT_TRUE(texts[0].font.italic && !texts[0].font.bold);
  EXPECT_TRUE(texts[1].font.bold && !texts[1].font.italic);
  EXPECT_TRUE(texts[2].font.bold);
  EXPECT_FALSE(texts[3].font.bold || texts[3].font.italic);
}

TEST_F(PrintElementsTest, ShapesDrawAndMoveThePosition) {
  const float height = engine.PrintElements({RptEngine::MakeLine(0, 0.1f, 7.5f, 0), RptEngine::MakeBox(1, 0.2f, 2, 1),
                                             RptEngine::MakeSolid(4, 0.2f, 1, 0.5f), RptEngine::MakeLine(3.5f, 0.4f, 2, 0)});
  const auto lines = device->Of("line");
  ASSERT_EQ(lines.size(), 6u);  // the rule, four sides, the line over the solid
  // The first line's width is its third argument, 7.5.
  EXPECT_NEAR(lines[0].w, 7.5f, 1e-5);
  const auto solids = device->Of("solid");
  ASSERT_EQ(solids.size(), 1u);
  EXPECT_EQ(solids[0].drawMode, 2);
  // The line drawn over the solid later inverts (mode 10 lingers), so it shows white there.
  EXPECT_EQ(lines[5].drawMode, 10);
  // The box leaves y at its top, the solid at its bottom (0.7).
  EXPECT_NEAR(height, 0.7f, 1e-5);
}

TEST_F(PrintElementsTest, ASuppressedPageMovesEveryElementAsADrawnOneDoes) {
  const std::vector<tPrintElement> section = {RptEngine::MakeElement(0, 0, "two\r\nlines"),
                                              RptEngine::MakeLine(3, 0, 0, 1.5f), RptEngine::MakeSolid(4, 0.2f, 1, 1.6f),
                                              RptEngine::MakeBox(5, 0.1f, 1, 2)};
  int16_t pages = 0;
  std::vector<float> heights;
  // With no query, each run raises the detail section once, which is why exactly two heights are
  // collected.
  engine.SQLSource.clear();
  engine.PrintEvent = [&](rpt::ePrintEvents id, int16_t, float& height) {
    if (id != rpt::peDetail) return;
    heights.push_back(engine.PrintElements(section));
    // The handler draws the section itself and then sets -1 as the section height.
    height = -1;
  };
  // The second run starts at page 2, so page 1's section is printed while suppressed.
  engine.RunReport(0, 0, pages);  // page 1 drawn
  engine.RunReport(2, 2, pages);  // page 1 suppressed
  ASSERT_EQ(heights.size(), 2u);
  EXPECT_NEAR(heights[0], 1.8f, 1e-5);  // the solid's bottom
  EXPECT_EQ(heights[1], heights[0]);
}

TEST_F(PrintElementsTest, RelativeToThePageTakesPositionsAsTheyAreAndAnswersZero) {
  // With the relative flag, no 0.5 is added, a negative x is kept, and the call returns 0 rather
  // than a height.
  EXPECT_EQ(engine.PrintElements({RptEngine::MakeElement(-0.25f, 3, "x")}, true), 0);
  const auto texts = device->Of("text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NEAR(texts[0].x, -0.25f, 1e-6);
  EXPECT_NEAR(texts[0].y, 3, 1e-6);
}

TEST_F(PrintElementsTest, WordWrapBreaksAtSpacesKeepsEmptyLinesAndDropsNothing) {
  struct WrapCase {
    const char* name;
    std::string text;
    float width;
    std::string wrapped;
  };
  // At 0.1 per character, a width holds floor(width/0.1) characters. 0.45 holds 4, so "aaa " keeps
  // its trailing space on the first line, and 0.35 holds 3. Below one character, each character
  // still gets a line. An accented character counts as one and is never split, so 0.25 gives "ÉÉ".
  // A line that fits ends at its own break even when a later line needs cutting.
  const WrapCase cases[] = {
      {"fits: trimmed", "  short  ", 1, "short"},
      {"breaks after a space", "aaa bbb", 0.45f, "aaa \r\nbbb"},
      {"a long word is cut", "abcdefghij", 0.35f, "abc\r\ndef\r\nghi\r\nj"},
      {"an empty line stays", "one\r\n\r\ntwo", 1, "one\r\n\r\ntwo"},
      {"narrower than one character", "abc", 0.05f, "a\r\nb\r\nc"},
      {"narrower than one character keeps each character whole", "JOSÉ ÑÚ", 0.08f, "J\r\nO\r\nS\r\nÉ\r\nÑ\r\nÚ"},
      {"a cut falls between characters", "ÉÉÉÉÉ", 0.25f, "ÉÉ\r\nÉÉ\r\nÉ"},
      {"a line that fits ends at its break though a later line is too wide", "ab\r\ncdefghij", 0.35f,
       "ab\r\ncde\r\nfgh\r\nij"},
      {"a first line too wide is cut before its break", "abcdef\r\ngh", 0.35f, "abc\r\ndef\r\ngh"},
      {"a line as wide as the width ends at its break", "abc\r\nd efgh", 0.3f, "abc\r\nd \r\nefg\r\nh"},
      {"lines of a column, a later one wrapped at a space", "Zone: A\r\nLocation: ÉÉ Main Street\r\nX", 1.0f,
       "Zone: A\r\nLocation: \r\nÉÉ Main \r\nStreet\r\nX"},
      {"a line of words wider than the width breaks after the last word that fits", "one two three four five",
       0.95f, "one two \r\nthree \r\nfour five"},
      {"a long later line halves before the first line ends", "abc\r\n" + std::string(40, 'y'), 0.35f,
       "abc\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\nyyy\r\ny"},
      {"long text halves first", std::string(40, 'x'), 0.5f,
       "xxxxx\r\nxxxxx\r\nxxxxx\r\nxxxxx\r\nxxxxx\r\nxxxxx\r\nxxxxx\r\nxxxxx"},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(engine.WordWrap(c.text, c.width), c.wrapped);
  }
}

TEST_F(PrintElementsTest, SetValueAndStackEm) {
  std::vector<tPrintElement> list = {RptEngine::MakeElement(0, 0, "", 0, 0, "Total", 0, 0, "0.00"),
                                     RptEngine::MakeElement(0, 0, "", 0, 0, "TOTAL")};
  // Only the first element gets the value, rendered through its "0.00" format as "12.50". The
  // second element, named "TOTAL", stays empty.
  engine.SetValue(list, "total", Variant(12.5));
  EXPECT_EQ(list[0].Value, Variant("12.50"));
  EXPECT_TRUE(list[1].Value == Variant(""));
  // StackEm joins values with CRLF and drops null and empty ones, so four inputs give two lines.
  EXPECT_EQ(RptEngine::StackEm({Variant("a"), Variant::Null(), Variant(""), Variant("b")}), "a\r\nb");
}

TEST_F(PrintElementsTest, ADrawingFailureRaisesTheErrorSectionAndStopsTheRun) {
  std::vector<std::string> sections;
  engine.PrintEvent = [&](rpt::ePrintEvents id, int16_t, float&) { sections.push_back(std::to_string(id)); };
  // Drawing this element fails, as the test's name says.
  tPrintElement wrapped = RptEngine::MakeElement(0, 0, "text", 0, 0, "", 0, -1);
  EXPECT_EQ(engine.PrintElements({wrapped}), 0);
  // The failure raises the error section, id 9, exactly once and records one entry in boxes.
  EXPECT_EQ(sections, std::vector<std::string>{"9"});
  EXPECT_EQ(boxes.size(), 1u);
  // Once a drawing has failed, later calls print nothing and return 0.
  EXPECT_EQ(engine.PrintElements({RptEngine::MakeElement(0, 0, "later")}), 0);
  EXPECT_TRUE(device->Of("text").empty());
}

TEST(TextMetricsTest, TheBaseFontIsLiberationSans) {
  // The Arial request resolves to the family the metrics use.
  EXPECT_EQ(rpt::TextMetrics::ResolvedFamily("Arial"), "Liberation Sans");
}

// Column values on a real broker of each backend.
class ColumnValuesTest : public EngineTest {};

TEST_P(ColumnValuesTest, ValuesAreRenderedByTypeUnlessAFormatWins) {
  broker->Request(bkrDB_Query, {Variant("INSERT INTO rpt_rows (k2, k1, n, d) VALUES ('a', NULL, 1, '1899-12-30')")});
  broker->Request(bkrDB_Query, {Variant("INSERT INTO rpt_rows (k2, k1, n, d) VALUES ('b', 'x', 2, '1900-01-01')")});
  broker->Request(bkrDB_Query, {Variant("INSERT INTO rpt_rows (k2, k1, n, d) VALUES ('c', 'y', 3, '2024-03-05 14:30:00')")});
  // Confirms the inserts raised nothing before the run starts.
  ASSERT_TRUE(boxes.empty());
  std::vector<std::vector<std::string>> rows;
  events->onEvent = [&](rpt::ePrintEvents id, int16_t, float&) {
    if (id != rpt::peDetail) return;
    std::vector<tPrintElement> list = {RptEngine::MakeElement(0, 0, "", 0, 0, "d"),
                                       RptEngine::MakeElement(0, 0, "", 0, 0, "d", 0, 0, "hh:nn"),
                                       RptEngine::MakeElement(0, 0, "", 0, 0, "k1"),
                                       RptEngine::MakeElement(0, 0, "", 0, 0, "nothere"),
                                       RptEngine::MakeElement(0, 0, "", 0, 0, "N", 0, 0, "0.00")};
    // Fills each element's Value from the current row, matching its column name. "N" finds column
    // n, and an unknown name gives "#NAME#".
    engine->GetValues(list);
    std::vector<std::string> texts;
    for (const auto& e : list) texts.push_back(e.Value.toText());
    rows.push_back(texts);
  };
  Run();
  // The first row's date renders empty unless a format is given, while "hh:nn" still yields 00:00.
  // The NULL in k1 renders empty.
  const std::vector<std::vector<std::string>> expected = {
      {"", "00:00", "", "#NAME#", "1.00"},
      {"1/1/1900", "00:00", "x", "#NAME#", "2.00"},
      {"3/5/2024", "14:30", "y", "#NAME#", "3.00"},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(boxes.empty());
}

// Each run finds its columns anew: the same engine run again on other columns reads the
// names from where they now are.
TEST_P(ColumnValuesTest, EachRunFindsTheColumnsOfItsOwnRows) {
  Fill({{"A", "x", 1}, {"B", "y", 2}});
  std::vector<std::string> read;
  events->onEvent = [&](rpt::ePrintEvents id, int16_t, float&) {
    if (id != rpt::peDetail) return;
    std::vector<tPrintElement> list = {RptEngine::MakeElement(0, 0, "", 0, 0, "a"),
                                       RptEngine::MakeElement(0, 0, "", 0, 0, "q")};
    engine->GetValues(list);
    read.push_back(list[0].Value.toText() + "/" + list[1].Value.toText());
  };
  engine->SQLSource = "SELECT k1 AS a, n FROM rpt_rows ORDER BY n";
  Run();
  engine->SQLSource = "SELECT n, k2 AS a, k1 AS q FROM rpt_rows ORDER BY n";
  Run();
  // The first query has no q column, so it reads "#NAME#". In the second query, a names k2, so the
  // values follow the new column.
  EXPECT_EQ(read, (std::vector<std::string>{"x/#NAME#", "y/#NAME#", "A/x", "B/y"}));
  EXPECT_TRUE(boxes.empty());
}

TEST_P(ColumnValuesTest, APageBreakInsideALongTextReentersTheClient) {
  Fill({{"A", "1", 1}});
  engine->PageSetup(8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f);
  const std::vector<tPrintElement> header = {RptEngine::MakeElement(0, 0, "Page %p")};
  int depth = 0;
  int deepest = 0;
  // depth counts handler calls still in progress. A value of 2 means an event was raised while the
  // detail handler was still running.
  events->onEvent = [&](rpt::ePrintEvents id, int16_t, float& height) {
    ++depth;
    deepest = std::max(deepest, depth);
    if (id == rpt::pePageHeader) height = engine->PrintElements(header);
    if (id == rpt::peDetail) {
      height = engine->PrintElements({RptEngine::MakeElement(0, 0, "first block")});
      height = 2.0f;  // the block reaches the threshold
      // Adding the 2.0 height moves the following print past the page threshold, so printing
      // "rest" starts page 2 first.
      engine->AddSectionHeight(Variant(height));
      height = engine->PrintElements(
          {RptEngine::MakeElement(0, 0, "rest\r\nof the text"), RptEngine::MakeElement(3, -1, "beside")});
    }
    --depth;
  };
  Run();
  EXPECT_EQ(deepest, 2);
  // Page 1's footer and page 2's header appear between the detail and the report footer, which
  // shows the break was handled inside the detail event.
  EXPECT_EQ(events->Log(), "I PH0/p1 RH D PF PH0/p2 RF PF T");
  const auto texts = device->Of("text");
  ASSERT_EQ(texts.size(), 6u);
  EXPECT_EQ(texts[3].text, "rest");
  EXPECT_EQ(texts[3].page, 2);
  // Below the page header of page 2; the element that keeps its line follows it there.
  EXPECT_NEAR(texts[3].y, 0.7f, 1e-5);
  EXPECT_EQ(texts[5].text, "beside");
  EXPECT_EQ(texts[5].page, 2);
  EXPECT_NEAR(texts[5].y, 0.7f, 1e-5);
}

// Instantiates the parameterized column tests once for each broker backend.
TARNWICK_BROKER_BACKENDS(ColumnValuesTest);

}  // namespace
}  // namespace tw::test
