// The mode manager: the user-level gate, a screen's refusal, the hand-over of mode data,
// the showing and fitting of screens, and the frame services.
#include <set>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "desktop/shell/PlaceholderForm.h"
#include "desktop/shell/SaveTurn.h"
#include "desktop/shell/tests/RecordingModeForm.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

using ModeManagerTest = MainWindowFixture;

TEST_F(ModeManagerTest, UserLevelGateLetsEachLevelIntoItsModesOnly) {
  const std::set<int32_t> all(std::begin(kModes), std::end(kModes));
  struct Case {
    int32_t level;
    std::set<int32_t> allowed;
  };
  const Case cases[] = {
      {0, all},  // nobody has logged in yet
      {1, {1, 3, 11, 13, 21}},
      {2, {1, 3, 11, 13, 14, 15, 19, 21}},
      {3, {1, 3, 11, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23}},
      {4, all},
      {7, {1, 3}},  // a level the system does not know
  };
  for (const Case& c : cases) {
    for (int32_t mode : kModes) {
      SCOPED_TRACE(testing::Message() << "level " << c.level << " mode " << mode);
      Globals().UserLevel = static_cast<eUserLevel>(c.level);
      const bool allowed = c.allowed.count(mode) > 0;
      const int32_t before = Modes().CurrentMode();
      ScriptedUser user;
      if (!allowed) user.Then({"Insufficient User Level", vbOK});
      log.clear();
      EXPECT_EQ(Modes().ChangeMode(mode), allowed);
      if (allowed) {
        EXPECT_EQ(Modes().CurrentMode(), mode);
        EXPECT_EQ(user.size(), 0u);
      } else {
        ASSERT_EQ(user.size(), 1u);
        EXPECT_EQ(user.shown(0).title, "Error");
        EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
        // Refused at the gate: the current screen is neither asked nor hidden.
        EXPECT_EQ(Modes().CurrentMode(), before);
        EXPECT_TRUE(log.empty());
        if (before != 0) {
          EXPECT_TRUE(Form(before)->isVisible());
        }
      }
    }
  }
}

TEST_F(ModeManagerTest, ScreenThatRefusesKeepsTheMode) {
  ASSERT_TRUE(ChangeMode(13));
  Form(13)->consent = false;
  log.clear();
  EXPECT_FALSE(ChangeMode(11));
  EXPECT_EQ(log, std::vector<std::string>{"form13 asked"});
  EXPECT_EQ(Modes().CurrentMode(), 13);
  EXPECT_TRUE(Form(13)->isVisible());
  EXPECT_FALSE(Form(11)->isVisible());
  EXPECT_TRUE(Form(11)->received.empty());
  // Re-entering the refusing screen is refused too, and hands it nothing.
  EXPECT_FALSE(ChangeMode(13, Variant(5)));
  EXPECT_EQ(Form(13)->received.size(), 1u);
}

TEST_F(ModeManagerTest, ModeDataReachesTheScreenAlsoWhenTheModeStays) {
  const Variant first = Variant::Array({Variant(12), Variant(345)});
  ASSERT_TRUE(ChangeMode(13, first));
  RecordingModeForm* form = Form(13);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->resizes, 1);
  EXPECT_EQ(form->geometry(), QRect(QPoint(0, 0), main->ClientArea()->size()));
  EXPECT_FALSE(form->windowEnabledInSetup);  // the window is off while the screen loads
  EXPECT_TRUE(main->isEnabled());

  log.clear();
  const Variant second = Variant::Array({Variant(7), Variant(8)});
  EXPECT_TRUE(ChangeMode(13, second));
  EXPECT_EQ(log, (std::vector<std::string>{"form13 asked", "form13 setup"}));
  ASSERT_EQ(form->received.size(), 2u);
  EXPECT_EQ(form->received[1].size(), 2u);
  EXPECT_EQ(form->received[1].items()[0].toLong(), 7);
  EXPECT_EQ(form->received[1].items()[1].toLong(), 8);
  EXPECT_EQ(form->resizes, 1);  // not re-fitted
  EXPECT_TRUE(form->isVisible());
  // Without data the screen gets an empty value.
  EXPECT_TRUE(ChangeMode(13));
  EXPECT_TRUE(form->received[2].isEmpty());
}

TEST_F(ModeManagerTest, ChangeHidesTheOldScreenShowsAndFitsTheNewAndCaptionsTheWindow) {
  struct Case {
    int32_t mode;
    const char* caption;  // nullptr: the caption stays
  };
  const Case cases[] = {
      {1, "Login"},          {3, "Choose a Function"}, {5, "Bylaw"},
      {6, "Configuration"},  {7, "Allocation"},        {8, "Warden"},
      {10, "Ticket Books"},  {11, "Ticket Lookup"},    {12, "Desktop Book"},
      {13, "Ticket"},        {14, "Receipts Detailed Entry"},
      {15, "Receipts Rapid Entry"}, {16, "Tag"},       {17, "Handheld"},
      {18, "Process"},       {19, "Accounting Entries"}, {20, "Miscellaneous Receipts"},
      {21, "eChalk Lookup"}, {22, "Calendar"},         {23, nullptr},
  };
  int32_t previous = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    main->setWindowTitle(QStringLiteral("before"));
    ASSERT_TRUE(ChangeMode(c.mode));
    EXPECT_EQ(main->windowTitle(), c.caption ? QString::fromLatin1(c.caption) : QStringLiteral("before"));
    EXPECT_TRUE(Form(c.mode)->isVisible());
    if (previous) {
      EXPECT_FALSE(Form(previous)->isVisible());
    }
    EXPECT_EQ(Form(c.mode)->sizeAtResize, main->ClientArea()->size());
    previous = c.mode;
  }
  // Resizing the window fits the current screen again.
  const int before = Form(23)->resizes;
  main->resize(900, 700);
  QCoreApplication::processEvents();
  EXPECT_GT(Form(23)->resizes, before);
  EXPECT_EQ(Form(23)->size(), main->ClientArea()->size());
}

TEST_F(ModeManagerTest, MinimisedWindowFitsTheScreenAtItsNextResize) {
  ASSERT_TRUE(ChangeMode(3));
  main->showMinimized();
  ASSERT_TRUE(ChangeMode(11));
  EXPECT_EQ(Form(11)->resizes, 0);
  EXPECT_EQ(Form(11)->received.size(), 1u);  // the screen is set up all the same
  main->showNormal();
  main->resize(640, 480);
  QCoreApplication::processEvents();
  EXPECT_GT(Form(11)->resizes, 0);
  EXPECT_EQ(Form(11)->size(), main->ClientArea()->size());
}

TEST_F(ModeManagerTest, ErrorInSetupModeDataLeavesTheWindowEnabled) {
  Form(11)->onSetup = [](const Variant&) { throw std::runtime_error("broken screen"); };
  ScriptedUser user{{"broken screen\r\nSource: TarnwickDT", vbOK}};
  EXPECT_TRUE(ChangeMode(11));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Modes().CurrentMode(), 11);
  EXPECT_TRUE(main->isEnabled());
}

// A screen that raises on a command or on its data is never silent: the program's error box
// says what went wrong and where, and the program goes on.
TEST_F(ModeManagerTest, AnErrorAScreenRaisesIsShownNeverSwallowed) {
  class FailingForm : public RecordingModeForm {
   public:
    using RecordingModeForm::RecordingModeForm;
    void NotifyMenu(const QString& command) override {
      RecordingModeForm::NotifyMenu(command);
      if (command == QLatin1String("Save")) throw Error(err::Overflow, "Overflow", "frmFailing");
      if (command == QLatin1String("Print")) throw 42;
    }
  };
  Modes().AddModeForm(13, new FailingForm(log, QStringLiteral("form13")));
  Form(13)->onSetup = [](const Variant&) { throw Error(err::ObjectRequired, "The database did not answer.", "frmFailing"); };
  ScriptedUser user{{"The database did not answer.\r\nSource: frmFailing", vbOK},
                    {"Overflow\r\nSource: frmFailing", vbOK},
                    {"An unexpected error occurred.\r\nSource: TarnwickDT", vbOK}};
  EXPECT_TRUE(ChangeMode(13));
  EXPECT_EQ(Modes().CurrentMode(), 13);
  for (const char* command : {"Save", "Print", "Find"}) Modes().NotifyModeForm(QString::fromLatin1(command));
  EXPECT_EQ(user.remaining(), 0u);
  ASSERT_EQ(user.size(), 3u);
  for (size_t i = 0; i < user.size(); ++i) EXPECT_EQ(user.shown(i).icon, vbCritical) << i;
  EXPECT_EQ(Form(13)->commands, (std::vector<std::string>{"Save", "Print", "Find"}));
  EXPECT_TRUE(main->isEnabled());
}

// A save question, and the save its Yes starts, run once at a time: from inside them (the
// keyboard coming back to a list, a key, a command while the save lets events run) the question
// is not asked again and no command reaches the screen; after them, and after a save that
// failed with an error, the next question is asked and the next command arrives.
TEST_F(ModeManagerTest, ASaveQuestionAndItsSaveRunOnceAtATime) {
  class SavingForm : public RecordingModeForm {
   public:
    using RecordingModeForm::RecordingModeForm;
    void NotifyMenu(const QString& command) override {
      RecordingModeForm::NotifyMenu(command);
      if (command == QLatin1String("Open")) asked.push_back(Ask());
      if (command == QLatin1String("Save")) Save();
    }
    bool Ask() {
      return AskSaveChanges(QStringLiteral("Ticket"), [this] { return Save(); }, [] {});
    }
    bool Save() {
      ++saves;
      if (failing) throw Error(err::Overflow, "Overflow", "frmSaving");
      // What the save's pending events would start.
      inner.push_back(Ask());
      for (const char* word : {"Save", "Open", "Find"}) Modes().NotifyModeForm(QString::fromLatin1(word));
      return true;
    }
    std::vector<bool> asked, inner;
    int saves = 0;
    bool failing = false;
  };
  auto* form = new SavingForm(log, QStringLiteral("form13"));
  Modes().AddModeForm(13, form);
  ASSERT_TRUE(ChangeMode(13));
  ScriptedUser user{{"Save changes?", vbYes}};
  Modes().NotifyModeForm(QStringLiteral("Open"));
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(form->saves, 1);
  EXPECT_EQ(form->asked, std::vector<bool>{true});
  EXPECT_EQ(form->inner, std::vector<bool>{false});
  EXPECT_EQ(form->commands, std::vector<std::string>{"Open"});
  EXPECT_FALSE(SaveTurn::Taken());

  // The Save command holds the turn too: its save asks nothing; then a save that fails lets go.
  Modes().NotifyModeForm(QStringLiteral("Save"));
  EXPECT_EQ(form->saves, 2);
  EXPECT_EQ(form->inner, (std::vector<bool>{false, false}));
  user.Then({"Save changes?", vbYes});
  user.Then({"Overflow\r\nSource: frmSaving", vbOK});
  form->failing = true;
  Modes().NotifyModeForm(QStringLiteral("Open"));
  EXPECT_EQ(form->saves, 3);
  EXPECT_FALSE(SaveTurn::Taken());
  user.Then({"Save changes?", vbCancel});
  EXPECT_FALSE(form->Ask());
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(form->commands, (std::vector<std::string>{"Open", "Save", "Open"}));
}

TEST_F(ModeManagerTest, SetupModeDataMayChangeTheModeItself) {
  Form(13)->onSetup = [](const Variant&) { ChangeMode(12); };
  EXPECT_TRUE(ChangeMode(13));
  EXPECT_EQ(Modes().CurrentMode(), 12);
  EXPECT_TRUE(Form(12)->isVisible());
  EXPECT_FALSE(Form(13)->isVisible());
  EXPECT_TRUE(main->isEnabled());
  EXPECT_EQ(main->windowTitle(), "Desktop Book");
}

TEST_F(ModeManagerTest, TheScreensFirstTabStopHasTheFocusAfterTheChange) {
  QApplication::setActiveWindow(main);
  for (int32_t mode : {13, 11}) {
    auto* layout = new QVBoxLayout(Form(mode));
    auto* label = new QLabel(QStringLiteral("Plate:"));
    auto* first = new QLineEdit;
    first->setObjectName(QStringLiteral("first%1").arg(mode));
    auto* second = new QLineEdit;
    for (QWidget* control : std::initializer_list<QWidget*>{label, first, second}) layout->addWidget(control);
    QWidget::setTabOrder(first, second);
  }
  for (int32_t mode : {13, 11, 13}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(ChangeMode(mode));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("first%1").arg(mode));
  }
}

TEST_F(ModeManagerTest, EmptyStatusShowsReadyAndEmptyCaptionApplications) {
  auto* form = Form(11);
  form->setObjectName(QStringLiteral("frmOPLookup"));  // a program form: it is kept busy
  SetStatus(QStringLiteral("Printing..."), form);
  EXPECT_EQ(main->StatusText(), "Printing...");
  EXPECT_FALSE(form->isEnabled());
  EXPECT_EQ(form->cursor().shape(), Qt::WaitCursor);
  SetStatus(QString(), form);
  EXPECT_EQ(main->StatusText(), "Ready");
  EXPECT_TRUE(form->isEnabled());
  SetMainCaption(QString());
  EXPECT_EQ(main->windowTitle(), "Applications");
}

TEST_F(ModeManagerTest, PlaceholderScreensKeepTheirContract) {
  // The stand-ins replace the recording screens of two modes.
  auto* docketLines = new PlaceholderForm(23, QStringLiteral("frmDKDetail"));
  auto* lookup = new PlaceholderForm(11, QStringLiteral("frmOPLookup"));
  Modes().AddModeForm(23, docketLines);
  Modes().AddModeForm(11, lookup);
  ASSERT_TRUE(ChangeMode(23, Variant(int32_t{417})));
  EXPECT_EQ(main->windowTitle(), "Docket 417");
  auto* label = docketLines->findChild<QLabel*>(QStringLiteral("lMessage"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "This screen is not built yet.");

  // Leaving the search screen switches its commands off.
  main->SetupMenu(QStringLiteral("Login"), true);
  ASSERT_TRUE(ChangeMode(11));
  for (const char* word : {"New", "Open", "Find", "Save"}) main->SetupMenu(QString::fromLatin1(word), true);
  ASSERT_TRUE(ChangeMode(3));
  auto enabled = [this](const char* name) {
    return main->findChild<QAction*>(QString::fromLatin1(name))->isEnabled();
  };
  EXPECT_FALSE(enabled("mnuEditNew"));
  EXPECT_FALSE(enabled("mnuEditOpen"));
  EXPECT_FALSE(enabled("mnuEditFind"));
  EXPECT_TRUE(enabled("mnuEditSave"));  // not one of the search screen's commands
}

}  // namespace
}  // namespace tw::test
