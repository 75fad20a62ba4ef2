// A new agency's first hour through the real screens, as the README's "Setting up a new
// agency" tells it: from the built-in administrator on an empty database to a saved, printed,
// found and paid citation, its receipt in the print capture, a docket line and a report.
// Every step is typed: real key events on whatever holds the keyboard, in the README's order
// (the login's keys, the menu keys, Tab and Enter through the boxes the step names, the Edit
// menu's shortcuts), so a changed tab order, access key or focus rule fails it.
// The steps' titles, the menu items with their keys and the login's keys are read from the
// README itself: a step renamed, added or moved there, or keys that no longer reach the item,
// fail the test.
// With TARNWICK_SHOTS naming a folder it writes the README's picture of each step:
//   TARNWICK_SHOTS=$PWD/docs build/bin/new_agency_tests --gtest_filter='*SQLite'

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QAbstractItemView>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "ui/UserInterface.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "testsupport/BuildTree.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/PrintedBlanks.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

/// A menu item as the README names it ("Setup > Definitions") with the keys it gives.
struct MenuRef {
  std::string path;
  std::string keys;
};

/// One numbered step of the README's section: its bold title and the menu items it names.
struct ReadmeStep {
  std::string title;
  std::vector<MenuRef> refs;
  std::string text;  // the step's words, on one line
};

/// The screens a step opens: the menu items it names other than the Edit menu's commands.
std::vector<std::string> Screens(const ReadmeStep& step) {
  std::vector<std::string> paths;
  for (const MenuRef& ref : step.refs)
    if (ref.path.rfind("Edit > ", 0) != 0) paths.push_back(ref.path);
  return paths;
}

struct ReadmeSection {
  std::vector<MenuRef> intro;  // the menu items named before the first step
  std::vector<ReadmeStep> steps;
};

std::string Collapse(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

std::vector<MenuRef> RefsIn(const std::string& text) {
  static const std::regex ref(R"(\*\*([^*]+)\*\* \(((?:Alt|Ctrl)\+[^)]*)\))");
  std::vector<MenuRef> refs;
  const std::string flat = Collapse(text);
  for (std::sregex_iterator it(flat.begin(), flat.end(), ref), end; it != end; ++it)
    refs.push_back({(*it)[1].str(), (*it)[2].str()});
  return refs;
}

/// The section "## Setting up a new agency" of the README, split into its numbered steps.
ReadmeSection ReadSection() {
  std::ifstream in(tw::test::SourceTree() / "README.md");
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  const std::string heading = "## Setting up a new agency\n";
  const size_t begin = text.find(heading);
  if (begin == std::string::npos) return {};
  const size_t end = text.find("\n## ", begin + heading.size());
  std::istringstream lines(text.substr(begin + heading.size(), end - begin - heading.size()));
  static const std::regex start(R"(^(\d+)\. \*\*([^*]+)\*\*)");
  ReadmeSection section;
  std::string intro, body;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, start)) {
      if (!section.steps.empty()) section.steps.back().refs = RefsIn(body);
      if (!section.steps.empty()) section.steps.back().text = Collapse(body);
      section.steps.push_back({m[2].str(), {}, {}});
      body = line.substr(m[0].length());
    } else if (section.steps.empty()) {
      intro += line + "\n";
    } else {
      body += "\n" + line;
    }
  }
  if (!section.steps.empty()) section.steps.back().refs = RefsIn(body);
  if (!section.steps.empty()) section.steps.back().text = Collapse(body);
  section.intro = RefsIn(intro);
  return section;
}

QString Plain(const QString& caption) {
  QString out = caption;
  return out.remove(QLatin1Char('&')).trimmed();
}

QString AccessLetter(const QString& caption) {
  const int at = caption.indexOf(QLatin1Char('&'));
  return at >= 0 && at + 1 < caption.size() ? caption.mid(at + 1, 1).toUpper() : QString();
}

/// One thing a clerk does at the login: a key pressed ("Tab", "Enter"), or a text typed.
struct LoginKey {
  bool typed = false;
  std::string what;  // the key, the text in backticks, or "the administrator password"
};

/// The login's keys as a step writes them: "On the login screen type `ADMIN`, Tab, the
/// administrator password (...), Enter, Enter and Enter: ...", what is in brackets left out.
std::vector<LoginKey> LoginKeys(const std::string& text) {
  std::string plain;
  int depth = 0;
  for (char c : text) {
    if (c == '(') ++depth;
    if (depth == 0) plain += c;
    if (c == ')' && depth > 0) --depth;
  }
  const std::string lead = "On the login screen type ";
  const size_t begin = plain.find(lead);
  if (begin == std::string::npos) return {};
  const std::string keys = plain.substr(begin + lead.size(), plain.find(':', begin) - begin - lead.size());
  std::string list = keys;
  for (size_t at; (at = list.find(" and ")) != std::string::npos;) list.replace(at, 5, ", ");
  std::vector<LoginKey> out;
  std::istringstream parts(list);
  for (std::string one; std::getline(parts, one, ',');) {
    one.erase(0, one.find_first_not_of(' '));
    one.erase(one.find_last_not_of(' ') + 1);
    if (one.empty()) continue;
    if (one.size() > 2 && one.front() == '`' && one.back() == '`')
      out.push_back({true, one.substr(1, one.size() - 2)});
    else
      out.push_back({one.rfind("the ", 0) == 0, one});
  }
  return out;
}

class NewAgencyTest : public ScreenTest {
 protected:
  NewAgencyTest() {
    AddEveryScreen(screens);
  }
  void SetUp() override {
    ScreenTest::SetUp();
    ::setenv(kPrintToPdfVariable, Printed().c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    ScreenTest::TearDown();
  }

  fs::path Printed() const { return folder.path() / "printed"; }
  size_t PrintedCount() const {
    size_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(Printed(), ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
  }
  /// The empty blanks of the piece printed last (the capture's names count up).
  std::vector<std::string> BlanksOfTheLastPrint() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(Printed(), ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    if (files.empty()) return {"nothing printed"};
    return EmptyBlanks(PdfText(*std::max_element(files.begin(), files.end())));
  }

  /// The menu item a README path names, or nullptr.
  QAction* Item(const std::string& path) const {
    QStringList parts = QString::fromStdString(path).split(QStringLiteral(" > "));
    QAction* found = nullptr;
    for (QAction* top : main->menuBar()->actions())
      if (Plain(top->text()) == parts[0]) found = top;
    for (int i = 1; found && i < parts.size(); ++i) {
      QMenu* menu = found->menu();
      found = nullptr;
      for (QAction* item : menu ? menu->actions() : QList<QAction*>())
        if (!item->isSeparator() && Plain(item->text()) == parts[i]) found = item;
    }
    return found;
  }

  /// Every menu item, for a failure's message.
  std::string MenuTexts() const {
    std::string all;
    for (QAction* top : main->menuBar()->actions()) {
      all += "\n" + top->text().toStdString() + ":";
      if (top->menu())
        for (QAction* item : top->menu()->actions())
          if (!item->isSeparator()) all += " [" + item->text().toStdString() + "]";
    }
    return all;
  }

  /// The keys that reach a menu item, written as the README writes them.
  std::string MenuKeys(const std::string& path) const {
    QStringList parts = QString::fromStdString(path).split(QStringLiteral(" > "));
    QAction* item = Item(path);
    if (!item) return "(no such item)";
    if (!item->shortcut().isEmpty()) return item->shortcut().toString().toStdString();
    QAction* top = nullptr;
    for (QAction* t : main->menuBar()->actions())
      if (Plain(t->text()) == parts[0]) top = t;
    std::string keys = "Alt+" + AccessLetter(top->text()).toStdString();
    if (AccessLetter(top->text()).isEmpty()) {
      // Reached from the first menu with Right.
      const QList<QAction*> tops = main->menuBar()->actions();
      keys = "Alt+" + AccessLetter(tops.first()->text()).toStdString() + ", Right \u00d7" +
             std::to_string(tops.indexOf(top));
      if (parts.size() == 1) return keys + ", Enter";
    }
    if (parts.size() == 1) return keys;
    const QString letter = AccessLetter(item->text());
    if (!letter.isEmpty()) return keys + ", " + letter.toStdString();
    int downs = 0;
    for (QAction* other : top->menu()->actions()) {
      if (other == item) break;
      if (!other->isSeparator() && other->isVisible()) ++downs;
    }
    if (downs == 0) return keys + ", Enter";
    if (downs == 1) return keys + ", Down, Enter";
    return keys + ", Down \u00d7" + std::to_string(downs) + ", Enter";
  }

  /// The keys the README gives for a menu item: the step's own, else another step's, else
  /// the section's opening ones; nullptr when it gives none.
  const MenuRef* ReadmeKeys(const std::string& path) const {
    if (step_)
      for (const MenuRef& ref : step_->refs)
        if (ref.path == path) return &ref;
    for (const ReadmeStep& other : readme.steps)
      for (const MenuRef& ref : other.refs)
        if (ref.path == path) return &ref;
    for (const MenuRef& ref : readme.intro)
      if (ref.path == path) return &ref;
    return nullptr;
  }

  /// Chooses the menu item as the clerk does: presses the keys the README gives for it on
  /// whatever holds the keyboard; fails when they do not choose it.
  void Go(const std::string& path) {
    QAction* item = Item(path);
    ASSERT_NE(item, nullptr) << path << " is not among " << MenuTexts();
    const MenuRef* ref = ReadmeKeys(path);
    ASSERT_NE(ref, nullptr) << "the README gives no keys for " << path;
    if (!QApplication::activePopupWidget() && QApplication::activeWindow() != main) ActivateForKeys(main);
    QSignalSpy chosen(item, &QAction::triggered);
    Keys(QString::fromStdString(ref->keys));
    ASSERT_EQ(chosen.count(), 1) << ref->keys << " did not choose " << path << " (the focus on "
                                 << FocusName().toStdString() << ")";
  }

  /// Presses a written key sequence ("Tab", "Enter, Enter", "Down ×2") on whatever holds the
  /// keyboard. Every Tab the README names must move the focus: one that leaves it where it
  /// was fails, since the README then names a key that does nothing.
  void Keys(const QString& keys) {
    for (const QString& written : keys.split(QStringLiteral(", "))) {
      QString key = written.trimmed();
      int times = 1;
      const int cross = key.indexOf(QStringLiteral(" \u00d7"));
      if (cross > 0) {
        times = key.mid(cross + 2).toInt();
        key = key.left(cross);
      }
      const bool tab = key == QLatin1String("Tab") || key == QLatin1String("Shift+Tab");
      for (int i = 0; i < times; ++i) {
        QWidget* before = QApplication::focusWidget();
        EXPECT_EQ(PressKeys(key), QStringList()) << keys.toStdString();
        if (tab)
          EXPECT_NE(QApplication::focusWidget(), before)
              << key.toStdString() << " (press " << i + 1 << " of " << keys.toStdString() << ") left the focus on "
              << FocusName().toStdString();
      }
    }
  }
  void Keys(const std::string& keys) { Keys(QString::fromStdString(keys)); }
  void Keys(const char* keys) { Keys(QString::fromUtf8(keys)); }
  /// The focus is on `box`: a changed tab order or focus rule fails here.
  void At(const char* box) {
    EXPECT_EQ(FocusName().toStdString(), box) << "the keys did not bring the focus to " << box;
  }
  /// Types `text` into `box`, which has the focus (a box selects what it held when entered).
  void Fill(const char* box, const QString& text) {
    At(box);
    TypeText(text);
  }
  /// Fills `box` and moves on with Enter.
  void FillOn(const char* box, const QString& text) {
    Fill(box, text);
    Keys("Enter");
  }
  /// A clerk's pause before typing into a combo: what was typed into it a moment ago (less
  /// than the platform's type-ahead interval, at a test's speed) no longer counts.
  static void Pause(QComboBox* combo) {
    if (combo) combo->view()->keyboardSearch(QString());
  }
  /// Chooses in the combo `box` that has the focus by typing the entry's first letters, or
  /// the first characters of the code an entry ends with after " - ".
  void ChooseByTyping(int32_t mode, const char* box, const QString& text) {
    Pause(In<QComboBox>(mode, box));
    Fill(box, text);
    if (auto* combo = In<QComboBox>(mode, box)) {
      const QString shown = combo->currentText().trimmed();
      EXPECT_TRUE(shown.startsWith(text, Qt::CaseInsensitive) ||
                  shown.mid(shown.lastIndexOf(QLatin1String(" - ")) + 3).startsWith(text, Qt::CaseInsensitive))
          << box << " shows " << shown.toStdString() << " after typing " << text.toStdString();
    }
  }
  /// Chooses in `combo`, which has the focus, by typing the entry's first letters.
  void ChooseByTypingIn(QComboBox* combo, const QString& text) {
    EXPECT_EQ(QApplication::focusWidget(), combo) << "the focus is on " << FocusName().toStdString();
    Pause(combo);
    TypeText(text);
    EXPECT_TRUE(combo->currentText().trimmed().startsWith(text, Qt::CaseInsensitive)) << combo->currentText().toStdString();
  }
  /// "Tab to X": presses Tab, each press moving the focus, until `target` has it; fails when
  /// it never comes, and when `target` has the focus already (the README names a Tab too many).
  void TabTo(QWidget* target) {
    ASSERT_NE(target, nullptr);
    ASSERT_NE(QApplication::focusWidget(), target)
        << "the README says Tab to " << target->objectName().toStdString() << ", which has the focus already";
    for (int i = 0; i < 60 && QApplication::focusWidget() != target; ++i) Keys("Tab");
    ASSERT_EQ(QApplication::focusWidget(), target) << "Tab never reaches " << target->objectName().toStdString();
  }
  /// In the open drop-down list of `combo`, moves with Down or Up to the entry carrying
  /// `data` and presses Enter.
  void PickInDropDown(QComboBox* combo, int data) {
    ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the list is not dropped down";
    const int wanted = combo->findData(data);
    ASSERT_GE(wanted, 0) << data;
    for (int i = 0; i < combo->count() && combo->view()->currentIndex().row() != wanted; ++i)
      Keys(combo->view()->currentIndex().row() < wanted ? "Down" : "Up");
    ASSERT_EQ(combo->view()->currentIndex().row(), wanted);
    Keys("Enter");
    EXPECT_EQ(combo->currentIndex(), wanted);
  }

  template <class W>
  W* In(int32_t mode, const char* name) const {
    W* widget = Modes().GetModeForm(mode)->findChild<W*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  std::string One(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Eof() || rs->Fields(0).Value().isNull() ? std::string("-") : rs->Fields(0).Value().toText();
  }

  /// Writes the picture of a step: the main window, or the dialog `shown`.
  void Shot(size_t step, QWidget* shown = nullptr) {
    const char* shots = std::getenv("TARNWICK_SHOTS");
    if (!shots || !*shots || GetParam() != ado::Backend::SQLite) return;
    QApplication::processEvents();
    (shown ? shown : static_cast<QWidget*>(main))
        ->grab()
        .save(QString::fromStdString((fs::path(shots) / ("new-agency-" + std::to_string(step) + ".png")).string()));
  }

  /// Logs in by the login keys of the README's first step: its user ID in backticks stands
  /// for `userId`, "the administrator password" for `password`. `shot` non-zero takes that
  /// step's picture before the last key.
  void LogInByKeys(const QString& userId, const QString& password, size_t shot = 0) {
    ASSERT_EQ(Modes().CurrentMode(), 1);
    ActivateForKeys(main);
    const std::vector<LoginKey> keys = LoginKeys(readme.steps.at(0).text);
    ASSERT_FALSE(keys.empty()) << "the README's first step gives no login keys";
    At("cUserID");
    for (size_t i = 0; i < keys.size(); ++i) {
      if (shot && i + 1 == keys.size()) Shot(shot);
      const LoginKey& key = keys[i];
      if (!key.typed)
        Keys(key.what);
      else if (key.what.find("password") != std::string::npos)
        TypeText(password);
      else if (key.what.rfind("the ", 0) != 0)
        TypeText(userId);
      else
        ADD_FAILURE() << "the login cannot be typed: " << key.what;
    }
    ASSERT_EQ(Modes().CurrentMode(), 3) << "the login of " << userId.toStdString() << " did not reach the idle screen";
  }

  /// Enters the combo's new entry: End chooses "<NEW>", and the box that asks for its code
  /// (answered by the scripted user as `title`) takes `code`.
  void NewGroupEntry(int32_t mode, const char* combo, const char* title, const char* code) {
    At(combo);
    user.Then({title, std::string(code)});
    Keys("End");
    EXPECT_EQ(user.remaining(), 0u) << "End on " << combo << " did not ask for " << title;
    ActivateForKeys(main);
  }

  /// Adds one element to the list the configuration editor shows: Ctrl+N, the code, its
  /// description and its text, Ctrl+S.
  void AddElement(int32_t list, const char* code, const char* descr, const char* text) {
    Go("Edit > New");
    FillOn("nCode", QString::fromLatin1(code));
    FillOn("xDescr", QString::fromLatin1(descr));
    Fill("xValue", QString::fromLatin1(text));
    Go("Edit > Save");
    EXPECT_EQ(One("select ElementText from config where DeletedRecord = 0 and ConfigID = " + std::to_string(list) +
                  " and ElementID = " + code),
              text);
  }

  /// What the README's step "Enter a citation." says to type for the ordinance.
  QString OrdinanceTyped() const {
    for (const ReadmeStep& s : readme.steps) {
      std::smatch typed;
      if (s.title == "Enter a citation." &&
          std::regex_search(s.text, typed, std::regex("the ordinance: type the start of its number, `([^`]+)`")))
        return QString::fromStdString(typed[1].str());
    }
    ADD_FAILURE() << "the README does not say what to type for the ordinance";
    return QStringLiteral("EXPIRED");
  }

  /// Enters a citation on the citation screen by its keys; `trialOn` non-empty makes it a
  /// trial request of that day.
  void EnterCitation(const QString& plate, const QString& trialOn) {
    ActivateForKeys(main);
    ChooseByTyping(13, "cboAgency", QStringLiteral("HARBOR"));
    Keys("Enter");
    ChooseByTyping(13, "cboOfficer", QStringLiteral("Quill"));
    Keys("Enter");
    ChooseByTyping(13, "cboOrdinance", OrdinanceTyped());
    EXPECT_EQ(In<QComboBox>(13, "cboOrdinance")->currentText(), QStringLiteral("EXPIRED METER - 10.12.040"));
    Keys("Enter");
    ChooseByTyping(13, "cboLocation", QStringLiteral("MAIN"));
    Keys("Enter, Enter, Enter");
    FillOn("cPlate", plate);
    ChooseByTyping(13, "cboState", QStringLiteral("CA"));
    Keys("Enter, Enter, Enter");
    ChooseByTyping(13, "cboMake", QStringLiteral("FORD"));
    Keys("Enter");
    ChooseByTyping(13, "cboColor", QStringLiteral("BLK"));
    Keys("Enter");
    FillOn("dCitDate", QStringLiteral("9/1/2004"));
    Fill("iCitTime", QStringLiteral("9:15 AM"));
    if (!trialOn.isEmpty()) {
      Keys("Enter \u00d79");
      ChooseByTyping(13, "cboStatus", QStringLiteral("Trial"));
      Keys("Enter");
      Fill("dTrialRequest", trialOn);
    }
    Go("Edit > Save");
  }

  TempDir folder;
  ReadmeSection readme = ReadSection();
  const ReadmeStep* step_ = nullptr;
};

TEST_P(NewAgencyTest, TheReadmesStepsTakeANewDatabaseToAPaidPrintedCitationOnADocket) {
  const std::string citationTerm = "Citation";
  using Steps = std::vector<std::pair<std::string, std::function<void(const ReadmeStep&)>>>;
  const Steps steps = {
      {"Log in as the built-in administrator.",
       [&](const ReadmeStep&) {
         EXPECT_EQ(One("select count(*) from officer"), "0");
         ASSERT_NO_FATAL_FAILURE(LogInByKeys(QStringLiteral("ADMIN"), QStringLiteral("QUILMERT"), 1));
         EXPECT_EQ(Globals().UserLevel, eUserAdmin);
       }},
      {"Create the agency and its first administrator.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 8);
         NewGroupEntry(8, "cboAgency", "New Agency", "Harbor City");
         EXPECT_EQ(In<QComboBox>(8, "cboAgency")->currentText(), QStringLiteral("HARBOR CITY"));
         Go("Edit > New");
         FillOn("nBadge", QStringLiteral("100"));
         FillOn("cFName", QStringLiteral("Rosa"));
         At("cMName");
         Keys("Enter");
         FillOn("cLName", QStringLiteral("Quill"));
         FillOn("cPassword", QStringLiteral("harbor"));
         FillOn("cAgain", QStringLiteral("harbor"));
         ChooseByTyping(8, "cboUserLevel", QStringLiteral("A"));
         Shot(2);
         Go("Edit > Save");
         EXPECT_EQ(One("select FName || ' ' || LName || '/' || UserLevel from officer where Badge = '100' and "
                       "DeletedRecord = 0"),
                   "ROSA QUILL/4");
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).back()));
         ASSERT_NO_FATAL_FAILURE(LogInByKeys(QStringLiteral("100"), QStringLiteral("harbor")));
         EXPECT_EQ(Globals().UserLevel, eUserAdmin);
       }},
      {"Fill the reference lists.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 6);
         QApplication::processEvents();
         auto* lists = In<QComboBox>(6, "cboConfig");
         const struct {
           int32_t list;
           const char *code, *descr, *text;
         } elements[] = {{702, "1", "Ford", "FORD"},
                         {701, "1", "Black", "BLK"},
                         {2000, "1", "Main St", "MAIN"},
                         {3000, "1", "Zone 1", "Z1"},
                         {602, "1", "California", "CA"}};
         bool first = true;
         for (const auto& e : elements) {
           SCOPED_TRACE(e.list);
           if (!first) {
             // From the code box of the next new element, back to the lists.
             Keys("Tab");
             At("cboConfig");
             Keys("F4");
           }
           first = false;
           ASSERT_NO_FATAL_FAILURE(PickInDropDown(lists, e.list));
           ActivateForKeys(main);
           AddElement(e.list, e.code, e.descr, e.text);
         }
         Shot(3);
       }},
      {"Create the fine and court allocation groups.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 7);
         NewGroupEntry(7, "cboGroup", "New Allocation Group", "fine");
         NewGroupEntry(7, "cboGroup", "New Allocation Group", "court");
         EXPECT_EQ(One("select count(*) from allocgroup where GroupID in ('FINE', 'COURT')"), "2");
         Shot(4);
       }},
      {"Enter an ordinance.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 5);
         NewGroupEntry(5, "cboJurisdiction", "New Jurisdiction", "city");
         Go("Edit > New");
         FillOn("cOrdinanceNo", QStringLiteral("10.12.040"));
         At("cOrdSection");
         Keys("Enter, Enter");
         FillOn("cOrdDescription", QStringLiteral("Expired meter"));
         At("sOrdFullText");
         Keys("Enter, Enter");
         FillOn("dOrdEffFrom", QStringLiteral("1/1/2004"));
         At("dOrdEffThru");
         Keys("Enter, Enter");
         FillOn("mOrdSetAmount", QStringLiteral("35"));
         FillOn("mOrdEarlyAmount", QStringLiteral("25"));
         At("mOrdCourtCost");
         Keys("Enter");
         ChooseByTyping(5, "cboOrdAllocation", QStringLiteral("FINE"));
         Keys("Enter");
         ChooseByTyping(5, "cboCourtAllocation", QStringLiteral("COURT"));
         Go("Edit > Save");
         EXPECT_EQ(One("select FineAllocGroup || '/' || CourtAllocGroup || '/' || SetAmt from ordinance"),
                   "FINE/COURT/350000");
         Shot(5);
       }},
      {"Create a ticket book and give the desktop one.",
       [&](const ReadmeStep& step) {
         user.Then({"Do you wish to remove expired Ordinance from the Handhelds?", vbNo});
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 10);
         Go("Edit > New");
         FillOn("nBook", QStringLiteral("1"));
         ChooseByTyping(10, "cboBookType", QStringLiteral("Parking"));
         Keys("Enter");
         FillOn("nSeqFrom", QStringLiteral("1000"));
         Fill("nSeqThru", QStringLiteral("1049"));
         Go("Edit > Save");
         EXPECT_EQ(One("select BookType || ':' || SeqFrom || '-' || SeqThru from book where Book = 1"), "1:1000-1049");
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(1)));
         ASSERT_EQ(Modes().CurrentMode(), 12);
         At("lvBooks");
         Shot(6);
         user.Then({"frmMessage", QDialog::Accepted});
         Keys("Enter");
         EXPECT_EQ(Modes().CurrentMode(), 3);
       }},
      {"Point the cash drawer at its device, or turn it off.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         QApplication::processEvents();
         ASSERT_NO_FATAL_FAILURE(PickInDropDown(In<QComboBox>(6, "cboConfig"), eCfgCashDrawer));
         ActivateForKeys(main);
         At("lvConfig");
         Go("Edit > Open");
         EXPECT_EQ(In<QLineEdit>(6, "nCode")->text().trimmed(), QStringLiteral("1"));
         At("xDescr");
         Keys("Enter");
         At("xValue");
         Keys("Delete");
         Go("Edit > Save");
         EXPECT_EQ(One("select coalesce(ElementText, '') || '.' from config where ConfigID = 124 and ElementID = 1"),
                   ".");
         Shot(7);
       }},
      {"Enter a citation.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 13);
         EnterCitation(QStringLiteral("7ABC123"), QString());
         EXPECT_EQ(One("select Book || '/' || Citation || '/' || Tag || '/' || SetFineAmt from citation"),
                   "1/1000/7ABC123/350000");
         Shot(8);
         const size_t before = PrintedCount();
         Go("Edit > Print");
         EXPECT_EQ(PrintedCount(), before + 1) << "the citation was not printed";
         EXPECT_EQ(BlanksOfTheLastPrint(), std::vector<std::string>{}) << "the printed citation";
       }},
      {"Find it.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 11);
         At("optIssueDate");
         std::smatch tabs;
         ASSERT_TRUE(std::regex_search(step.text, tabs, std::regex("(Tab \u00d7[0-9]+) reaches the Plate box")))
             << "the README does not say how to reach the Plate box";
         Keys(tabs[1].str());
         Fill("cTag", QStringLiteral("7ABC"));
         Go("Edit > Find");
         auto* found = Modes().GetModeForm(11)->findChild<QTreeWidget*>();
         ASSERT_NE(found, nullptr);
         EXPECT_EQ(found->topLevelItemCount(), 1);
         Shot(9);
         Go("Edit > Open");
         EXPECT_EQ(Modes().CurrentMode(), 13);
         EXPECT_EQ(In<QLineEdit>(13, "cPlate")->text(), QStringLiteral("7ABC123"));
       }},
      {"Take a payment and print its receipt.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 14);
         auto* screen = dynamic_cast<frmOPDetail*>(Modes().GetModeForm(14));
         ASSERT_NE(screen, nullptr);
         FillOn("nFindBook", QStringLiteral("1"));
         Fill("nFindSeq", QStringLiteral("1000"));
         Go("Edit > Find");
         ASSERT_EQ(screen->lvCitations->topLevelItemCount(), 1);
         Go("Edit > Open");
         const size_t before = PrintedCount();
         user.Then({"frmDetail", [this](QDialog& dialog) -> int {
                      auto* w = dynamic_cast<frmDetail*>(&dialog);
                      EXPECT_NE(w, nullptr);
                      if (!w) return QDialog::Rejected;
                      ActivateForKeys(&dialog);
                      EXPECT_TRUE(w->chkReceipt->isChecked());
                      ChooseByTypingIn(w->cboTender, QStringLiteral("Cash"));
                      for (int i = 0; i < 10 && w->Step() != 99 && dialog.isVisible(); ++i) {
                        LookAtTheScreen();  // the clerk looks at each page before pressing on
                        Keys("Alt+N");
                      }
                      EXPECT_EQ(w->Step(), 99);
                      return dialog.result();
                    }});
         Go("Edit > New");
         EXPECT_EQ(user.remaining(), 0u);
         EXPECT_EQ(One("select Status from citation where Citation = 1000"), std::to_string(eTicketFullyPaid));
         EXPECT_EQ(One("select -sum(TransAmt) from Detail where TransType = 12"), "250000");
         EXPECT_EQ(PrintedCount(), before + 1) << "no receipt in the print capture";
         EXPECT_EQ(BlanksOfTheLastPrint(), std::vector<std::string>{}) << "the cash receipt";
         Shot(10);
       }},
      {"Bring a contested citation to a docket.",
       [&](const ReadmeStep& step) {
         Go("Operation > Enter New " + citationTerm);
         ASSERT_EQ(Modes().CurrentMode(), 13);
         EnterCitation(QStringLiteral("4XYZ789"), QStringLiteral("9/20/2004"));
         EXPECT_EQ(One("select Status from citation where Tag = '4XYZ789'"), std::to_string(eTicketTrialRequested));
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 22);
         // The calendar's keys, as the step writes them (the calendar's own test presses them).
         for (const char* words : {"Right and Left move a day, Down and Up a week, Page Down and Page Up a month, "
                                   "and Enter chooses the day"})
           EXPECT_NE(step.text.find(words), std::string::npos) << "the README no longer says: " << words;
         user.Then({"Court Date", QDate(2004, 9, 20)});
         Go("Edit > New");
         EXPECT_EQ(user.remaining(), 0u);
         EXPECT_EQ(One("select count(*) from DocketDetail d join citation c on c.UniqueID = d.CitationUnique "
                       "where c.Tag = '4XYZ789'"),
                   "1");
         Shot(11);
         // The docket's court time, by the keys the step gives, from the list.
         ActivateForKeys(main);
         At("lvDocket");
         Keys("Enter");
         std::smatch tabs;
         ASSERT_TRUE(std::regex_search(step.text, tabs, std::regex("(Tab \u00d7[0-9]+) reaches Time")))
             << "the README does not say how to reach the docket's Time";
         Keys(tabs[1].str());
         Fill("cCourtTime", QStringLiteral("9:30 AM"));
         Go("Edit > Save");
         EXPECT_EQ(One("select CourtTime from Docket"), "930");
       }},
      {"Run a report.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 18);
         QPushButton* report = nullptr;
         for (auto* button : Modes().GetModeForm(18)->findChildren<QPushButton*>())
           if (button->text() == QLatin1String("Daily Deposit Report")) report = button;
         ASSERT_NE(report, nullptr) << "no Daily Deposit Report under Reports";
         std::smatch tabs;
         ASSERT_TRUE(std::regex_search(step.text, tabs, std::regex("(Tab \u00d7[0-9]+) reaches Daily Deposit Report")))
             << "the README does not say how to reach the report's button";
         Keys(tabs[1].str());
         ASSERT_EQ(QApplication::focusWidget(), report) << tabs[1].str() << " reaches " << FocusName().toStdString()
                                                        << ", not " << report->objectName().toStdString();
         // The keys of the run dialog and of the report's dialog, as the step writes them.
         for (const char* words : {"with the focus on Cancel", "Tab to Begin and Enter",
                                   "type the first date, Enter, the last date, Enter, Enter past Combine Dates, "
                                   "and Enter on Print",
                                   "the run dialog closes by itself and the focus is back on the report's button"})
           EXPECT_NE(step.text.find(words), std::string::npos) << "the README no longer says: " << words;
         const size_t before = PrintedCount();
         QDialog* run = nullptr;
         user.Then({"frmRunProcess", [&](QDialog& d) -> int {
                      run = &d;
                      ActivateForKeys(&d);
                      At("btnActionCLOSE");
                      TabTo(d.findChild<QPushButton*>(QStringLiteral("btnActionBEGIN")));
                      Keys("Enter");
                      EXPECT_FALSE(d.isVisible()) << "the run dialog did not close by itself";
                      return QDialog::Accepted;
                    }});
         user.Then({"frmReportParms", [this](QDialog& d) -> int {
                      ActivateForKeys(&d);
                      FillOn("dParam1", QStringLiteral("9/1/2004"));
                      FillOn("dParam2", QStringLiteral("9/3/2004"));
                      At("bParam3");
                      Keys("Enter");
                      At("btnAction0");  // Print
                      Shot(12, &d);
                      Keys("Enter");
                      return d.result();
                    }});
         Keys("Enter");
         EXPECT_EQ(user.remaining(), 0u);
         EXPECT_NE(run, nullptr);
         EXPECT_EQ(PrintedCount(), before + 1) << "the report did not reach the print capture";
         EXPECT_EQ(QApplication::focusWidget(), report) << "the focus is on " << FocusName().toStdString();
       }},
  };

  ASSERT_FALSE(readme.steps.empty()) << "no steps found in the README's \"Setting up a new agency\"";
  std::vector<std::string> written, followed;
  for (const ReadmeStep& s : readme.steps) written.push_back(s.title);
  for (const auto& s : steps) followed.push_back(s.first);
  ASSERT_EQ(written, followed) << "the README's steps and this test's differ";

  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].first);
    const ReadmeStep& step = readme.steps[i];
    step_ = &step;
    steps[i].second(step);
    if (HasFatalFailure()) return;
    // Every menu item the step names exists and the README gives its keys.
    for (const MenuRef& ref : step.refs) EXPECT_EQ(ref.keys, MenuKeys(ref.path)) << ref.path;
  }
  for (const MenuRef& ref : readme.intro) EXPECT_EQ(ref.keys, MenuKeys(ref.path)) << ref.path;
  EXPECT_EQ(user.remaining(), 0u);
}

TARNWICK_SCREEN_BACKENDS(NewAgencyTest);

}  // namespace
}  // namespace tw::test
