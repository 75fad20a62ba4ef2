// What a one-line box makes of a pasted text, and where a change lies between two texts.
#include <string>

#include <gtest/gtest.h>

#include "ui/OneLineBox.h"

namespace tw::test {
namespace {

TEST(OneLineText, DropsATrailingBreakAndTurnsOtherBreaksAndTabsIntoOneBlank) {
  const struct {
    const char* pasted;
    const char* line;
  } cases[] = {
      {"ab\r\ncd\tef", "ab cd ef"},
      {"ab\r\ncd\tef\r\n", "ab cd ef"},  // a copied spreadsheet cell
      {"SMITH\n", "SMITH"},
      {"a\rb\nc", "a b c"},
      {"a\r\n\r\nb", "a  b"},  // two breaks, two blanks
      {"a\t\tb", "a  b"},
      {"a\x01\x1f" "b\x7f", "ab\x7f"},
      {"\r\n", ""},
      {"  12 ", "  12 "},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pasted);
    EXPECT_EQ(OneLineText(QString::fromLatin1(c.pasted)).toStdString(), c.line);
  }
}

TEST(OneLineText, TheCaretSettlesWhichCharactersAreNew) {
  // "a" pasted before "a": without the caret the change reads as the second "a".
  const TextInsertion atStart = InsertionOf(QStringLiteral("a"), QStringLiteral("a\na"), 2);
  EXPECT_EQ(atStart.at, 0);
  EXPECT_EQ(atStart.text.toStdString(), "a\n");
  const TextInsertion unknown = InsertionOf(QStringLiteral("a"), QStringLiteral("a\na"));
  EXPECT_EQ(unknown.at, 1);
  EXPECT_EQ(unknown.text.toStdString(), "\na");
  // A selection replaced.
  const TextInsertion replaced = InsertionOf(QStringLiteral("abcd"), QStringLiteral("aXYd"), 3);
  EXPECT_EQ(replaced.at, 1);
  EXPECT_EQ(replaced.removed, 2);
  EXPECT_EQ(replaced.text.toStdString(), "XY");
}

}  // namespace
}  // namespace tw::test
