// The configuration list editor (mode 6): the chooser, one value editor per value type with
// the hidden ones still written, the typed codes, the checks of the format list, the change
// flags, and the delete that removes the row.
#include <filesystem>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "broker/Broker.h"
#include "broker/DatabaseFiles.h"
#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/citations/tests/WaitKeys.h"
#include "desktop/setup/frmSUConfig.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "testsupport/TempDir.h"
#include "ui/InputDuringWork.h"

namespace tw::test {
namespace {

class ConfigEditorTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    // Every element of the two lists as a HotSync push leaves them: one change row each.
    Exec("INSERT INTO hhmodconfig (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) SELECT 'Config', 1, "
         "UniqueID, UniqueID + 5000, 0, 0 FROM config WHERE ConfigID IN (103, 109)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  }

  frmSUConfig* Editor() const { return Screen<frmSUConfig>(6); }
  QComboBox* Chooser() const { return Control<QComboBox>(6, "cboConfig"); }
  QTreeWidget* List() const { return Control<QTreeWidget>(6, "lvConfig"); }
  QLineEdit* Box(const char* name) const { return Control<QLineEdit>(6, name); }
  void Enter(const Variant& data) {
    ASSERT_TRUE(ChangeMode(6, data));
    QApplication::processEvents();
    CloseChooser();
  }
  // Closes the chooser's dropped list; the main window is the active one again.
  void CloseChooser() {
    Chooser()->hidePopup();
    QApplication::setActiveWindow(main);
  }
  void Open(const char* code) {
    for (int r = 0; r < List()->topLevelItemCount(); ++r)
      if (List()->topLevelItem(r)->text(0).trimmed() == QLatin1String(code))
        List()->setCurrentItem(List()->topLevelItem(r));
    Editor()->NotifyMenu(QStringLiteral("Open"));
    ASSERT_EQ(Box("nCode")->text(), QString::fromLatin1(code));
  }
  void StartNew(const char* code) {
    Editor()->NotifyMenu(QStringLiteral("New"));
    Type(Box("nCode"), QString::fromLatin1(code));
    Press(Qt::Key_Tab);
  }
  std::vector<std::string> Element(int32_t list, int32_t code) {
    return Rows("SELECT ElementType, ElementText, ElementMemo, ElementLong, ElementDate, Descr, DeletedRecord "
                "FROM config WHERE ConfigID = " + std::to_string(list) + " AND ElementID = " + std::to_string(code));
  }
  std::vector<std::string> Flags(int32_t list) {
    return Rows("SELECT c.ElementID || ':' || h.ModiAttrib || '/' || h.DelAttrib FROM hhmodconfig h JOIN config c "
                "ON c.UniqueID = h.PCUID WHERE c.ConfigID = " + std::to_string(list) +
                " AND (h.ModiAttrib = 1 OR h.DelAttrib = 1) ORDER BY c.ElementID");
  }
};

TEST_P(ConfigEditorTest, EnteringWithoutAListShowsTheChooserDroppedDown) {
  ASSERT_TRUE(ChangeMode(6));
  QApplication::processEvents();  // the chooser drops down once the mode change is over
  EXPECT_EQ(Chooser()->currentText(), QStringLiteral("<Choose Definition Set>"));
  EXPECT_TRUE(Chooser()->view()->isVisible());
  CloseChooser();
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(Commands(), "");
  EXPECT_EQ(Chooser()->itemText(1).toStdString(), broker().Vernacular(eVenCitation));
  EXPECT_EQ(Chooser()->itemText(2), QStringLiteral("   Type"));
  EXPECT_EQ(Chooser()->count(), 49);

  // A list: its title in the caption; a group line: the list hidden, the default caption.
  const int days = Chooser()->findData(103);
  Chooser()->setCurrentIndex(days);
  emit Chooser()->activated(days);
  EXPECT_TRUE(List()->isVisible());
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Days"));
  EXPECT_EQ(Commands(), "Open Find Next Prior");  // a fixed list takes no new elements
  const int group = Chooser()->findText(QStringLiteral("Payment"));
  Chooser()->setCurrentIndex(group);
  emit Chooser()->activated(group);
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Applications"));
}

// The Days menu opens its list, also when it was the list shown last; a fixed list's element
// is changed and flagged, never deleted.
TEST_P(ConfigEditorTest, TheDaysMenuOpensAFixedListWhoseElementsCanBeChanged) {
  Enter(Variant(int32_t{103}));
  ASSERT_TRUE(ChangeMode(3));
  Enter(Variant(int32_t{103}));
  EXPECT_EQ(Editor()->CurrentList(), 103);
  EXPECT_EQ(ListRows(List()).at(0), "1|Early Pay|14");
  Open("2");
  EXPECT_TRUE(Box("nValue")->isVisible());
  EXPECT_FALSE(Box("xValue")->isVisible());
  EXPECT_EQ(Commands(), "Open Find Next Prior");
  Type(Box("nValue"), QStringLiteral("10"));
  EXPECT_TRUE(Editor()->SaveElement());
  EXPECT_EQ(Element(103, 2), std::vector<std::string>{"3|||10|NULL|NIC Days|0"});
  EXPECT_EQ(Flags(103), std::vector<std::string>{"2:1/0"});
  // A number box that holds no number is refused, nothing written.
  Box("nValue")->setText(QStringLiteral("1x"));
  ScriptedUser asked{{"Invalid Value", vbOK}};
  EXPECT_FALSE(Editor()->SaveElement());
  EXPECT_EQ(QApplication::focusWidget(), Box("nValue"));
  EXPECT_EQ(Element(103, 2), std::vector<std::string>{"3|||10|NULL|NIC Days|0"});
  ScriptedUser leave{{"Save changes?", vbNo}};
  ASSERT_TRUE(ChangeMode(3));
}

// A number no Long column holds is refused with the editor's own message: nothing written,
// no change flag for the handhelds.
TEST_P(ConfigEditorTest, NumbersNoColumnHoldsAreRefusedAndFlagNothing) {
  Enter(Variant(int32_t{103}));
  Open("2");
  const std::vector<std::string> before = Element(103, 2);
  Box("nValue")->setMaxLength(12);  // wide enough for the numbers tried, whatever its Max
  for (const char* typed : {"2147483648", "-2147483649", "99999999999"}) {
    SCOPED_TRACE(typed);
    Type(Box("nValue"), QString::fromLatin1(typed));
    ScriptedUser asked{{"Overflow", vbOK}};
    EXPECT_FALSE(Editor()->SaveElement());
    EXPECT_EQ(asked.remaining(), 0u);
    EXPECT_EQ(Element(103, 2), before);
    EXPECT_TRUE(Flags(103).empty());
    EXPECT_TRUE(Editor()->Modified());
  }
  Type(Box("nValue"), QStringLiteral("2147483647"));
  EXPECT_TRUE(Editor()->SaveElement());
  EXPECT_EQ(Element(103, 2), std::vector<std::string>{"3|||2147483647|NULL|NIC Days|0"});

  ASSERT_TRUE(ChangeMode(3));
  Enter(Variant(int32_t{eCfgMiscItems}));
  StartNew("5");
  Type(Box("xDescr"), QStringLiteral("Copy fee"));
  Box("mValue")->setMaxLength(12);
  for (const char* typed : {"214748.37", "250000"}) {
    SCOPED_TRACE(typed);
    Type(Box("mValue"), QString::fromLatin1(typed));
    ScriptedUser asked{{"Overflow", vbOK}};
    EXPECT_FALSE(Editor()->SaveElement());
    EXPECT_EQ(asked.remaining(), 0u);
    EXPECT_TRUE(Element(eCfgMiscItems, 5).empty());
  }
  Type(Box("mValue"), QStringLiteral("214748.36"));
  EXPECT_TRUE(Editor()->SaveElement());
  EXPECT_EQ(Element(eCfgMiscItems, 5), std::vector<std::string>{"6|||2147483600|NULL|Copy fee|0"});

  // A code no Long column holds is no other code.
  Box("nCode")->setMaxLength(12);
  StartNew("99999999999");
  Type(Box("xDescr"), QStringLiteral("Too far"));
  Type(Box("mValue"), QStringLiteral("1"));
  {
    ScriptedUser asked{{"Overflow", vbOK}};
    EXPECT_FALSE(Editor()->SaveElement());
    EXPECT_EQ(asked.remaining(), 0u);
  }
  EXPECT_EQ(Rows("SELECT count(*) FROM config WHERE Descr = 'Too far'"), std::vector<std::string>{"0"});
  ScriptedUser leave{{"Save changes?", vbNo}};
  ASSERT_TRUE(ChangeMode(3));
}

// A money list: a new element's amount in ten-thousandths, the hidden boxes written as they
// stand, its code right-aligned in the list; the delete removes the row and frees the code.
TEST_P(ConfigEditorTest, ANewElementAndItsDelete) {
  Enter(Variant(int32_t{eCfgMiscItems}));
  StartNew("5");
  ASSERT_EQ(Editor()->EditState(), eEditNewRecord);
  EXPECT_EQ(QApplication::focusWidget(), Box("xDescr"));
  Type(Box("xDescr"), QStringLiteral("Copy fee"));
  Type(Box("mValue"), QStringLiteral("12.5"));
  EXPECT_TRUE(Editor()->SaveElement());
  EXPECT_EQ(Element(eCfgMiscItems, 5), std::vector<std::string>{"6|||125000|NULL|Copy fee|0"});
  EXPECT_EQ(Editor()->EditState(), eEditNewKey);
  EXPECT_EQ(List()->topLevelItem(List()->topLevelItemCount() - 1)->text(0), QStringLiteral("   5"));
  EXPECT_EQ(ListRows(List()).back(), "5|Copy fee|12.50");

  // Taken code: "View it now?", Yes opens it.
  {
    ScriptedUser asked{{"That Code number already exists.\r\nView it now?", vbYes}};
    Type(Box("nCode"), QStringLiteral("5"));
    Press(Qt::Key_Tab);
  }
  EXPECT_EQ(Editor()->EditState(), eEditOpen);
  EXPECT_EQ(Box("mValue")->text(), QStringLiteral("12.50"));
  EXPECT_EQ(Commands(), "New Open Delete Find Next Prior");
  {
    ScriptedUser asked{{"Are you sure you wish to delete this Miscellaneous Items?", vbYes}};
    Editor()->NotifyMenu(QStringLiteral("Delete"));
  }
  EXPECT_TRUE(Element(eCfgMiscItems, 5).empty());
  EXPECT_EQ(QApplication::focusWidget(), List());
  StartNew("5");
  EXPECT_EQ(Editor()->EditState(), eEditNewRecord);
}

// The delete of an element the handhelds hold flags their copies.
TEST_P(ConfigEditorTest, ADeletedElementIsFlaggedForTheHandhelds) {
  Enter(Variant(int32_t{ecfgFormat}));
  Open("3");
  ScriptedUser asked{{"Are you sure you wish to delete this Format Strings?", vbYes}};
  Editor()->NotifyMenu(QStringLiteral("Delete"));
  EXPECT_TRUE(Element(ecfgFormat, 3).empty());
  EXPECT_EQ(Rows("SELECT ModiAttrib, DelAttrib FROM hhmodconfig WHERE PCUID NOT IN (SELECT UniqueID FROM config)"),
            std::vector<std::string>{"1|1"});
}

// The date and time formats of list 109 must read back: a date format as today's date, a time
// format as a time of a fixed moment.
TEST_P(ConfigEditorTest, TheFormatListsDateAndTimeFormatsMustReadBack) {
  Enter(Variant(int32_t{ecfgFormat}));
  const struct {
    const char* code;
    const char* format;
    bool accepted;
  } cases[] = {
      {"1", "dd-mmm-yy", true},       {"1", "Short Date", true},     {"1", "mmm d, yyyy", true},
      {"1", "m/d/yyyy hh:nn", false}, {"1", "yyyy", false},          {"1", "", false},
      {"2", "hh:nn", true},           {"2", "Long Time", true},      {"2", "h:nn AM/PM", true},
      {"2", "", false},               {"2", "dddd", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.format);
    Open(c.code);
    Box("xValue")->setText(QString::fromLatin1(c.format));
    std::string shown;
    ScriptedUser asked;
    if (!c.accepted)
      asked.Then({"frmMessage", [&](QDialog& form) {
                    shown = form.findChild<QLabel*>(QStringLiteral("lMessage"))->text().toStdString();
                    return int(QDialog::Accepted);
                  }});
    EXPECT_EQ(Editor()->SaveElement(), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(Element(ecfgFormat, std::stoi(c.code)).at(0).substr(0, 2 + strlen(c.format)),
                std::string("1|") + c.format);
    } else {
      EXPECT_EQ(shown, std::string(*c.code == '1' ? "Date" : "Time") +
                           " format cannot be reinterpreted correctly or \r\nconflicts with the current regional "
                           "settings in \r\nthe Control Panel");
      EXPECT_EQ(main->focusWidget(), Box("xValue"));
      ScriptedUser drop{{"Save changes?", vbNo}};
      Editor()->NotifyMenu(QStringLiteral("Next"));
    }
  }
}

// The cash drawer's device is written to when a receipt prints: typed as the embedded
// database under any name, or as a file SQLite keeps beside it, it is refused where it is
// saved, the typed text left to be mended and nothing stored; a port is saved as before.
TEST_P(ConfigEditorTest, TheCashDrawersDeviceIsNeverTheDatabase) {
  const std::filesystem::path database = OpenDatabaseFile();
  if (database.empty()) GTEST_SKIP() << "the database has no file here";
  TempDir temp;
  std::filesystem::create_hard_link(database, temp / "hard.db");
  std::filesystem::create_symlink(database.parent_path(), temp / "folder");
  const std::string db = database.string();
  const std::string isTheDatabase = " is the database this program is using.";
  const std::string isPart = " is part of the database this program is using (" + db + ").";
  const struct {
    const char* name;
    std::string typed;
    std::string words;
  } rows[] = {
      {"the database", db, db + isTheDatabase},
      {"a hard link", (temp / "hard.db").string(), (temp / "hard.db").string() + isTheDatabase},
      {"through a linked folder", (temp / "folder" / database.filename()).string(),
       (temp / "folder" / database.filename()).string() + isTheDatabase},
      {"the -wal", db + "-wal", db + "-wal" + isPart},
      {"the -journal, not there", db + "-journal", db + "-journal" + isPart},
  };
  Enter(Variant(int32_t{eCfgCashDrawer}));
  Open("1");
  const std::vector<std::string> before = Element(eCfgCashDrawer, eCashDrawerDevice);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Type(Box("xValue"), QString::fromStdString(row.typed));
    const std::string words = row.words + " The cash drawer's device must name the port or device the drawer hangs on.";
    ScriptedUser asked{{words, vbOK}};
    EXPECT_FALSE(Editor()->SaveElement());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.shown(0).text, words);
    EXPECT_EQ(main->focusWidget(), Box("xValue"));
    EXPECT_EQ(Box("xValue")->text().toStdString(), row.typed);
    EXPECT_EQ(Element(eCfgCashDrawer, eCashDrawerDevice), before);
  }
  Type(Box("xValue"), QStringLiteral("COM2:"));
  EXPECT_TRUE(Editor()->SaveElement());
  EXPECT_EQ(Element(eCfgCashDrawer, eCashDrawerDevice).at(0).substr(0, 8), "1|COM2:|");
}

// A clerk typing a list's elements from paper at 200 ms a key: Vehicle Make's new element 4 typed
// in, Ctrl+S saves it, and 5 Enter mazda Enter mazda Ctrl+S types and saves element 5. Typed once
// with no other program, then again with another program holding the list's table (a lock of
// the whole table on a server, the write lock on SQLite) until the wait's box has shown a while,
// the keys going on across the box and past its end: both end alike, each element stored with
// its description and value where they were typed.
TEST_P(ConfigEditorTest, DISABLED_ElementsTypedOnAcrossAWaitEndAsWithNoWait) {
  constexpr int kPace = 200;
  constexpr int kStepMsecs = 30000;
  constexpr int32_t kMake = 702;
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 300;
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  const bool server = TestDatabase::Name(GetParam()) == "PostgreSQL";
  // The two elements as stored, the state of the editor, its boxes and where the keyboard is.
  const auto outcome = [&] {
    std::string stored;
    for (const std::string& row : Rows("SELECT ElementID || ':' || coalesce(Descr, '') || ':' || "
                                       "coalesce(ElementText, '') FROM config WHERE ConfigID = 702 AND ElementID IN "
                                       "(4, 5) ORDER BY ElementID"))
      stored += row + ' ';
    const QWidget* focus = QApplication::focusWidget();
    return "stored " + stored + "; state " + std::to_string(Editor()->EditState()) + "; boxes " +
           Box("nCode")->text().toStdString() + '|' + Box("xDescr")->text().toStdString() + '|' +
           Box("xValue")->text().toStdString() + "; keyboard in " +
           (focus ? focus->objectName().toStdString() : "nothing");
  };
  const QStringList keys{"ctrl+s", "5", "Return", "m", "a", "z", "d", "a", "Return", "m", "a", "z", "d", "a", "ctrl+s"};
  std::string outcomes[2];
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "another program holds the list's table a while" : "no other program");
    Exec("DELETE FROM config WHERE ConfigID = 702 AND ElementID IN (4, 5)");
    Enter(Variant(kMake));
    StartNew("4");
    Type(Box("xDescr"), QStringLiteral("FORD"));
    Type(Box("xValue"), QStringLiteral("FORD"));
    QWidget* from = Box("xValue");
    from->setFocus(Qt::OtherFocusReason);
    std::shared_ptr<ado::Connection> other;
    const auto letGo = [&] {
      if (other) other->CommitTrans();
      other.reset();
    };
    if (waits) {
      other = database.open();
      other->BeginTrans();
      other->Execute(server ? "LOCK TABLE config" : "UPDATE config SET Descr = Descr WHERE ConfigID = 702");
    }
    // With a wait, the stream's head (through the key after Ctrl+S) is typed at once and its tail
    // at the same pace once the box shows: on a loaded machine the box may show later than a whole
    // stream typed at once would take, and then no key would cross it.
    const QStringList head = waits ? keys.mid(0, 2) : keys;
    const QStringList tail = waits ? keys.mid(2) : QStringList();
    std::unique_ptr<ManagedDisplay::ServerTyping> typing;
    std::unique_ptr<ManagedDisplay::ServerTyping> typingOn;
    bool boxSeen = false;
    bool typedWhileItShowed = false;
    QTimer whileItShows;
    whileItShows.setInterval(10);
    QElapsedTimer seen;
    QObject::connect(&whileItShows, &QTimer::timeout, [&] {
      QWidget* box = waitkeys::WaitingBox();
      if (boxSeen || !box || !box->windowHandle()->isExposed()) return;
      if (!seen.isValid()) {
        seen.start();
        typedWhileItShowed = !typing->Done();
      }
      if (!typingOn && !tail.isEmpty() && typing->Done()) {
        typingOn = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(tail, kPace));
        typedWhileItShowed = true;
      }
      const bool allTyped = typing->Done() && (tail.isEmpty() || (typingOn && typingOn->Done()));
      if (!tail.isEmpty() && !typingOn) return;
      // A few keys typed while it shows, the rest after the other program has let go.
      if (seen.elapsed() < 3 * kPace && !allTyped) return;
      boxSeen = true;
      letGo();
    });
    StepPlayer player(kStepMsecs, [&] {
      return "; " + outcome() + (waitkeys::WaitingBox() ? "; the wait's box shows" : "");
    });
    const std::string failed = player.Play({
        {"the value box has the keyboard", [&] { return ManagedDisplay::TakesKeys(*main) && from->hasFocus(); },
         [&] {
           whileItShows.start();
           typing = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(head, kPace));
         }},
        {"every key is typed and has acted",
         [&] {
           return typing->Done() && (tail.isEmpty() || (typingOn && typingOn->Done())) && !waitkeys::WaitingBox() &&
                  !other && !InputHeldDuringWork();
         },
         {}},
    });
    whileItShows.stop();
    letGo();
    EXPECT_EQ(failed, "");
    EXPECT_EQ(typing ? typing->Failure() : "", "");
    EXPECT_EQ(typingOn ? typingOn->Failure() : "", "");
    if (waits) {
      EXPECT_TRUE(boxSeen) << "the wait's box never showed";
      EXPECT_TRUE(typedWhileItShowed) << "the stream ended before the wait's box showed: no key crossed it";
    }
    // Settled: whatever the last key set going is over.
    QTest::qWait(300);
    outcomes[waits ? 1 : 0] = outcome();
    ASSERT_TRUE(ChangeMode(3));
  }
  EXPECT_EQ(outcomes[1], outcomes[0]);
  EXPECT_NE(outcomes[0].find("stored 4:FORD:FORD 5:mazda:mazda ;"), std::string::npos) << outcomes[0];
}

TARNWICK_SCREEN_BACKENDS(ConfigEditorTest);

// The stream above in a copy of this program on Xvfb with openbox, the server repeating held
// keys, once on each database. Skipped only where those programs or xdotool are missing.
TEST(ConfigEditorKeysUnderAWindowManager, ElementsTypedOnAcrossAWaitEndAsWithNoWait) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{})) << failure;
  for (const char* backend : {"SQLite", "PostgreSQL"}) {
    SCOPED_TRACE(backend);
    const ManagedDisplay::Run copy = desktop.RunTests(
        QStringLiteral("ConfigEditorTest.DISABLED_ElementsTypedOnAcrossAWaitEndAsWithNoWait/") + QLatin1String(backend));
    EXPECT_TRUE(copy.PassedOne()) << copy.output;
  }
}

}  // namespace
}  // namespace tw::test
