// The citation search on a small agency's citations: the keys as one table, the date options
// on a fixed clock, the saved preferences, and a result opened in the citation screen.
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "desktop/citations/frmOPCitations.h"
#include "desktop/citations/frmOPLookup.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/citations/tests/ScreenControls.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/ProgramVersion.h"
#include "platform/settings/Settings.h"

namespace tw::test {
namespace {

// Each test logs in, moves to mode 11 and reaches the search screen's controls by object name
// through FindControl, which records a failure and returns nullptr when no control matches.
class LookupScreenTest : public CitationFixture {
 public:
  // Four citations: 12/150 open, 12/151 void, 12/152 sent to court, 16/301 archived (a Ford
  // of the university's officer 201).
  void Seed() {
    StoreCitation(12, 150, "XYZ9", "2004-08-01");
    StoreCitation(12, 151, "ABC1", "2004-08-02");
    StoreCitation(12, 152, "XAB12", "2004-08-03");
    // Citations 152 and 301 share 8/3/2004, so a one-day search on that date finds only 12/152
    // unless archived citations are ticked in.
    StoreCitation(16, 301, "QQQ", "2004-08-03");
    // Owner, phone and remarks are set on 150 alone, so each of those text keys narrows the list
    // to that one citation.
    Exec("update citation set OwnerLName = 'SMITH', OwnerFName = 'JOHN', OwnerPhone = '555-1234', "
         "Remarks = 'blue car by the HYDRANT' where Citation = 150");
    // Status 16 is the void citation and status 9 the submitted one; the Open status option leaves
    // both out.
    Exec("update citation set Status = 16 where Citation = 151");
    Exec("update citation set Status = 9 where Citation = 152");
    // The archived citation gets its own agency, officer and make, so the agency, badge and make
    // cases each find it, and only with chkArchive ticked; min() keeps the subquery to one officer
    // if several share badge 201.
    Exec("update citation set archived = 1, AgencyID = " + std::to_string(Element(600, 2)) +
         ", OfficerID = (select min(UniqueID) from officer where Badge = '201'), MakeID = " +
         std::to_string(Element(702, 901)) + " where Citation = 301");
  }

  frmOPLookup* Search() const { return Screen<frmOPLookup>(11); }
  // An index of -1 takes the first control with that name; a non-negative index picks one member
  // of a control array by its "index" property.
  template <class T>
  T* Find(const char* name, int index = -1) const {
    return FindControl<T>(Search(), name, index);
  }
  QLineEdit* Text(const char* name) const { return Find<QLineEdit>(name); }
  QTreeWidget* Results() const { return Find<QTreeWidget>("lvCitations"); }
  // The listed citations as "book/number".
  std::vector<std::string> Listed() const {
    std::vector<std::string> rows;
    for (int i = 0; i < Results()->topLevelItemCount(); ++i)
      rows.push_back((Results()->topLevelItem(i)->text(0).trimmed() + "/" + Results()->topLevelItem(i)->text(1).trimmed())
                         .toStdString());
    return rows;
  }
  // Selects the first item whose text starts with `start`, so "UNIV" or "Ford" match longer item
  // texts; when nothing matches, the selection is left as it was and the test fails.
  void Pick(const char* combo, const QString& start) {
    QComboBox* list = Find<QComboBox>(combo);
    for (int i = 0; i < list->count(); ++i)
      if (list->itemText(i).startsWith(start)) return list->setCurrentIndex(i);
    ADD_FAILURE() << "no item " << start.toStdString() << " in " << combo;
  }
  // Clicks only when the state differs, so calling it twice changes nothing, and the screen's
  // click handler, which saves the preference, runs only for a real change.
  void Tick(const char* box, bool on) {
    if (Find<QCheckBox>(box)->isChecked() != on) Find<QCheckBox>(box)->click();
  }
};

// Every case starts from New with both check boxes unticked, so one case's criteria or ticks never
// carry into the next.
TEST_P(LookupScreenTest, EachKeyNarrowsTheListAsTheBrokerAndTheStatusOptionsSay) {
  Seed();
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(11));
  using S = LookupScreenTest;
  const struct Case {
    const char* name;
    std::function<void(S&)> fill;
    std::vector<std::string> listed;
  } cases[] = {
      {"plate fragment", [](S& t) { t.Text("cTag")->setText("YZ"); }, {"12/150"}},
      {"owner name prefix", [](S& t) { t.Text("cOwner")->setText("SMI"); }, {"12/150"}},
      {"phone fragment", [](S& t) { t.Text("nTelephone")->setText("1234"); }, {"12/150"}},
      {"keyword in remarks", [](S& t) { t.Text("cKeywords")->setText("HYDRANT"); }, {"12/150"}},
      {"book and number pick one citation whatever else is asked",
       [](S& t) {
         // Book and number together find 16/301 despite the tag NOPE and chkArchive being
         // unticked: they override the other keys and the archive filter.
         t.Text("nBook")->setText("16");
         t.Text("nSeq")->setText("301");
         t.Text("cTag")->setText("NOPE");
       },
       {"16/301"}},
      {"agency, archived ticked", [](S& t) { t.Pick("cboAgency", "UNIV"); t.Tick("chkArchive", true); }, {"16/301"}},
      // FORD / Ford shows as the description alone.
      {"make, archived ticked",
       [](S& t) {
         t.Pick("cboMake", "Ford");
         // The combo shows the description alone, "Ford", not the code with it.
         EXPECT_EQ(t.Find<QComboBox>("cboMake")->currentText(), "Ford");
         t.Tick("chkArchive", true);
       },
       {"16/301"}},
      {"badge, archived ticked", [](S& t) { t.Text("nBadge")->setText("201"); t.Tick("chkArchive", true); }, {"16/301"}},
      {"Open leaves out void and submitted citations", [](S& t) { t.Text("nBook")->setText("12"); }, {"12/150"}},
      {"Submitted ticked lets status 9 in",
       [](S& t) {
         t.Text("nBook")->setText("12");
         t.Tick("chkSubmitted", true);
       },
       {"12/150", "12/152"}},
      {"Specific without a status picked applies no status condition",
       [](S& t) {
         t.Text("nBook")->setText("12");
         // optStatus index 1 is Specific; with no statuses chosen yet, all three book-12 citations
         // come back, void and submitted included.
         t.Find<QRadioButton>("optStatus", 1)->click();
       },
       {"12/150", "12/151", "12/152"}},
      {"one From date searches that day",
       [](S& t) {
         // Date option 2 is the one that enables the date boxes, as the clock test shows. From
         // alone is 8/3/2004; Submitted is ticked because 12/152 has status 9.
         t.Find<QRadioButton>("optIssueDate", 2)->click();
         t.Text("dIssuedFrom")->setText("8/3/2004");
         t.Tick("chkSubmitted", true);
       },
       {"12/152"}},
      {"one Thru date searches that day",
       [](S& t) {
         // Thru alone is 8/1/2004, which only 12/150 was issued on.
         t.Find<QRadioButton>("optIssueDate", 2)->click();
         t.Text("dIssuedThru")->setText("8/1/2004");
       },
       {"12/150"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Search()->NotifyMenu(QStringLiteral("New"));
    Tick("chkArchive", false);
    Tick("chkSubmitted", false);
    c.fill(*this);
    // Find is enabled once any criterion is filled.
    EXPECT_TRUE(CommandOn("Find"));
    Search()->NotifyMenu(QStringLiteral("Find"));
    EXPECT_EQ(Listed(), c.listed);
    // A search that matches shows no message box.
    EXPECT_EQ(user.size(), 0u);
    // Open follows the list: enabled only when at least one row was found.
    EXPECT_EQ(CommandOn("Open"), !c.listed.empty());
  }
  // The one-day searches filled the other box with the same text.
  EXPECT_EQ(Text("dIssuedFrom")->text(), "8/1/2004");
}

TEST_P(LookupScreenTest, NoCriterionTurnsFindOffButSearchStillRunsAndReportsNoMatch) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(11));
  EXPECT_FALSE(CommandOn("Find"));
  EXPECT_TRUE(CommandOn("New"));
  // Book 0 and blank keywords do not count as criteria, so Find stays off.
  Text("nBook")->setText("0");
  EXPECT_FALSE(CommandOn("Find"));
  Text("cKeywords")->setText("  ");
  EXPECT_FALSE(CommandOn("Find"));
  // The expected message and title are built from CitationTerm, so the test holds whatever term is
  // configured.
  const std::string term = CitationTerm().toStdString();
  user.Then({"No " + term + " matches all of the specified search criteria.", vbOK});
  // The Search button still runs with no criteria and reports no match in an information box.
  Find<QPushButton>("btnSearch")->click();
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Find " + term);
  EXPECT_EQ(user.shown(0).icon, vbInformation);
  EXPECT_FALSE(CommandOn("Open"));
}

TEST_P(LookupScreenTest, DateOptionsCountBackFromTheClock) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(11));
  // The clock is fixed at 10 Mar 2005 9:00. Option 0 starts six days back (3/4), and options 1 and
  // 2 start thirty days back (2/8, through the 28 days of February); only option 2 enables the
  // boxes. The expected texts carry a leading space.
  Clock::Set(DateSerial(2005, 3, 10) + TimeSerial(9, 0, 0));
  const struct {
    int option;
    const char* from;
    const char* thru;
    bool enabled;
  } cases[] = {{0, " 3/4/2005", " 3/10/2005", false}, {1, " 2/8/2005", " 3/10/2005", false},
               {2, " 2/8/2005", " 3/10/2005", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    Find<QRadioButton>("optIssueDate", c.option)->click();
    EXPECT_EQ(Text("dIssuedFrom")->text(), c.from);
    EXPECT_EQ(Text("dIssuedThru")->text(), c.thru);
    EXPECT_EQ(Text("dIssuedFrom")->isEnabled(), c.enabled);
    EXPECT_EQ(Text("dIssuedThru")->isEnabled(), c.enabled);
  }
}

// Clicking chkArchive writes "1" at once, while the untouched chkSubmitted has no key yet, so the
// default "none" comes back. Two clicks on chkSubmitted leave "0".
TEST_P(LookupScreenTest, TheTwoCheckBoxesAreSavedAtEveryClickAndReadAtLoad) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(11));
  EXPECT_FALSE(Find<QCheckBox>("chkArchive")->isChecked());
  Find<QCheckBox>("chkArchive")->click();
  EXPECT_EQ(GetSetting(AppName(), "Preferences", "SearchArchive"), "1");
  EXPECT_EQ(GetSetting(AppName(), "Preferences", "SearchSubmitted", "none"), "none");
  Find<QCheckBox>("chkSubmitted")->click();
  Find<QCheckBox>("chkSubmitted")->click();
  EXPECT_EQ(GetSetting(AppName(), "Preferences", "SearchSubmitted"), "0");

  // A fresh screen's Form_Load reads both saved settings back into its boxes.
  frmOPLookup again;
  again.Form_Load();
  EXPECT_TRUE(again.findChild<QCheckBox*>("chkArchive")->isChecked());
  EXPECT_FALSE(again.findChild<QCheckBox*>("chkSubmitted")->isChecked());
}

TEST_P(LookupScreenTest, ResultsAreWalkedAndOpenedFromTheKeyboardAndTheScreenKeepsItsCriteria) {
  Seed();
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(11));
  Text("nBook")->setText("12");
  Find<QRadioButton>("optStatus", 1)->click();
  // Book 12, Specific with no statuses, and the CITY agency give all three book-12 citations.
  Pick("cboAgency", "CITY");
  Search()->NotifyMenu(QStringLiteral("Find"));
  ASSERT_EQ(Listed().size(), 3u);
  Results()->clearSelection();
  // After the selection is cleared, Next lands on row 1. Two more Nexts stop at row 2, the last,
  // so Next does not wrap; Prior with no selection goes back to row 1.
  Search()->NotifyMenu(QStringLiteral("Next"));
  EXPECT_EQ(Results()->indexOfTopLevelItem(Results()->currentItem()), 1);
  Search()->NotifyMenu(QStringLiteral("Next"));
  Search()->NotifyMenu(QStringLiteral("Next"));
  EXPECT_EQ(Results()->indexOfTopLevelItem(Results()->currentItem()), 2);
  Results()->clearSelection();
  Search()->NotifyMenu(QStringLiteral("Prior"));
  EXPECT_EQ(Results()->indexOfTopLevelItem(Results()->currentItem()), 1);

  // Enter on the list opens the selected citation.
  Results()->setFocus();
  // Enter with the list focused opens row 1, 12/151, in the citation screen (mode 13).
  UI().SendKey(Qt::Key_Return, Qt::NoModifier);
  EXPECT_EQ(Modes().CurrentMode(), 13);
  ASSERT_NE(Citations(), nullptr);
  EXPECT_EQ(Citations()->CitationNo(), 151);
  EXPECT_EQ(Citations()->BookNo(), 12);

  // Back at the search: the typed criteria stay, the agency and the list are reset.
  ASSERT_TRUE(ChangeMode(11));
  EXPECT_EQ(Text("nBook")->text(), "12");
  EXPECT_TRUE(Find<QRadioButton>("optStatus", 1)->isChecked());
  EXPECT_EQ(Find<QComboBox>("cboAgency")->currentIndex(), -1);
  EXPECT_EQ(Results()->topLevelItemCount(), 0);
}

TEST_P(LookupScreenTest, ChosenStatusesActAtOnceAndInEveryLaterSearch) {
  Seed();
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(11));
  Text("nBook")->setText("12");
  Find<QRadioButton>("optStatus", 1)->click();
  // The dialog step ticks statuses 16 and 9 and presses action button 0, which confirms the
  // choice.
  user.Then({"frmChooseStatuses", [](QDialog& dialog) {
               for (QCheckBox* box : dialog.findChildren<QCheckBox*>("chkStatus"))
                 if (box->property("tag").toString() == "16" || box->property("tag").toString() == "9") box->click();
               for (QPushButton* button : dialog.findChildren<QPushButton*>("btnAction"))
                 if (button->property("index").toInt() == 0) button->click();
               return dialog.result();
             }});
  Find<QPushButton>("btnStatus")->click();
  // The chosen statuses come back in status order, 9 before 16, and the list is searched again at
  // once, before any Find.
  EXPECT_EQ(Search()->ChosenStatuses(), (std::vector<std::string>{"9", "16"}));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"12/151", "12/152"}));
  Search()->NotifyMenu(QStringLiteral("Find"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"12/151", "12/152"}));
  // "Open" leaves the list of statuses alone for the next "Specific".
  Find<QRadioButton>("optStatus", 0)->click();
  EXPECT_FALSE(Find<QPushButton>("btnStatus")->isEnabled());
  Search()->NotifyMenu(QStringLiteral("Find"));
  EXPECT_EQ(Listed(), (std::vector<std::string>{"12/150"}));
  EXPECT_EQ(Search()->ChosenStatuses(), (std::vector<std::string>{"9", "16"}));
}

// Runs each TEST_P of this fixture once per backend parameter.
TARNWICK_SCREEN_BACKENDS(LookupScreenTest);

}  // namespace
}  // namespace tw::test
