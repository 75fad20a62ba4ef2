// The plate list editor (mode 16): plates by tag and state, the "View now?" that lets a tag be
// kept for another state, what a save writes and keeps, the delete that keeps the panel's
// texts, the change flags, and tags with an apostrophe.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QTest>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/frmOPPlates.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/StartUp.h"
#include "testsupport/LockAfterCommit.h"

namespace tw::test {
namespace {

class PlateEditorTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
         "(602, 1, 1, 'MA', 'Massachusetts', 0), (602, 2, 1, 'NH', 'New Hampshire', 0), "
         "(800, 1, 1, 'STL', 'Stolen', 0), (800, 2, 1, 'Boot', 'BOOT', 0)");
    ma = Id("SELECT UniqueID FROM config WHERE ConfigID = 602 AND ElementID = 1");
    nh = Id("SELECT UniqueID FROM config WHERE ConfigID = 602 AND ElementID = 2");
    stolen = Id("SELECT UniqueID FROM config WHERE ConfigID = 800 AND ElementID = 1");
    const std::string columns =
        "INSERT INTO plate (StateID, Tag, Status, OwnerFName, OwnerLName, Make, Model, Year, Color, PlateTypeID, "
        "ReasonID, DateAdded, Expires, Message, DeletedRecord) VALUES ";
    Exec(columns + "(" + ma + ", 'ABC123', " + stolen + ", 'ANN', 'LEE', 'FORD', 'T', '1927', 'BLACK', 5, 2, "
                   "'2004-01-02', '2005-01-01', 'Tow', 0)");
    Exec(columns + "(" + nh + ", 'ABC123', 0, 'BOB', 'RAY', 'AUDI', 'A4', '2001', 'RED', 6, 3, NULL, NULL, '', 0)");
    Exec(columns + "(" + ma + ", 'O''NEIL', 0, 'CAL', 'ORR', 'VW', 'BUG', '1970', 'BLUE', NULL, NULL, NULL, NULL, "
                   "'', 0)");
    Exec("INSERT INTO hhmodplate (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) SELECT 'Plate', 1, "
         "UniqueID, UniqueID + 100, 0, 0 FROM plate");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(16));
  }

  std::string Id(const std::string& sql) { return Rows(sql).at(0); }
  frmOPPlates* Editor() const { return Screen<frmOPPlates>(16); }
  QLineEdit* Box(const char* name) const { return Control<QLineEdit>(16, name); }
  QComboBox* Combo(const char* name) const { return Control<QComboBox>(16, name); }
  QTreeWidget* List() const { return Control<QTreeWidget>(16, "lvPlates"); }
  void Open(const char* tag, const char* state) {
    for (int r = 0; r < List()->topLevelItemCount(); ++r) {
      QTreeWidgetItem* row = List()->topLevelItem(r);
      if (row->text(0).trimmed() == QLatin1String(tag) && row->text(1).trimmed() == QLatin1String(state))
        List()->setCurrentItem(row);
    }
    Editor()->NotifyMenu(QStringLiteral("Open"));
    ASSERT_EQ(Box("cTag")->text(), QString::fromLatin1(tag));
  }
  std::vector<std::string> Plates() {
    return Rows("SELECT Tag, StateID, Status, OwnerFName, Make, Year, PlateTypeID, ReasonID, DateAdded, Expires, "
                "Message, DeletedRecord FROM plate ORDER BY UniqueID");
  }
  std::vector<std::string> Flags() {
    return Rows("SELECT p.UniqueID || ':' || h.ModiAttrib || '/' || h.DelAttrib "
                "FROM hhmodplate h JOIN plate p ON p.UniqueID = h.PCUID WHERE h.ModiAttrib = 1");
  }
  std::string Unique(const std::string& tag, const std::string& state) {
    return Id("SELECT UniqueID FROM plate WHERE Tag = '" + tag + "' AND StateID = " + state);
  }

  std::string ma, nh, stolen;
};

// Entering lists every live plate; opening the second state's row shows that row; a save
// writes the panel, keeps the columns the editor does not show, and flags the row.
TEST_P(PlateEditorTest, AnOpenedPlateIsSavedAndFlagged) {
  EXPECT_EQ(Editor()->EditState(), eEditBrowse);
  EXPECT_EQ(ListRows(List()), (std::vector<std::string>{"ABC123|MA|Stolen|ANN|LEE|FORD|T|1927|BLACK",
                                                        "ABC123|NH||BOB|RAY|AUDI|A4|2001|RED",
                                                        "O'NEIL|MA||CAL|ORR|VW|BUG|1970|BLUE"}));
  Open("ABC123", "NH");
  EXPECT_EQ(Box("cFName")->text(), QStringLiteral("BOB"));
  EXPECT_EQ(Combo("cboState")->currentText(), QStringLiteral("NH: New Hampshire"));
  EXPECT_EQ(Combo("cboStatus")->currentIndex(), -1);
  EXPECT_EQ(Combo("cboStatus")->itemText(1), QStringLiteral("BOOT"));
  EXPECT_EQ(QApplication::focusWidget(), Box("cMName"));
  Type(Box("cMake"), QStringLiteral("saab"));
  Combo("cboStatus")->setCurrentIndex(0);
  EXPECT_TRUE(Editor()->SavePlate());
  EXPECT_EQ(Plates()[1], "ABC123|" + nh + "|" + stolen + "|BOB|SAAB|2001|6|3|NULL|NULL||0");
  EXPECT_EQ(Plates()[0].substr(0, 7), "ABC123|");
  EXPECT_EQ(Flags(), std::vector<std::string>{Unique("ABC123", nh) + ":1/0"});
  EXPECT_EQ(ListRows(List())[1], "ABC123|NH|STL: Stolen|BOB|RAY|SAAB|A4|2001|RED");
}

// A plate's save is stored before the editor reads the plates again. On a server another
// program holds the handhelds' change flags, so the save waits with its plate written; a third
// program (psql) asks meanwhile for the plates whole, which the server grants as the save commits,
// before the editor's next statement. The read of the plates then waits and the clerk stops it:
// the one box says that the plate is saved and the screen was not read again, never that nothing
// was saved, and the editor goes on as after any save (nothing pending, never a second row). On
// SQLite a read never waits for a writer.
TEST_P(PlateEditorTest, AStoppedReadAfterASavedPlateSaysThePlateIsSaved) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  Open("ABC123", "NH");
  Type(Box("cMake"), QStringLiteral("saab"));
  std::vector<ScriptedUser::Prompt> said;
  {
    LockAfterCommit others(database, "lock table hhmodplate in exclusive mode", "plate");
    ScriptedUser::Unscripted boxes;
    boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      others.End();
      return vbOK;
    };
    user.AnswerUnscripted(boxes);
    EXPECT_TRUE(Editor()->SavePlate());
    user.FailUnscripted();
    EXPECT_TRUE(others.Stopped());
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "You stopped waiting for another program that kept the database busy; " +
                              LookupVernacular(eVenPlate).toLower().toStdString() +
                              " ABC123 is saved, but the screen was not read again.");
  EXPECT_FALSE(Editor()->Modified());
  EXPECT_EQ(Plates()[1], "ABC123|" + nh + "|0|BOB|SAAB|2001|6|3|NULL|NULL||0");
  EXPECT_EQ(Rows("SELECT count(*) FROM plate").at(0), "3");
  EXPECT_EQ(ListRows(List())[1], "ABC123|NH||BOB|RAY|SAAB|A4|2001|RED");
}

// A tag kept for one state: "View now?" No lets it be saved for another; Yes lists the tag.
TEST_P(PlateEditorTest, ATagMayBeKeptForAnotherState) {
  const std::string question = "That " + LookupVernacular(eVenPlate).toStdString() + " already exists.\r\nView now?";
  Editor()->NotifyMenu(QStringLiteral("New"));
  {
    ScriptedUser asked{{question, vbYes}};
    Type(Box("cTag"), QStringLiteral("abc123"));
    Press(Qt::Key_Tab);
  }
  EXPECT_EQ(Editor()->EditState(), eEditBrowse);
  EXPECT_EQ(ListRows(List()).size(), 2u);

  Editor()->NotifyMenu(QStringLiteral("New"));
  {
    ScriptedUser asked{{question, vbNo}};
    Type(Box("cTag"), QStringLiteral("abc123"));
    Press(Qt::Key_Tab);
  }
  EXPECT_EQ(Editor()->EditState(), eEditNewRecord);
  EXPECT_EQ(QApplication::focusWidget(), Combo("cboState"));
  {
    ScriptedUser asked{{LookupVernacular(eVenState).toStdString() + " required", vbOK}};
    EXPECT_FALSE(Editor()->SavePlate());
    EXPECT_EQ(QApplication::focusWidget(), Combo("cboState"));
  }
  Combo("cboState")->setCurrentIndex(1);
  Type(Box("cFName"), QStringLiteral("dee"));
  EXPECT_TRUE(Editor()->SavePlate());
  EXPECT_EQ(Plates().back(), "ABC123|" + nh + "|0|DEE|||NULL|NULL|NULL|NULL||0");
  EXPECT_TRUE(Flags().empty());
  EXPECT_EQ(Editor()->EditState(), eEditNewKey);
}

// A delete keeps the panel's texts and takes the tag, state and status; only the open row.
TEST_P(PlateEditorTest, ADeleteKeepsThePanelsTexts) {
  Open("ABC123", "MA");
  const std::string id = Unique("ABC123", ma);
  ScriptedUser asked{{"Are you sure you wish to delete this Plate?", vbYes}};
  Editor()->NotifyMenu(QStringLiteral("Delete"));
  EXPECT_EQ(Plates()[0], "NULL|NULL|NULL|ANN|FORD|1927|5|2|1/2/2004|1/1/2005|Tow|1");
  EXPECT_EQ(Plates()[1].substr(0, 7), "ABC123|");
  EXPECT_EQ(Flags(), std::vector<std::string>{id + ":1/1"});
  EXPECT_EQ(ListRows(List()).size(), 2u);
}

// Another workstation adds a plate after this screen read its plates, and removes one: an
// opened plate is saved into its own row or refused, never added as a second row.
TEST_P(PlateEditorTest, AnOpenedPlateIsNeverSavedAsASecondRow) {
  const std::string columns = "INSERT INTO plate (StateID, Tag, Status, OwnerFName, Make, Message, DeletedRecord) VALUES ";
  Exec(columns + "(" + ma + ", 'NEW1', 0, 'EVE', 'KIA', '', 0)");
  Exec("INSERT INTO hhmodplate (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) SELECT 'Plate', 1, UniqueID, "
       "UniqueID + 100, 0, 0 FROM plate WHERE Tag = 'NEW1'");
  {
    ScriptedUser asked{{"Find", std::string("NEW1")}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
  }
  ASSERT_NO_FATAL_FAILURE(Open("NEW1", "MA"));
  Type(Box("cMake"), QStringLiteral("saab"));
  EXPECT_TRUE(Editor()->SavePlate());
  EXPECT_EQ(Rows("SELECT Tag, StateID, OwnerFName, Make FROM plate WHERE Tag = 'NEW1'"),
            std::vector<std::string>{"NEW1|" + ma + "|EVE|SAAB"});
  EXPECT_EQ(Flags(), std::vector<std::string>{Unique("NEW1", ma) + ":1/0"});

  // Another one added there, opened here and then removed there before the save: refused
  // with the stale-row message, nothing written, no row added.
  Exec(columns + "(" + nh + ", 'NEW2', 0, 'FAY', 'VW', '', 0)");
  {
    ScriptedUser asked{{"Find", std::string("NEW2")}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
  }
  ASSERT_NO_FATAL_FAILURE(Open("NEW2", "NH"));
  Exec("UPDATE plate SET Tag = NULL, StateID = NULL, DeletedRecord = 1 WHERE Tag = 'NEW2'");
  const std::vector<std::string> removed = Plates();
  Type(Box("cMake"), QStringLiteral("audi"));
  {
    ScriptedUser asked{
        {"Row cannot be located for updating. Some values may have been changed since it was last read.", vbOK}};
    EXPECT_FALSE(Editor()->SavePlate());
    EXPECT_EQ(asked.remaining(), 0u);
  }
  EXPECT_EQ(Plates(), removed);
  EXPECT_EQ(Flags(), std::vector<std::string>{Unique("NEW1", ma) + ":1/0"});
  EXPECT_TRUE(Editor()->Modified());
}

// A tag with an apostrophe is found by the duplicate check, opened and saved.
TEST_P(PlateEditorTest, ATagWithAnApostrophe) {
  Editor()->NotifyMenu(QStringLiteral("New"));
  {
    ScriptedUser asked{{"View now?", vbNo}};
    Type(Box("cTag"), QStringLiteral("o'neil"));
    Press(Qt::Key_Tab);
  }
  EXPECT_EQ(Editor()->EditState(), eEditNewRecord);
  {
    ScriptedUser asked{{"Find", Cancelled}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
  }
  Open("O'NEIL", "MA");
  Type(Box("cColor"), QStringLiteral("green"));
  EXPECT_TRUE(Editor()->SavePlate());
  EXPECT_EQ(Rows("SELECT Color FROM plate WHERE Tag = 'O''NEIL'"), std::vector<std::string>{"GREEN"});
}

TEST_P(PlateEditorTest, TheMessageTakesAtMost160Characters) {
  Open("O'NEIL", "MA");
  auto* message = Control<QPlainTextEdit>(16, "sMessage");
  message->setFocus();
  QTest::keyClicks(message, QString(161, QLatin1Char('x')));
  EXPECT_EQ(message->toPlainText().size(), 160);
}

TARNWICK_SCREEN_BACKENDS(PlateEditorTest);

}  // namespace
}  // namespace tw::test
