// A setup editor's save after the embedded database was restored under the working program (a
// copy renamed into its place by another program): the clerk is told the database was replaced
// and what to do, the save is not shown as done, and the file under the name holds no trace.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/frmSUConfig.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/frmMain.h"
#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/Requests.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/DatabaseRestore.h"

namespace tw::test {
namespace {

class DatabaseReplacedSaveTest : public SetupScreenTest {
 protected:
  std::string Sqlite3(const std::string& sql) const {
    return CommandOutput("sqlite3 '" + (database.dir() / "test.db").string() + "' \"" + sql + "\"");
  }
};

TEST_P(DatabaseReplacedSaveTest, TheSaveIsRefusedNamingTheDatabaseAndTheEditStaysUnsaved) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ASSERT_TRUE(ChangeMode(6, Variant(int32_t{103})));
  QApplication::processEvents();
  Control<QComboBox>(6, "cboConfig")->hidePopup();
  QApplication::setActiveWindow(main);
  auto* list = Control<QTreeWidget>(6, "lvConfig");
  for (int r = 0; r < list->topLevelItemCount(); ++r)
    if (list->topLevelItem(r)->text(0).trimmed() == QLatin1String("2")) list->setCurrentItem(list->topLevelItem(r));
  Screen<frmSUConfig>(6)->NotifyMenu(QStringLiteral("Open"));
  const std::string before = Sqlite3("SELECT ElementLong FROM config WHERE ConfigID = 103 AND ElementID = 2");
  ASSERT_FALSE(before.empty());
  Type(Control<QLineEdit>(6, "nValue"), QStringLiteral("77"));

  // The administrator restores yesterday's copy while the program works (the README says not
  // to): SQLite's backup, then the copy renamed into the database's place.
  const std::string db = (database.dir() / "test.db").string();
  const std::string copy = (database.dir() / "copy.db").string();
  ASSERT_EQ(CommandOutput("sqlite3 '" + db + "' '.backup " + copy + "' && rm -f '" + db + "-wal' '" + db +
                          "-shm' && mv '" + copy + "' '" + db + "' && echo restored"),
            "restored");

  user.Then({"was replaced by another file", vbOK});
  EXPECT_FALSE(Screen<frmSUConfig>(6)->SaveElement());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).text,
            "The database " + db +
                " was replaced by another file while this program was working on it. This change was not saved, and "
                "none will be until the program starts again. Close this program and every other program working on "
                "the database (every clerk's desktop program, hotsync and tarnwick-opendb), then start them again: "
                "they will work on the database now under that name.");
  // Nothing shows as saved: the edit is still there to be saved, and the file under the name
  // holds the element as it was.
  EXPECT_EQ(Control<QLineEdit>(6, "nValue")->text(), QStringLiteral("77"));
  EXPECT_NE(Commands().find("Save"), std::string::npos);
  EXPECT_EQ(Sqlite3("SELECT ElementLong FROM config WHERE ConfigID = 103 AND ElementID = 2"), before);
  ScriptedUser leave{{"Save changes?", vbNo}};
  ASSERT_TRUE(ChangeMode(3));
}

// A restore made while the program works, after a save of its own that only its -wal holds; a
// save refused, then the program closed as the box asks (the file's last connection): the file
// under the name is the copy, byte for byte.
class RestoreWhileWorkingTest : public DatabaseReplacedSaveTest {
 protected:
  void RestoreRefuseAndClose(const DatabaseRestore& restore) {
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    db()->Close();  // the test's own connection: the program's are the file's only ones
    const std::filesystem::path file = database.dir() / "test.db";
    const std::filesystem::path copy = database.dir() / "copy.db";
    ASSERT_TRUE(BackUp(file, copy));
    broker().Request(bkrDB_Query,
                     {Variant("UPDATE config SET ElementLong = 55 WHERE ConfigID = 103 AND ElementID = 2")});
    ASSERT_TRUE(ChangeMode(6, Variant(int32_t{103})));
    QApplication::processEvents();
    Control<QComboBox>(6, "cboConfig")->hidePopup();
    QApplication::setActiveWindow(main);
    auto* list = Control<QTreeWidget>(6, "lvConfig");
    for (int r = 0; r < list->topLevelItemCount(); ++r)
      if (list->topLevelItem(r)->text(0).trimmed() == QLatin1String("2")) list->setCurrentItem(list->topLevelItem(r));
    Screen<frmSUConfig>(6)->NotifyMenu(QStringLiteral("Open"));
    Type(Control<QLineEdit>(6, "nValue"), QStringLiteral("77"));

    ASSERT_TRUE(Restore(restore, file, copy));
    const std::string restored = FileBytes(file);
    user.Then({"This change was not saved", vbOK});
    EXPECT_FALSE(Screen<frmSUConfig>(6)->SaveElement());
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user.shown(0).text.find("Close this program"), std::string::npos) << user.shown(0).text;

    // Closed as the box asks: the window, then the program's end.
    ScriptedUser leave{{"Save changes?", vbNo}};
    main->close();
    EXPECT_TRUE(main->isHidden());
    Modes().ClearModeForms();
    delete main;
    main = nullptr;
    LibraryState::Release();

    EXPECT_TRUE(FileBytes(file) == restored) << "the file under the name is no longer the copy";
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
    EXPECT_EQ(IntegrityCheck(file), "ok");
    EXPECT_EQ(Sqlite3("SELECT ElementLong FROM config WHERE ConfigID = 103 AND ElementID = 2"),
              CommandOutput("sqlite3 '" + copy.string() +
                            "' 'SELECT ElementLong FROM config WHERE ConfigID = 103 AND ElementID = 2'"));
  }
};

TEST_P(RestoreWhileWorkingTest, TheReadmesRestoreIsTheFileAfterTheProgramCloses) {
  RestoreRefuseAndClose(kReadmeRestore);
}

TEST_P(RestoreWhileWorkingTest, ACopyOntoTheFileIsTheFileAfterTheProgramCloses) {
  RestoreRefuseAndClose(kCopiedIntoPlace);
}

// Only the embedded database is a file that can be replaced under the program.
INSTANTIATE_TEST_SUITE_P(, DatabaseReplacedSaveTest, ::testing::Values(ado::Backend::SQLite),
                         [](const ::testing::TestParamInfo<ado::Backend>& info) {
                           return TestDatabase::Name(info.param);
                         });
INSTANTIATE_TEST_SUITE_P(, RestoreWhileWorkingTest, ::testing::Values(ado::Backend::SQLite),
                         [](const ::testing::TestParamInfo<ado::Backend>& info) {
                           return TestDatabase::Name(info.param);
                         });

}  // namespace
}  // namespace tw::test
