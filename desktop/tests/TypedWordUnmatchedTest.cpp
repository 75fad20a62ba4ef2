// A word typed into a drop-down that no entry starts with chooses nothing and changes nothing
// stored: the drop-down keeps the entry it held (or none), says that nothing matched while the
// word is typed and after the clerk's Enter, and Ctrl+S then stores the record with that entry,
// or, for a required drop-down that holds none, refuses the save with words naming it. The
// docket line's disposition and the citation's make and ordinance, each a real screen opened
// with a record, the word and its keys real key events, once per backend.
#include <map>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

constexpr int32_t kDocketLines = 23;
constexpr int32_t kCitation = 13;

/// One clerk's session: a record opened, remarks typed (so that Ctrl+S writes), the word typed
/// into the drop-down, Enter, Ctrl+S.
struct Case {
  const char* name;
  int32_t mode;
  const char* setUp;      // SQL that gives the record what the drop-down held
  const char* dropDown;
  const char* word;
  const char* shows;      // what the drop-down shows after the word and after Enter
  const char* sign;       // the word its sign shows ("" for none)
  const char* stored;     // SQL for what the record holds after Ctrl+S
  const char* holds;      // what that is
  bool refused;           // the save is refused with words naming the drop-down
};

// Citation 1003 is a copy of 1000 (make FORD, ordinance EXPIRED METER), opened from book 1.
const Case kCases[] = {
    // Docket 1's line 1, disposed Guilty: neither N nor J begins an entry of the list, which
    // shows the dispositions' descriptions.
    {"DispositionGuiltyThenN", kDocketLines, "update DocketDetail set LineStatus = 'G'", "cboDisposition", "N",
     "Guilty", "N", "select LineStatus from DocketDetail where DocketNo = 1 and DocketLine = 1", "G", false},
    {"DispositionGuiltyThenJ", kDocketLines, "update DocketDetail set LineStatus = 'G'", "cboDisposition", "J",
     "Guilty", "J", "select LineStatus from DocketDetail where DocketNo = 1 and DocketLine = 1", "G", false},
    // A word that runs past every entry: the entry it reached on the way is not kept either.
    {"DispositionGuiltyThenDisX", kDocketLines, "update DocketDetail set LineStatus = 'G'", "cboDisposition",
     "DisX", "Guilty", "DisX", "select LineStatus from DocketDetail where DocketNo = 1 and DocketLine = 1", "G", false},
    // A word that chooses stores its choice, as ever.
    {"DispositionGuiltyThenDismissed", kDocketLines, "update DocketDetail set LineStatus = 'G'", "cboDisposition",
     "Dis", "Dismissed", "", "select LineStatus from DocketDetail where DocketNo = 1 and DocketLine = 1", "D", false},
    // A rescheduled line's "O" is no entry of the list: the list shows none, and keeps it.
    {"DispositionOfARescheduledLineThenN", kDocketLines, "update DocketDetail set LineStatus = 'O'",
     "cboDisposition", "N", "", "N", "select LineStatus from DocketDetail where DocketNo = 1 and DocketLine = 1", "O",
     false},
    {"MakeFordThenX", kCitation, "update citation set MakeID = MakeID where 1 = 0", "cboMake", "X", "Ford", "X",
     "select count(*) from citation where Citation = 1003 and MakeID = "
     "(select UniqueID from config where ConfigID = 702 and ElementID = 1)",
     "1", false},
    // A make the list no longer offers: the list shows none, and the citation keeps it.
    {"UnlistedMakeThenX", kCitation, "update citation set MakeID = 9999 where Citation = 1003", "cboMake", "X", "",
     "X", "select MakeID from citation where Citation = 1003", "9999", false},
    // A required list that holds none (the citation's ordinance is gone): the save names it.
    {"UnlistedOrdinanceThenX", kCitation, "update citation set OrdinanceID = 9999 where Citation = 1003",
     "cboOrdinance", "X", "", "X", "select OrdinanceID from citation where Citation = 1003", "9999",
     true},
};

class TypedWordUnmatchedTest : public ScreenTest {
 public:
  TypedWordUnmatchedTest() { AddEveryScreen(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    BuildWorkingAgency(*db());
    db()->Execute(
        "insert into citation (Book, Citation, BookType, Tag, CitDate, CitTime, AgencyID, OfficerID, OrdinanceID, "
        "StateID, MakeID, ColorID, LocationID, ZoneID, Status, SetFineAmt, EarlyFineAmt, CourtAmt, AdminFee, "
        "FineAllocGroup, CourtAllocGroup, OwnerFName, OwnerLName, OwnerAddr1, OwnerCity, archived) select Book, 1003, "
        "BookType, '8JKL321', CitDate, CitTime, AgencyID, OfficerID, OrdinanceID, StateID, MakeID, ColorID, LocationID, "
        "ZoneID, Status, SetFineAmt, EarlyFineAmt, CourtAmt, AdminFee, FineAllocGroup, CourtAllocGroup, OwnerFName, "
        "OwnerLName, OwnerAddr1, OwnerCity, archived from citation where Citation = 1000");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    snapshot_.Keep(*db());
    kept_ = snapshot_.Take(*db());
  }

 protected:
  std::string One(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Eof() || rs->Fields(0).Value().isNull() ? std::string("<null>") : rs->Fields(0).Value().toText();
  }
  std::string Prompts() const {
    std::string all;
    for (const std::string& text : user.texts()) all += text + "\n";
    return all;
  }
  QWidget* Screen(int32_t mode) const { return Modes().GetModeForm(mode); }

  /// Opens the case's record, the keyboard in it.
  void Open(const Case& c) {
    ActivateForKeys(main);
    if (c.mode == kDocketLines) {
      ASSERT_TRUE(ChangeMode(kDocketLines, Variant(int32_t{1})));
      ActivateForKeys(main);
      QCoreApplication::processEvents();
      ASSERT_EQ(FocusName(), QStringLiteral("lvDetail"));
      PressKey(QStringLiteral("Enter"));
      ASSERT_EQ(FocusName(), QStringLiteral("cboDisposition")) << "the line did not open";
    } else {
      ASSERT_TRUE(ChangeMode(kCitation, Variant::Array({Variant(int32_t{1}), Variant(int32_t{1003})})));
      ActivateForKeys(main);
      QCoreApplication::processEvents();
    }
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
  }

  /// Leaves the mode with nothing kept, the tables as they were at SetUp.
  void PutBack() {
    user.AnswerUnscripted({[](const ScriptedUser::Prompt& box) { return box.buttons == vbYesNoCancel ? vbNo : vbOK; },
                           {}, {}, false});
    ActivateForKeys(main);
    ChangeMode(3);
    user.clear();
    snapshot_.PutBack(*db(), TableSnapshot::Changed(kept_, snapshot_.Take(*db())));
  }

  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
};

TEST_P(TypedWordUnmatchedTest, AWordNoEntryStartsWithChangesNothingStored) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    db()->Execute(c.setUp);
    // A refusal is the save's only question; it is answered OK, and nothing else is asked.
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbOK; }, {}, {}, false});
    ASSERT_NO_FATAL_FAILURE(Open(c));
    QWidget* screen = Screen(c.mode);
    auto* remarks = screen->findChild<QPlainTextEdit*>(QStringLiteral("sRemarks"));
    auto* combo = screen->findChild<QComboBox*>(QLatin1String(c.dropDown));
    ASSERT_NE(remarks, nullptr);
    ASSERT_NE(combo, nullptr);
    // Remarks typed, so that Ctrl+S writes the record.
    remarks->setFocus(Qt::TabFocusReason);
    TypeText(QStringLiteral("SEEN"));
    combo->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FocusName(), QLatin1String(c.dropDown));
    const QString held = combo->currentText();

    TypeText(QLatin1String(c.word));
    EXPECT_EQ(combo->currentText().toStdString(), c.shows) << "while the word is typed";
    EXPECT_EQ(TypedWord::Unmatched(*combo).toStdString(), c.sign) << "the sign while the word is typed";
    PressKey(QStringLiteral("Enter"));
    QCoreApplication::processEvents();
    EXPECT_EQ(combo->currentText().toStdString(), c.shows) << "after Enter";
    EXPECT_EQ(TypedWord::Unmatched(*combo).toStdString(), c.sign) << "the sign after Enter";
    EXPECT_EQ(Prompts(), "");
    if (*c.sign) EXPECT_EQ(combo->currentText(), held) << "the entry held before the word";

    PressKey(QStringLiteral("Ctrl+S"));
    QCoreApplication::processEvents();
    EXPECT_EQ(One(c.stored), c.holds) << "stored after Ctrl+S";
    if (c.refused) {
      EXPECT_NE(Prompts().find(broker().Vernacular(eVenOrdinance) + " is required"), std::string::npos)
          << Prompts();
      EXPECT_EQ(One("select count(*) from citation where Citation = 1003 and Remarks = 'SEEN'"), "0")
          << "the refused save wrote";
    } else {
      EXPECT_EQ(Prompts(), "");
      EXPECT_EQ(One(std::string("select Remarks from ") +
                    (c.mode == kDocketLines ? "DocketDetail where DocketNo = 1 and DocketLine = 1"
                                            : "citation where Citation = 1003")),
                "SEEN")
          << "Ctrl+S did not save";
    }
    PutBack();
  }
}

TARNWICK_SCREEN_BACKENDS(TypedWordUnmatchedTest);

}  // namespace
}  // namespace tw::test
