// A new agency's first hour through the real screens, as the README's "Setting up a new
// agency" tells it: from the built-in administrator on an empty database to a saved, printed,
// found and paid citation, its receipt in the print capture, a docket line and a report.
// The steps' titles, menu items and keys are read from the README itself: a step renamed,
// added or moved there, or a menu item that moved or changed its keys, fails the test.
// With TARNWICK_SHOTS naming a folder it writes the README's picture of each step.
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
#include <QTest>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/citations/CitationScreens.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/payments/PaymentScreens.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/processes/ProcessScreens.h"
#include "desktop/setup/HandheldScreens.h"
#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "ui/UserInterface.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/FocusWalk.h"
#include <iostream>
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
  std::ifstream in(TARNWICK_README);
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
      section.steps.push_back({m[2].str(), {}});
      body = line.substr(m[0].length());
    } else if (section.steps.empty()) {
      intro += line + "\n";
    } else {
      body += "\n" + line;
    }
  }
  if (!section.steps.empty()) section.steps.back().refs = RefsIn(body);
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

class NewAgencyTest : public ScreenTest {
 protected:
  NewAgencyTest() {
    AddCitationScreens(screens);
    AddSetupScreens(screens);
    AddHandheldScreens(screens);
    AddPaymentScreens(screens);
    AddProcessScreens(screens);
    AddDocketScreens(screens);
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
  std::string Keys(const std::string& path) const {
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

  /// Chooses the menu item as the clerk does; fails when it is missing or off.
  void Go(const std::string& path) {
    QAction* item = Item(path);
    ASSERT_NE(item, nullptr) << path << " is not among " << MenuTexts();
    ASSERT_TRUE(item->isEnabled()) << path << " is off";
    item->trigger();
    QApplication::processEvents();
  }

  template <class W>
  W* In(int32_t mode, const char* name) const {
    W* widget = Modes().GetModeForm(mode)->findChild<W*>(QLatin1String(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  /// Types into a box as a clerk does: its text replaced, key by key.
  void Type(int32_t mode, const char* name, const QString& text) {
    auto* box = In<QLineEdit>(mode, name);
    if (!box) return;
    box->setFocus();
    box->selectAll();
    if (text.isEmpty()) QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
  }
  /// Types a key into the box and moves on with Tab, as the editors' keys are entered.
  void TypeKey(int32_t mode, const char* name, const QString& text) {
    Type(mode, name, text);
    UI().SendKey(Qt::Key_Tab, Qt::NoModifier);
  }
  void Choose(int32_t mode, const char* name, const QString& text) {
    auto* combo = In<QComboBox>(mode, name);
    if (!combo) return;
    const int at = combo->findText(text, Qt::MatchStartsWith);
    ASSERT_GE(at, 0) << name << " has no " << text.toStdString();
    combo->setCurrentIndex(at);
    emit combo->activated(at);
  }
  void ChooseData(int32_t mode, const char* name, int value) {
    auto* combo = In<QComboBox>(mode, name);
    if (!combo) return;
    const int at = combo->findData(value);
    ASSERT_GE(at, 0) << name << " has no " << value;
    combo->setCurrentIndex(at);
    emit combo->activated(at);
  }
  void Select(int32_t mode, const char* list, const QString& first) {
    auto* tree = In<QTreeWidget>(mode, list);
    if (!tree) return;
    for (int r = 0; r < tree->topLevelItemCount(); ++r)
      if (tree->topLevelItem(r)->text(0).trimmed() == first) {
        // A click, as the clerk chooses a row.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->topLevelItem(r)).center());
        return;
      }
    FAIL() << list << " lists no " << first.toStdString();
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

  /// Logs in through the login screen; `shot` non-zero takes that step's picture before Login.
  void LogInAs(const QString& userId, const QString& password, size_t shot = 0) {
    QWidget* login = Modes().GetModeForm(1);
    ASSERT_EQ(Modes().CurrentMode(), 1);
    login->findChild<QLineEdit*>(QStringLiteral("cUserID"))->setText(userId);
    login->findChild<QLineEdit*>(QStringLiteral("cPassword"))->setText(password);
    if (shot) Shot(shot);
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnLogin")), Qt::LeftButton);
    ASSERT_EQ(Modes().CurrentMode(), 3) << "the login of " << userId.toStdString() << " did not reach the idle screen";
  }

  /// Adds one element to a configuration list through the configuration editor.
  void AddElement(int32_t list, const char* code, const char* descr, const char* text) {
    ChooseData(6, "cboConfig", list);
    Go("Edit > New");
    TypeKey(6, "nCode", QString::fromLatin1(code));
    Type(6, "xDescr", QString::fromLatin1(descr));
    Type(6, "xValue", QString::fromLatin1(text));
    Go("Edit > Save");
    EXPECT_EQ(One("select ElementText from config where DeletedRecord = 0 and ConfigID = " + std::to_string(list) +
                  " and ElementID = " + code),
              text);
  }
  void CloseConfigChooser() {
    QApplication::processEvents();
    In<QComboBox>(6, "cboConfig")->hidePopup();
    QApplication::setActiveWindow(main);
  }

  /// Enters a citation on the citation screen; `trialOn` non-empty makes it a trial request
  /// of that day.
  void EnterCitation(const QString& plate, const QString& trialOn) {
    Choose(13, "cboAgency", QStringLiteral("HARBOR"));
    Choose(13, "cboOfficer", QStringLiteral("Quill"));
    Choose(13, "cboOrdinance", QStringLiteral("EXPIRED METER"));
    Type(13, "cPlate", plate);
    Choose(13, "cboState", QStringLiteral("CA"));
    Choose(13, "cboMake", QStringLiteral("FORD"));
    Choose(13, "cboColor", QStringLiteral("BLK"));
    Choose(13, "cboLocation", QStringLiteral("MAIN"));
    Type(13, "dCitDate", QStringLiteral("9/1/2004"));
    Type(13, "iCitTime", QStringLiteral("9:15 AM"));
    if (!trialOn.isEmpty()) {
      Choose(13, "cboStatus", QStringLiteral("Trial Requested"));
      Type(13, "dTrialRequest", trialOn);
    }
    Go("Edit > Save");
  }

  TempDir folder;
  ReadmeSection readme = ReadSection();
};

TEST_P(NewAgencyTest, TheReadmesStepsTakeANewDatabaseToAPaidPrintedCitationOnADocket) {
  const std::string citationTerm = "Citation";
  using Steps = std::vector<std::pair<std::string, std::function<void(const ReadmeStep&)>>>;
  const Steps steps = {
      {"Log in as the built-in administrator.",
       [&](const ReadmeStep&) {
         EXPECT_EQ(One("select count(*) from officer"), "0");
         ASSERT_NO_FATAL_FAILURE(LogInAs(QStringLiteral("ADMIN"), QStringLiteral("QUILMERT"), 1));
         EXPECT_EQ(Globals().UserLevel, eUserAdmin);
       }},
      {"Create the agency and its first administrator.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 8);
         user.Then({"New Agency", std::string("Harbor City")});
         Choose(8, "cboAgency", QStringLiteral("<NEW>"));
         EXPECT_EQ(In<QComboBox>(8, "cboAgency")->currentText(), QStringLiteral("HARBOR CITY"));
         Go("Edit > New");
         TypeKey(8, "nBadge", QStringLiteral("100"));
         Type(8, "cFName", QStringLiteral("Rosa"));
         Type(8, "cLName", QStringLiteral("Quill"));
         Type(8, "cPassword", QStringLiteral("harbor"));
         Type(8, "cAgain", QStringLiteral("harbor"));
         ChooseData(8, "cboUserLevel", eUserAdmin);
         Shot(2);
         Go("Edit > Save");
         EXPECT_EQ(One("select UserLevel from officer where Badge = '100' and DeletedRecord = 0"), "4");
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).back()));
         ASSERT_NO_FATAL_FAILURE(LogInAs(QStringLiteral("100"), QStringLiteral("harbor")));
         EXPECT_EQ(Globals().UserLevel, eUserAdmin);
       }},
      {"Fill the reference lists.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 6);
         CloseConfigChooser();
         AddElement(702, "1", "Ford", "FORD");
         AddElement(701, "1", "Black", "BLK");
         AddElement(2000, "1", "Main St", "MAIN");
         AddElement(3000, "1", "Zone 1", "Z1");
         AddElement(602, "1", "California", "CA");
         Shot(3);
       }},
      {"Create the fine and court allocation groups.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 7);
         for (const char* group : {"fine", "court"}) {
           user.Then({"New Allocation Group", std::string(group)});
           Choose(7, "cboGroup", QStringLiteral("<NEW>"));
         }
         EXPECT_EQ(One("select count(*) from allocgroup where GroupID in ('FINE', 'COURT')"), "2");
         Shot(4);
       }},
      {"Enter an ordinance.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 5);
         user.Then({"New Jurisdiction", std::string("city")});
         Choose(5, "cboJurisdiction", QStringLiteral("<NEW>"));
         Go("Edit > New");
         TypeKey(5, "cOrdinanceNo", QStringLiteral("10.12.040"));
         Type(5, "cOrdDescription", QStringLiteral("Expired meter"));
         Type(5, "dOrdEffFrom", QStringLiteral("1/1/2004"));
         Type(5, "mOrdSetAmount", QStringLiteral("35"));
         Type(5, "mOrdEarlyAmount", QStringLiteral("25"));
         Choose(5, "cboOrdAllocation", QStringLiteral("FINE"));
         Choose(5, "cboCourtAllocation", QStringLiteral("COURT"));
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
         TypeKey(10, "nBook", QStringLiteral("1"));
         ChooseData(10, "cboBookType", 1);
         Type(10, "nSeqFrom", QStringLiteral("1000"));
         Type(10, "nSeqThru", QStringLiteral("1049"));
         Go("Edit > Save");
         EXPECT_EQ(One("select SeqFrom || '-' || SeqThru from book where Book = 1"), "1000-1049");
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(1)));
         ASSERT_EQ(Modes().CurrentMode(), 12);
         Select(12, "lvBooks", QStringLiteral("1"));
         Shot(6);
         user.Then({"frmMessage", QDialog::Accepted});
         auto* books = In<QTreeWidget>(12, "lvBooks");
         books->setFocus();
         QTest::keyClick(books, Qt::Key_Return);
         EXPECT_EQ(Modes().CurrentMode(), 3);
       }},
      {"Point the cash drawer at its device, or turn it off.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         CloseConfigChooser();
         ChooseData(6, "cboConfig", eCfgCashDrawer);
         Select(6, "lvConfig", QStringLiteral("1"));
         Go("Edit > Open");
         Type(6, "xValue", QString());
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
       }},
      {"Find it.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 11);
         Type(11, "cTag", QStringLiteral("7ABC"));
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
         screen->nFindBook->setText(QStringLiteral("1"));
         screen->nFindSeq->setText(QStringLiteral("1000"));
         Go("Edit > Find");
         ASSERT_EQ(screen->lvCitations->topLevelItemCount(), 1);
         screen->lvCitations->setFocus();
         Go("Edit > Open");
         const size_t before = PrintedCount();
         user.Then({"frmDetail", [](QDialog& dialog) -> int {
                      auto* w = dynamic_cast<frmDetail*>(&dialog);
                      EXPECT_NE(w, nullptr);
                      if (!w) return QDialog::Rejected;
                      EXPECT_TRUE(w->chkReceipt->isChecked());
                      w->cboTender->setCurrentIndex(w->cboTender->findText(QStringLiteral("Cash"), Qt::MatchStartsWith));
                      for (int i = 0; i < 10 && w->Step() != 99; ++i) w->btnContinue->click();
                      EXPECT_EQ(w->Step(), 99);
                      return dialog.result();
                    }});
         Go("Edit > New");
         EXPECT_EQ(user.remaining(), 0u);
         EXPECT_EQ(One("select Status from citation where Citation = 1000"), std::to_string(eTicketFullyPaid));
         EXPECT_EQ(One("select -sum(TransAmt) from Detail where TransType = 12"), "250000");
         EXPECT_EQ(PrintedCount(), before + 1) << "no receipt in the print capture";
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
         user.Then({"Court Date", QDate(2004, 9, 20)});
         Go("Edit > New");
         EXPECT_EQ(user.remaining(), 0u);
         EXPECT_EQ(One("select count(*) from DocketDetail d join citation c on c.UniqueID = d.CitationUnique "
                       "where c.Tag = '4XYZ789'"),
                   "1");
         Shot(11);
       }},
      {"Run a report.",
       [&](const ReadmeStep& step) {
         ASSERT_NO_FATAL_FAILURE(Go(Screens(step).at(0)));
         ASSERT_EQ(Modes().CurrentMode(), 18);
         QPushButton* report = nullptr;
         for (auto* button : Modes().GetModeForm(18)->findChildren<QPushButton*>())
           if (button->text() == QLatin1String("Daily Deposit Report")) report = button;
         ASSERT_NE(report, nullptr) << "no Daily Deposit Report under Reports";
         const size_t before = PrintedCount();
         user.Then({"frmRunProcess", [](QDialog& d) -> int {
                      d.findChild<QPushButton*>(QStringLiteral("btnActionBEGIN"))->click();
                      d.findChild<QPushButton*>(QStringLiteral("btnActionCLOSE"))->click();
                      return QDialog::Rejected;
                    }});
         user.Then({"frmReportParms", [this](QDialog& d) -> int {
                      Shot(12, &d);
                      d.findChild<QPushButton*>(QStringLiteral("btnAction0"))->click();  // Print
                      return d.result();
                    }});
         report->setFocus();
         QTest::keyClick(report, Qt::Key_Space);
         EXPECT_EQ(user.remaining(), 0u);
         EXPECT_EQ(PrintedCount(), before + 1) << "the report did not reach the print capture";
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
    steps[i].second(step);
    if (HasFatalFailure()) return;
    // Every menu item the step names exists and the README gives its keys.
    for (const MenuRef& ref : step.refs) EXPECT_EQ(ref.keys, Keys(ref.path)) << ref.path;
  }
  for (const MenuRef& ref : readme.intro) EXPECT_EQ(ref.keys, Keys(ref.path)) << ref.path;
  EXPECT_EQ(user.remaining(), 0u);
}


TEST_P(NewAgencyTest, ZZExplore) {
  db()->Execute("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES (601, 1, 1, 'CITY', 'CITY', 0), (600, 1, 1, 'CITY PD', 'Agency Code', 0)");
  db()->Execute("INSERT INTO allocgroup (GroupID, Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord) VALUES ('LOT', 0, 'H', 0, 0, '', '', 0)");
  LogIn(eUserAdmin);
  ActivateForKeys(main);
  for (int mode : {8, 6, 7, 5, 10, 12, 13, 11, 14, 22, 18}) {
    Modes().ChangeMode(mode);
    QApplication::processEvents();
    if (auto* p = QApplication::activePopupWidget()) p->hide();
    ActivateForKeys(main);
    std::string s = "MODE " + std::to_string(mode) + " focus=" + FocusName().toStdString() + ": ";
    for (const char* c : {"cboAgency", "cboJurisdiction", "cboGroup"}) if (mode != 13 && mode != 11) if (auto* combo = Modes().GetModeForm(mode)->findChild<QComboBox*>(c)) { combo->setCurrentIndex(0); emit combo->activated(0); s += "(chose " + combo->currentText().toStdString() + ") "; }
    if (mode == 6) { auto* combo = Modes().GetModeForm(mode)->findChild<QComboBox*>("cboConfig"); int at = combo->findText("Make", Qt::MatchEndsWith); combo->setCurrentIndex(at); emit combo->activated(at); }
    if (mode == 8 || mode == 6 || mode == 5 || mode == 10 || mode==7) {
      for (QAction* a : main->findChildren<QAction*>()) if (a->objectName() == "mnuEditNew" && a->isEnabled()) { a->trigger(); s += "(new) "; }
      QApplication::processEvents();
      s += "focus=" + FocusName().toStdString() + ": ";
    }
    QWidget* start = QApplication::focusWidget();
    if (!start) start = Modes().GetModeForm(mode);
    for (const QString& n : TabWalk(start, 45)) s += n.toStdString() + " ";
    std::cout << s << std::endl;
  }
}

TARNWICK_SCREEN_BACKENDS(NewAgencyTest);

}  // namespace
}  // namespace tw::test
