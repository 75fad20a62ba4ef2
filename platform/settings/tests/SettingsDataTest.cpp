// Tests of the settings hive's rules: case, key tree, deletion, reading files typed by hand and
// telling settings from every other text.
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings/SettingsData.h"

namespace tw {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using Names = std::vector<std::string>;

// Keys and names match without regard to case: the second call overwrites "first" but keeps the
// spelling "Connection" from the first call, and ToText writes that spelling with the later value.
TEST(SettingsData, MatchesKeysAndNamesWithoutCaseAndKeepsTheFirstSpelling) {
  SettingsData data;
  data.SetValue("Software\\Quobel, Inc.\\Tarnwick\\Database", "Connection", "first");
  data.SetValue("SOFTWARE\\QUOBEL, INC.\\TARNWICK\\DATABASE", "CONNECTION", "second");
  // Only BusinessDay is a new key here, so the lower-case parents resolve to the existing ones,
  // and the section written below carries the first call's spelling.
  data.SetValue("software\\quobel, inc.\\tarnwick\\BusinessDay", "Closed", " ");

  EXPECT_EQ(data.GetValue("software\\QUOBEL, inc.\\Tarnwick\\database", "connection"), "second");
  EXPECT_EQ(data.ValueNames("Software\\Quobel, Inc.\\Tarnwick\\Database"), Names{"Connection"});
  // A new key below existing ones takes their spelling, so the tree does not split.
  EXPECT_EQ(data.SubKeys("SOFTWARE"), Names{"Quobel, Inc."});
  // Subkeys come back in the order they were made, not sorted.
  EXPECT_EQ(data.SubKeys("Software\\Quobel, Inc.\\Tarnwick"), (Names{"Database", "BusinessDay"}));
  const std::string text = data.ToText();
  EXPECT_NE(text.find("[Software\\Quobel, Inc.\\Tarnwick\\BusinessDay]"), std::string::npos) << text;
  EXPECT_NE(text.find("Connection=second\n"), std::string::npos) << text;
}

TEST(SettingsData, KeepsValuesInStoredOrderAndKnowsImplicitParents) {
  SettingsData data;
  data.SetValue("A\\B\\C", "z", "1");
  data.SetValue("A\\B\\C", "a", "2");
  data.SetValue("A\\B\\C", "Z", "3");
  // An empty name is the key's default value.
  data.SetValue("A\\D", "", "default");

  // Setting "Z" replaced "z" where it stood, so the order stays z, a; the name keeps its first
  // spelling and takes the value 3.
  EXPECT_EQ(data.Values("a\\b\\c"), (Pairs{{"z", "3"}, {"a", "2"}}));
  EXPECT_TRUE(data.KeyExists("A\\B"));  // exists through its subkey, as in the registry
  EXPECT_FALSE(data.KeyExists("A\\B\\C\\D"));
  // Sharing a prefix with an existing key does not make a key exist.
  EXPECT_FALSE(data.KeyExists("A\\BB"));
  EXPECT_TRUE(data.ValueNames("A\\B").empty());
  EXPECT_EQ(data.SubKeys("A"), (Names{"B", "D"}));
  // The empty path is the root, whose subkeys are the top-level keys.
  EXPECT_EQ(data.SubKeys(""), Names{"A"});
  EXPECT_EQ(data.GetValue("\\A\\\\D\\", ""), "default");  // stray separators mean nothing
  EXPECT_EQ(data.GetValue("A\\D", "missing"), std::nullopt);
  EXPECT_EQ(data.GetValue("A\\Missing", ""), std::nullopt);
}

TEST(SettingsData, DeleteKeyRemovesTheSubtreeAndNothingElse) {
  SettingsData data;
  for (const char* key : {"P\\Key", "P\\Key\\Sub", "P\\Key\\Sub\\Deep", "P\\KeyTwo", "P\\Other"}) {
    data.SetValue(key, "v", key);
  }
  data.SetValue("Q\\Only\\Child", "v", "1");

  // The deletion path is matched without case, like every other lookup.
  data.DeleteKey("p\\KEY");
  EXPECT_FALSE(data.KeyExists("P\\Key"));
  EXPECT_FALSE(data.KeyExists("P\\Key\\Sub"));
  EXPECT_FALSE(data.KeyExists("P\\Key\\Sub\\Deep"));
  EXPECT_EQ(data.GetValue("P\\KeyTwo", "v"), "P\\KeyTwo");  // shares the prefix, not the key
  EXPECT_EQ(data.SubKeys("P"), (Names{"KeyTwo", "Other"}));

  // A parent that existed only through the deleted key stays, as a registry key would.
  data.DeleteKey("Q\\Only\\Child");
  EXPECT_TRUE(data.KeyExists("Q\\Only"));
  EXPECT_TRUE(data.SubKeys("Q\\Only").empty());

  // Deleting the only value leaves its key in place, and the key and the name are matched without
  // case.
  data.DeleteValue("P\\OTHER", "V");
  EXPECT_TRUE(data.KeyExists("P\\Other"));
  EXPECT_TRUE(data.ValueNames("P\\Other").empty());
}

TEST(SettingsData, ReadsAFileTypedByHand) {
  // The text mixes a UTF-8 byte order mark, CRLF, LF and lone CR line ends, both comment marks,
  // padding inside brackets and around '=', a line with no '=', a name repeated in another case,
  // and the same section reopened in another case.
  const std::string text =
      "\xEF\xBB\xBF"
      "top = root value\r\n"
      "; a comment\r\n"
      "# another\r"
      "[ Software\\Quobel, Inc.\\Tarnwick\\Database ]\n"
      "  Connection  =  Provider=SQLite;Data Source=/srv/tarnwick.db  \n"
      "no equals sign here\n"
      "Path = C:\\Palm\\%ZZ 50%\n"
      "connection = a repeated name takes the last value\n"
      "[Other]\n"
      "x=1\n"
      "[software\\quobel, inc.\\tarnwick\\database]\n"
      "Debug=0";
  SettingsData data = SettingsData::Parse(text);

  // A name=value line before any section belongs to the root key "".
  EXPECT_EQ(data.GetValue("", "top"), "root value");
  const char* key = "Software\\Quobel, Inc.\\Tarnwick\\Database";
  // The reopened section joins the first, so Debug follows Path. '%ZZ' and a trailing '%' are not
  // a '%' followed by two hex digits, so they are read as typed. Parse skips the line with no '='
  // without complaint, while the store rejects such text through NotSettings before it parses.
  EXPECT_EQ(data.Values(key), (Pairs{{"Connection", "a repeated name takes the last value"},
                                     {"Path", "C:\\Palm\\%ZZ 50%"},
                                     {"Debug", "0"}}));
  EXPECT_EQ(data.GetValue("Other", "x"), "1");
  // Writing the hive out and reading it back gives an equal hive.
  EXPECT_EQ(SettingsData::Parse(data.ToText()), data);
}

TEST(SettingsData, DwordsKeepTheirKindAndTextsThatLookLikeOneStayTexts) {
  SettingsData data = SettingsData::Parse(
      "[K]\n"
      "Debug=dword:0000002A\n"
      "Upper=DWORD:0000000a\n"
      "Creator=QTKW\n"
      "Short=dword:1\n"
      "Spaced=dword: 0000001\n"
      "Escaped=%64word:00000001\n");
  struct Row {
    const char* name;
    ValueType type;
    const char* text;
    uint32_t number;
  };
  // Only "dword:" followed by exactly eight hex digits becomes a Dword, with either case in the
  // prefix or the digits. Its text is then normalised to lower case. Escaped decodes %64 to the
  // letter d, yet stays Text because the file escaped it.
  const Row rows[] = {
      {"Debug", ValueType::Dword, "dword:0000002a", 42},
      {"Upper", ValueType::Dword, "dword:0000000a", 10},
      {"Creator", ValueType::Text, "QTKW", 0},  // values written before numbers had a kind
      {"Short", ValueType::Text, "dword:1", 0},
      {"Spaced", ValueType::Text, "dword: 0000001", 0},
      {"Escaped", ValueType::Text, "dword:00000001", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(data.GetTypedValue("K", row.name), (TypedValue{row.type, row.text, row.number}));
    EXPECT_EQ(data.GetValue("K", row.name), row.text);  // a DWORD's text is its written form
  }

  // Creator turns from Text into a Dword without moving. ToText writes it as eight lowercase hex
  // digits, dword:51544b57.
  data.SetDwordValue("K", "Creator", 1364478807);
  data.SetDwordValue("K", "All", 0xFFFFFFFF);
  data.SetValue("K", "Debug", "dword:00000001");  // written as a text, it stays one
  const std::string text = data.ToText();
  EXPECT_NE(text.find("\nCreator=dword:51544b57\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nAll=dword:ffffffff\n"), std::string::npos) << text;
  // The store escapes the leading d so that a re-read cannot take this text for a Dword.
  EXPECT_NE(text.find("\nDebug=%64word:00000001\n"), std::string::npos) << text;
  const SettingsData back = SettingsData::Parse(text);
  EXPECT_EQ(back, data);
  EXPECT_EQ(back.GetTypedValue("K", "Creator"), (TypedValue{ValueType::Dword, "dword:51544b57", 1364478807}));
  EXPECT_EQ(back.GetTypedValue("K", "Debug")->type, ValueType::Text);
  const auto typed = back.TypedValues("K");
  // The seven values are the six parsed ones, in file order, and All, which is new and comes last.
  ASSERT_EQ(typed.size(), 7u);
  EXPECT_EQ(typed[2].first, "Creator") << "a value keeps its place when its kind changes";
  EXPECT_EQ(typed[2].second.number, 1364478807u);

  // ParseDword accepts upper-case digits but rejects a non-hex digit and any other prefix.
  EXPECT_EQ(ParseDword("dword:51544B57"), 1364478807u);
  EXPECT_EQ(ParseDword("dword:51544B5G"), std::nullopt);
  EXPECT_EQ(ParseDword("word:51544B57"), std::nullopt);
  // DwordText pads the number to eight digits.
  EXPECT_EQ(DwordText(10), "dword:0000000a");
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// An administrator appends a Connection line to a section a program already wrote one in:
// the appended line is the one meant, and the file written back holds it once, in the first
// line's place.
TEST(SettingsData, ARepeatedNameTakesTheLastValueAndIsWrittenOnce) {
  const SettingsData data = SettingsData::Parse(
      "[Software\\Quobel, Inc.\\Tarnwick\\Database]\n"
      "Connection=Provider=SQLite;Data Source=/home/clerk/.local/share/tarnwick/tarnwick.db\n"
      "Debug=dword:00000001\n"
      "\n"
      "[Other]\n"
      "x=1\n"
      "[Software\\Quobel, Inc.\\Tarnwick\\Database]\n"
      "CONNECTION = Provider=SQLite;Data Source=/srv/tarnwick/tarnwick.db\n"
      "Debug=dword:00000002\n"
      "Debug=plain text at last\n");
  const char* key = "Software\\Quobel, Inc.\\Tarnwick\\Database";
  // CONNECTION in the reopened section takes the first spelling's place. The last Debug line is
  // plain text, so the value's kind changes from Dword to Text.
  EXPECT_EQ(data.Values(key), (Pairs{{"Connection", "Provider=SQLite;Data Source=/srv/tarnwick/tarnwick.db"},
                                     {"Debug", "plain text at last"}}));
  EXPECT_EQ(data.GetTypedValue(key, "Debug")->type, ValueType::Text);

  const std::string written = data.ToText();
  // The written form opens with a comment line explaining the %XX escape. A blank line precedes
  // each section, no root section is written while the root holds nothing, and sections follow the
  // order of their first appearance.
  EXPECT_EQ(written,
            "; Tarnwick settings. %XX in a line stands for the character of that hexadecimal code.\n"
            "\n[Software\\Quobel, Inc.\\Tarnwick\\Database]\n"
            "Connection=Provider=SQLite;Data Source=/srv/tarnwick/tarnwick.db\n"
            "Debug=plain text at last\n"
            "\n[Other]\n"
            "x=1\n");
  EXPECT_EQ(SettingsData::Parse(written), data);
}

// why is the exact message NotSettings must give; nullptr means the text must pass as settings.
struct TextRow {
  const char* name;
  std::string text;
  const char* why;  // nullptr: settings
};

// GoogleTest prints a failing parameter by its row name instead of its bytes.
void PrintTo(const TextRow& row, std::ostream* out) { *out << row.name; }

class NotSettingsTest : public ::testing::TestWithParam<TextRow> {};

TEST_P(NotSettingsTest, TellsSettingsFromEveryOtherText) {
  const TextRow& row = GetParam();
  const std::optional<std::string> why = SettingsData::NotSettings(row.text);
  if (!row.why) {
    EXPECT_EQ(why, std::nullopt);
  } else {
    // Using value_or gives a text that is wrongly accepted a readable mismatch rather than an
    // empty optional.
    EXPECT_EQ(why.value_or("<settings>"), row.why);
  }
}

// The hive holds a default value, a name that begins with '[', a CR/LF pair, a tab, '%', control
// bytes and a two-byte UTF-8 sequence. ToText must escape all of these so that its own output
// passes NotSettings.
SettingsData Awkward() {
  SettingsData data;
  data.SetValue("Software\\A", "", "the default value");
  data.SetValue("Software\\A", "[name", "line\r\nbreaks, \ttabs, %, \x01, \x7F and \xC3\xA9");
  data.SetDwordValue("", "top", 7);
  return data;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NotSettingsTest,
    ::testing::Values(
        TextRow{"Empty", "", nullptr},
        TextRow{"WhatTheStoreWrites", Awkward().ToText(), nullptr},
        TextRow{"TypedByHand",
                "\xEF\xBB\xBF; comment\r\n# comment\r  [ Key ]  \n\tName = value\n=default\n\n   \nlast=1", nullptr},
        TextRow{"AStrayLine", "[Key]\nName=value\nthis line is garbage\nOther=1\n",
                "line 3 is neither a [section], a name=value line, a comment nor blank"},
        TextRow{"ASectionLeftOpen", "[Key\nName=value\n", "line 1 opens a [section] but does not close it"},
        TextRow{"AnSQLiteDatabase", std::string("SQLite format 3\0\x10\0\x02\x02", 20),
                "line 1 holds a NUL byte (the file holds binary data)"},
        TextRow{"AControlCharacter", "[Key]\nName=a\x0c b\n", "line 2 holds the control character 0x0C"},
        TextRow{"ADelete", "[Key]\n\nName=\x7F\n", "line 3 holds the control character 0x7F"}),
    [](const ::testing::TestParamInfo<TextRow>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw
