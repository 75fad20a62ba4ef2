// Filling list views and combo boxes from real recordsets on a SQLite database.
#include <memory>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "platform/ado/Recordset.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TestDatabase.h"

namespace tw::test {
namespace {

// Each test gets its own database and connection with one table, cell. Its columns cover the field
// types the list formatting tells apart; setamt and ExtPrice are treated as money by their names.
class ListHelpersTest : public ShellCoreEnvironment {
 protected:
  ListHelpersTest() : connection(db.open()) {
    connection->Execute(
        "CREATE TABLE cell (UniqueID INTEGER PRIMARY KEY, setamt INT, ExtPrice FLOAT, Qty INT, "
        "Seq SMALLINT, Ratio FLOAT, Fee MONEY, Issued DATETIME, Plate VARCHAR(10), Remarks TEXT, "
        "Paid BIT)");
  }

  // The recordset is opened static and read-only. FillListView can therefore go back to the first
  // record even after the cursor has been moved to the end.
  std::shared_ptr<ado::Recordset> Query(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, connection, ado::adOpenStatic, ado::adLockReadOnly);
    return rs;
  }

  // Gathers every column text of one row, so a whole row can be compared in a single expectation.
  static QStringList Row(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->columnCount(); ++i) texts << item->text(i);
    return texts;
  }

  TestDatabase db;
  std::shared_ptr<ado::Connection> connection;
};

// Each case stores one value in one column and fills a one-column list from it. Money shows the
// stored value divided by 10000 with two decimals in ten characters, e.g. 10000 gives 1.00 and
// 2500000 gives 250.00. Integers are right-aligned in their width, and zero or NULL shows blanks.
// Floats are rounded half away from zero, so 2.5 gives 3. Day-zero and earlier dates show one
// blank. A time-only value shows hours and minutes, or 24-hour time when it has seconds.
TEST_F(ListHelpersTest, CellTextsByFieldType) {
  struct Case {
    const char* name;
    const char* column;
    const char* stored;  // SQL literal
    const char* shown;
  };
  const Case cases[] = {
      {"money by name, 1.00 right-aligned in ten", "setamt", "10000", "      1.00"},
      {"money by name, negative", "setamt", "-12345", "     -1.23"},
      {"money by name, zero", "setamt", "0", "      0.00"},
      {"money by name, null", "setamt", "NULL", "          "},
      {"money by name in a float column", "ExtPrice", "2500000", "    250.00"},
      {"integer in its width", "Qty", "7", "   7"},
      {"integer zero shows blanks", "Qty", "0", "    "},
      {"integer null shows blanks", "Qty", "NULL", "    "},
      {"negative integer", "Qty", "-42", " -42"},
      {"wider than its width stays whole", "Seq", "12345", "12345"},
      {"float rounded half away from zero", "Ratio", "2.5", "       3"},
      {"float rounded down", "Ratio", "-2.4", "      -2"},
      {"currency column", "Fee", "150000", "   15.00"},
      {"date, month below ten gets a blank", "Issued", "'2004-09-05'", " 9/5/2004"},
      {"date, month ten or later", "Issued", "'2004-10-05 13:45:00'", "10/5/2004"},
      {"date 1899-12-30 is blank", "Issued", "'1899-12-30'", " "},
      {"date before day zero is blank", "Issued", "'1850-01-01'", " "},
      {"date 1900-01-01 is blank", "Issued", "'1900-01-01'", " "},
      {"date 1900-01-02 shows", "Issued", "'1900-01-02'", " 1/2/1900"},
      {"time of day alone", "Issued", "'1899-12-30 14:05:00'", "2:05 PM"},
      {"time with seconds", "Issued", "'1899-12-30 14:05:09'", "14:05:09"},
      {"null date", "Issued", "NULL", " "},
      {"text as it is", "Plate", "'ABC 123'", "ABC 123"},
      {"null text is one blank", "Plate", "NULL", " "},
      {"empty text is one blank", "Remarks", "''", " "},
  };
  QTreeWidget list;
  list.setHeaderLabels({"Value"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is emptied first so each case reads exactly one row.
    connection->Execute("DELETE FROM cell");
    connection->Execute(std::string("INSERT INTO cell (") + c.column + ") VALUES (" + c.stored + ")");
    auto rs = Query(std::string("SELECT * FROM cell"));
    FillListView(list, *rs, {c.column});
    ASSERT_EQ(list.topLevelItemCount(), 1);
    EXPECT_EQ(list.topLevelItem(0)->text(0).toStdString(), c.shown);
    // The fill reads the recordset through to its end.
    EXPECT_TRUE(rs->Eof());
  }
}

TEST_F(ListHelpersTest, TheConfiguredDateFormatIsUsed) {
  // Setting DateFormat replaces the default month/day/year display with this pattern.
  Globals().DateFormat = "yyyy-mm-dd";
  connection->Execute("INSERT INTO cell (Issued) VALUES ('2004-10-05')");
  QTreeWidget list;
  auto rs = Query("SELECT Issued FROM cell");
  FillListView(list, *rs, {"Issued"});
  EXPECT_EQ(list.topLevelItem(0)->text(0), "2004-10-05");
}

TEST_F(ListHelpersTest, FillsEveryRowFromTheFirstAndReplacesOldRows) {
  connection->Execute(
      "INSERT INTO cell (Plate, setamt, Qty) VALUES ('AAA', 10000, 1), ('BBB', 25000, 22), "
      "('CCC', NULL, 333)");
  auto rs = Query("SELECT Plate, setamt, Qty FROM cell ORDER BY Plate");
  rs->MoveLast();  // wherever the cursor stands, the fill starts at the first record
  QTreeWidget list;
  list.setHeaderLabels({"Plate", "Amount", "Count"});
  // A leftover row that the fill must remove.
  new QTreeWidgetItem(&list, QStringList{"old"});
  FillListView(list, *rs, {"Plate", "setamt", "Qty"});
  ASSERT_EQ(list.topLevelItemCount(), 3);
  // The money column is ten characters wide and the Qty column four; the NULL amount in the third
  // row shows ten blanks.
  EXPECT_EQ(Row(list.topLevelItem(0)), (QStringList{"AAA", "      1.00", "   1"}));
  EXPECT_EQ(Row(list.topLevelItem(1)), (QStringList{"BBB", "      2.50", "  22"}));
  EXPECT_EQ(Row(list.topLevelItem(2)), (QStringList{"CCC", "          ", " 333"}));
}

TEST_F(ListHelpersTest, AMissingFieldShowsItsMarkWithoutABox) {
  connection->Execute("INSERT INTO cell (Plate) VALUES ('AAA'), ('BBB')");
  auto rs = Query("SELECT Plate FROM cell");
  QTreeWidget list;
  ScriptedUser user;  // any box fails the test
  FillListView(list, *rs, {"Plate", "NoSuchField"});
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(Row(list.topLevelItem(0)), (QStringList{"AAA", "??NAME??"}));
  EXPECT_EQ(Row(list.topLevelItem(1)), (QStringList{"BBB", "??NAME??"}));
}

TEST_F(ListHelpersTest, AFieldTypeWithoutDisplayFormShowsABoxPerCell) {
  connection->Execute("INSERT INTO cell (Plate, Paid) VALUES ('AAA', 1), ('BBB', 0)");
  auto rs = Query("SELECT Plate, Paid FROM cell ORDER BY Plate");
  QTreeWidget list;
  // The BIT column has no display form, so each of its cells raises one box, answered OK, and
  // shows a single blank.
  ScriptedUser user{{"Unrecognized Datatype", vbOK}, {"Unrecognized Datatype", vbOK}};
  FillListView(list, *rs, {"Plate", "Paid"});
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user.shown(0).title, "");
  EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(Row(list.topLevelItem(1)), (QStringList{"BBB", " "}));
}

// The type mismatch stops the fill after one box. The first row is complete, the second has only
// its first column, the third is never added, and the column width stays as set.
TEST_F(ListHelpersTest, AnotherErrorShowsItsDescriptionAndKeepsTheRowsSoFar) {
  // SQLite keeps a text that is no number in an INT column; reading it as a number fails.
  connection->Execute("INSERT INTO cell (Plate, Qty) VALUES ('AAA', 1), ('BBB', 'many'), ('CCC', 3)");
  auto rs = Query("SELECT Plate, Qty FROM cell ORDER BY Plate");
  QTreeWidget list;
  list.setHeaderLabels({"Plate", "Count"});
  list.setColumnWidth(0, 333);
  ScriptedUser user{{"", vbOK}};
  FillListView(list, *rs, {"Plate", "Qty"});
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
  EXPECT_EQ(user.shown(0).text, "Type mismatch");
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(Row(list.topLevelItem(0)), (QStringList{"AAA", "   1"}));
  EXPECT_EQ(list.topLevelItem(1)->text(0), "BBB");
  EXPECT_EQ(list.columnWidth(0), 333);
}

TEST_F(ListHelpersTest, ComputedColumnsShowByTheirValues) {
  connection->Execute("INSERT INTO cell (Plate, Qty) VALUES ('AAA', 7)");
  // Computed columns have no table type, so each shows by its value: text as is, a number
  // right-aligned (hence the trimmed comparison), and NULL as one blank.
  auto rs = Query("SELECT Plate || '-X' AS Tag, Qty * 2 AS Twice, NULL AS Blank FROM cell");
  QTreeWidget list;
  ScriptedUser user;
  FillListView(list, *rs, {"Tag", "Twice", "Blank"});
  ASSERT_EQ(list.topLevelItemCount(), 1);
  EXPECT_EQ(list.topLevelItem(0)->text(0), "AAA-X");
  EXPECT_EQ(list.topLevelItem(0)->text(1).trimmed(), "14");
  EXPECT_EQ(list.topLevelItem(0)->text(2), " ");
}

// A column with header text fits its contents, while one with an empty header keeps its width. The
// empty fill shrinks column 0 below 300 to fit its header. The second query swaps the names so the
// long remark lands under Plate and widens that column.
TEST_F(ListHelpersTest, ColumnsWithAHeaderFitTheirTextOthersKeepTheirWidth) {
  connection->Execute(
      "INSERT INTO cell (Plate, Remarks) VALUES ('A', 'a remark that is a good deal wider than its column')");
  QTreeWidget list;
  list.setHeaderLabels({"Plate", ""});
  list.resize(600, 300);
  list.header()->setStretchLastSection(false);
  list.setColumnWidth(0, 300);
  list.setColumnWidth(1, 40);
  list.show();
  auto empty = Query("SELECT Plate, Remarks FROM cell WHERE 0 = 1");
  FillListView(list, *empty, {"Plate", "Remarks"});
  EXPECT_EQ(list.topLevelItemCount(), 0);
  const int headerOnly = list.columnWidth(0);
  EXPECT_LT(headerOnly, 300);
  EXPECT_EQ(list.columnWidth(1), 40);

  auto rs = Query("SELECT Remarks AS Plate, Plate AS Remarks FROM cell");
  FillListView(list, *rs, {"Plate", "Remarks"});
  EXPECT_GT(list.columnWidth(0), headerOnly);
  EXPECT_EQ(list.columnWidth(1), 40);
  EXPECT_TRUE(list.isVisible());
}

// FillCombo replaces the old item and leaves nothing selected. A NULL text shows empty.
// ComboItemData returns the stored id, or 0 for an index out of range.
TEST_F(ListHelpersTest, ComboFilledWithItemData) {
  connection->Execute(
      "INSERT INTO cell (UniqueID, Plate) VALUES (11, 'Alpha'), (12, 'alphabet'), (13, 'Beta'), "
      "(14, NULL)");
  auto rs = Query("SELECT UniqueID, Plate FROM cell ORDER BY UniqueID");
  QComboBox combo;
  combo.addItem("old");
  FillCombo(combo, *rs, "Plate", "UniqueID");
  ASSERT_EQ(combo.count(), 4);
  EXPECT_EQ(combo.currentIndex(), -1);
  EXPECT_EQ(combo.itemText(3), "");
  EXPECT_EQ(ComboItemData(combo, 2), 13);
  EXPECT_EQ(ComboItemData(combo, 9), 0);
  EXPECT_TRUE(rs->Eof());

  // ComboFindItemData selects the item holding the given data. When none matches, the selection is
  // cleared to -1.
  EXPECT_TRUE(ComboFindItemData(combo, 12));
  EXPECT_EQ(combo.currentText(), "alphabet");
  EXPECT_FALSE(ComboFindItemData(combo, 99));
  EXPECT_EQ(combo.currentIndex(), -1);

  struct Case {
    const char* text;
    bool exact;
    int index;
  };
  // Each case first selects index 2. An exact search matches the whole text without regard to
  // case; a prefix search takes the first item that starts with the text. "eta" fails because it
  // only appears inside "Beta". A miss leaves index -1.
  const Case cases[] = {
      {"alpha", true, 0},  {"ALPHABET", true, 1}, {"alph", true, -1}, {"ALPH", false, 0},
      {"eta", false, -1},  {"b", false, 2},       {"Gamma", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.exact ? " exact" : " prefix"));
    combo.setCurrentIndex(2);
    EXPECT_EQ(ComboFindString(combo, c.text, c.exact), c.index >= 0);
    EXPECT_EQ(combo.currentIndex(), c.index);
  }

  auto missing = Query("SELECT UniqueID FROM cell");
  // A recordset without the named text field throws Error.
  EXPECT_THROW(FillCombo(combo, *missing, "Plate", "UniqueID"), Error);
}

// Typing chooses an entry of a "DESCRIPTION - CODE" list by its code as well as by its first
// letters, from the keyboard, whether the clerk types after a pause past the keyboard interval
// or as soon as the drop-down has taken the keyboard again.
TEST_F(ListHelpersTest, TypingChoosesAnEntryByItsCodeOrItsFirstLetters) {
  QComboBox combo;
  // The code search is turned on before any items are added.
  ComboSearchCodesToo(combo);
  for (const char* entry : {"EXPIRED METER - 10.12.040", "RED ZONE - 10.14.010", "NO PARKING - 9.2", "1 HOUR ZONE"})
    combo.addItem(QString::fromLatin1(entry));
  combo.setCurrentIndex(-1);
  combo.show();
  ActivateForKeys(&combo);
  combo.setFocus();
  ASSERT_EQ(QApplication::focusWidget(), &combo);
  const struct {
    const char* typed;
    const char* chosen;
  } cases[] = {
      {"10.14", "RED ZONE - 10.14.010"}, {"10.12", "EXPIRED METER - 10.12.040"}, {"9", "NO PARKING - 9.2"},
      {"red", "RED ZONE - 10.14.010"},   {"EXP", "EXPIRED METER - 10.12.040"},   {"no", "NO PARKING - 9.2"},
      {"10.12.0", "EXPIRED METER - 10.12.040"},
  };
  // A new search starts either after waiting past the keyboard interval or after the focus leaves
  // and returns.
  for (const bool pause : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.typed) + (pause ? " after a pause" : " after taking the keyboard afresh"));
      if (pause) {
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
      } else {
        combo.clearFocus();
        combo.setFocus();
      }
      TypeText(QString::fromLatin1(c.typed));
      EXPECT_EQ(combo.currentText().toStdString(), c.chosen);
    }
  }
}

TEST_F(ListHelpersTest, ComboDropsDownWithinItsHeight) {
  QComboBox combo;
  for (int i = 0; i < 100; ++i) combo.addItem(QString::number(i));
  combo.show();
  // The drop height sets the most rows that fit, together with the combo's own height, within the
  // given pixels.
  SetComboDropHeight(combo, 500);
  const int rows = combo.maxVisibleItems();
  EXPECT_GT(rows, 1);
  EXPECT_LE(combo.sizeHint().height() + rows * combo.view()->sizeHintForRow(0), 500);
  EXPECT_GT(combo.sizeHint().height() + (rows + 1) * combo.view()->sizeHintForRow(0), 500);
  SetComboDropHeight(combo, 5);
  // Even a height too small for one row still leaves one visible row.
  EXPECT_EQ(combo.maxVisibleItems(), 1);

  ShowComboDropDown(combo);
  EXPECT_TRUE(combo.view()->isVisible());
  combo.hidePopup();
}

}  // namespace
}  // namespace tw::test
