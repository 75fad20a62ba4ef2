// The ticket book editor (mode 10): the save checks, a new book free for the handhelds, a
// changed book keeping its usage, and the delete with its confirmation word, its citations
// and the books whose citations have payments or docket lines.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/CitationLocks.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/setup/frmOPBooks.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Recordset.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/PacedKeys.h"
#include "testsupport/SecondClerk.h"

namespace tw::test {
namespace {

class BookEditorTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    Exec("INSERT INTO book (Book, BookType, SeqFrom, SeqThru, HighestSeq, LastOfficerID, LastHandheldID, "
         "PrimaryReserve, AgencyID, DeletedRecord) VALUES (12, 1, 1000, 1049, 1010, 7, 3, 1, 5, 0), "
         "(14, 2, 2000, 2049, 0, 0, 0, 0, NULL, 0)");
    for (int n = 0; n < 3; ++n)
      Exec("INSERT INTO citation (Book, Citation, Status) VALUES (12, " + std::to_string(1001 + n) + ", 1)");
    Exec("INSERT INTO citation (Book, Citation, Status) VALUES (14, 2001, 15)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(10));
  }

  frmOPBooks* Editor() const { return Screen<frmOPBooks>(10); }
  QLineEdit* Box(const char* name) const { return Control<QLineEdit>(10, name); }
  QComboBox* Type() const { return Control<QComboBox>(10, "cboBookType"); }
  QTreeWidget* List() const { return Control<QTreeWidget>(10, "lvBooks"); }
  void Open(const char* book) {
    for (int r = 0; r < List()->topLevelItemCount(); ++r)
      if (List()->topLevelItem(r)->text(0).trimmed() == QLatin1String(book))
        List()->setCurrentItem(List()->topLevelItem(r));
    Editor()->NotifyMenu(QStringLiteral("Open"));
    ASSERT_EQ(Box("nBook")->text(), QString::fromLatin1(book));
  }
  std::string Book(const std::string& where) {
    const auto rows = Rows("SELECT Book, BookType, SeqFrom, SeqThru, HighestSeq, LastDateUsed, LastOfficerID, "
                           "LastHandheldID, PrimaryReserve, AgencyID, DeletedRecord FROM book WHERE " + where);
    return rows.empty() ? "(none)" : rows.at(0);
  }
  std::string Citations(int book) {
    return Rows("SELECT count(*) FROM citation WHERE Book = " + std::to_string(book)).at(0);
  }
};

// Each check in its order with its focus; a range of one citation is a book.
TEST_P(BookEditorTest, ASaveChecksTheNumberTypeAndRange) {
  const struct {
    const char* book;
    int type;  // the type chosen, 0 none
    const char* from;
    const char* thru;
    const char* message;  // empty: saved
    const char* focus;
  } cases[] = {
      {"0", 1, "1", "2", "Book Number required", "nBook"},
      {"30", 0, "1", "2", "Book Type required", "cboBookType"},
      {"30", 1, "0", "2", "Beginning Sequence Number required", "nSeqFrom"},
      {"30", 1, "5", "", "Ending Sequence Number required", "nSeqThru"},
      {"30", 1, "501", "500", "Ending Sequence cannot be lower than Beginning Sequence", "nSeqFrom"},
      {"30", 1, "500", "500", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Editor()->NotifyMenu(QStringLiteral("New"));
    SetupScreenTest::Type(Box("nBook"), QString::fromLatin1(c.book));
    Press(Qt::Key_Tab);
    if (c.type) Type()->setCurrentIndex(Type()->findData(c.type));
    Box("nSeqFrom")->setText(QString::fromLatin1(c.from));
    Box("nSeqThru")->setText(QString::fromLatin1(c.thru));
    ScriptedUser asked;
    if (*c.message) asked.Then({c.message, vbOK});
    EXPECT_EQ(Editor()->SaveBook(), !*c.message);
    if (*c.message) {
      EXPECT_EQ(main->focusWidget()->objectName().toStdString(), c.focus);
      EXPECT_EQ(Book("Book = 30"), "(none)");
      ScriptedUser drop{{"Save changes?", vbNo}, {"Find", Cancelled}};
      Editor()->NotifyMenu(QStringLiteral("Find"));
    }
  }
  // Free for the handhelds: no usage, held by nobody.
  EXPECT_EQ(Book("Book = 30"), "30|1|500|500|0|NULL|0|0|0|NULL|0");
  EXPECT_EQ(List()->topLevelItem(List()->topLevelItemCount() - 1)->text(0), QStringLiteral("  30"));
  EXPECT_EQ(ListRows(List()).back(), "30|Parking Ticket|500|500|||||||");
  EXPECT_EQ(Editor()->EditState(), eEditNewKey);
}

// A changed book keeps its number and its usage; only its type and range change.
TEST_P(BookEditorTest, AChangedBookKeepsItsUsage) {
  Open("12");
  EXPECT_FALSE(Box("nBook")->isEnabled());
  EXPECT_EQ(Type()->currentData().toInt(), 1);
  Type()->setCurrentIndex(Type()->findData(3));
  SetupScreenTest::Type(Box("nSeqThru"), QStringLiteral("1099"));
  EXPECT_TRUE(Editor()->SaveBook());
  EXPECT_EQ(Book("Book = 12"), "12|3|1000|1099|1010|NULL|7|3|1|5|0");
  EXPECT_EQ(ListRows(List()).at(0).substr(0, 29), "12|Code Enforcement|1000|1099");
}

// The confirmation word must be typed exactly; then the book row is cleared and its
// citations go with it.
TEST_P(BookEditorTest, ADeleteNeedsTheWordAndTakesTheCitations) {
  Open("12");
  for (const char* wrong : {"VEXIL", "vexil ", ""}) {
    SCOPED_TRACE(wrong);
    ScriptedUser asked{{"Are you sure you wish to delete this Book?", vbYes},
                       {"Enter vexil password to continue deleting book", std::string(wrong)},
                       {"That wasn't it.", vbOK}};
    Editor()->NotifyMenu(QStringLiteral("Delete"));
    EXPECT_EQ(asked.shown(1).title, "Confirm Delete Request");
    EXPECT_EQ(asked.shown(2).title, "Book Delete");
  }
  {
    ScriptedUser asked{{"Are you sure you wish to delete this Book?", vbYes},
                       {"Enter vexil password to continue deleting book", Cancelled},
                       {"That wasn't it.", vbOK}};
    Editor()->NotifyMenu(QStringLiteral("Delete"));
  }
  EXPECT_EQ(Citations(12), "3");
  ScriptedUser asked{{"Are you sure you wish to delete this Book?", vbYes},
                     {"Enter vexil password to continue deleting book", std::string("vexil")}};
  Editor()->NotifyMenu(QStringLiteral("Delete"));
  EXPECT_EQ(Book("DeletedRecord = 1"), "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|1");
  EXPECT_EQ(Citations(12), "0");
  EXPECT_EQ(Citations(14), "1");
  EXPECT_EQ(ListRows(List()).size(), 1u);
  EXPECT_EQ(Editor()->EditState(), eEditBrowse);
}

// Ctrl+D, and the word typed on into its box as it opens, then Tab and Space typed on to press
// OK: the Tab and Space come before the box could be read and are held back, and the Space is
// not turned into a blank in the word; the clerk's Enter after a look deletes the book.
TEST_P(BookEditorTest, TheWordTypedOnIntoItsBoxIsTheWordTyped) {
  Open("12");
  ActivateForKeys(main);
  // An unscripted "That wasn't it." fails the test.
  ScriptedUser asked{{"Are you sure you wish to delete this Book?", vbYes},
                     {"Enter vexil password to continue deleting book", AnsweredByKeys}};
  PacedKeys clerk;
  std::vector<PacedKeys::Step> steps{clerk.Key(QStringLiteral("Ctrl+D"), 0)};
  for (const char* key : {"v", "e", "x", "i", "l", "Tab", "Space"})
    steps.push_back(clerk.Key(QString::fromLatin1(key), 150));
  QString waiting;
  steps.push_back({"the clerk looks", [](qint64 msecs) { return msecs >= 50; },
                   [&] {
                     if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
                       waiting = box->textValue();
                   },
                   10000});
  steps.push_back(clerk.Key(QStringLiteral("Enter"), 0));
  steps.push_back({"the book is deleted", [this](qint64) { return Citations(12) == "0"; }, {}, 10000});
  EXPECT_EQ(clerk.Play(std::move(steps)), "");
  EXPECT_EQ(waiting.toStdString(), "vexil") << "the box's word when the keys typed on had come";
  EXPECT_EQ(Book("DeletedRecord = 1"), "NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|NULL|1");
  EXPECT_EQ(asked.texts().size(), 2u);
}

// A book whose citations have payments or docket lines is not deleted: nothing is asked.
TEST_P(BookEditorTest, ABookWithPaymentsOrDocketLinesStays) {
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"a payment", "INSERT INTO detail (CitationUnique) SELECT UniqueID FROM citation WHERE Book = 14"},
      {"a docket line", "INSERT INTO docketdetail (DocketNo, DocketLine, CitationUnique) SELECT 1, 1, UniqueID FROM citation WHERE Book = 14"},
  };
  Open("14");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM detail");
    Exec("DELETE FROM docketdetail");
    Exec(c.sql);
    ScriptedUser asked{{"Book 14 has citations with transactions or docket lines and cannot be deleted.", vbOK}};
    Editor()->NotifyMenu(QStringLiteral("Delete"));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Citations(14), "1");
    EXPECT_EQ(Book("Book = 14").substr(0, 4), "14|2");
  }
}

// A clerk who, right after typing the confirmation word, lets `then` run: what another
// workstation does between the delete's questions and its transaction.
class ScriptedUserThen : public ScriptedUser {
 public:
  ScriptedUserThen(std::initializer_list<Step> script, std::function<void()> then)
      : ScriptedUser(script), then_(std::move(then)) {}
  std::optional<QString> ShowInputBox(const QString& prompt, const QString& title,
                                      const QString& defaultText) override {
    std::optional<QString> answer = ScriptedUser::ShowInputBox(prompt, title, defaultText);
    if (then_) then_();
    return answer;
  }

 private:
  std::function<void()> then_;
};

// A payment or a docket line that lands after the questions is found again inside the delete's
// transaction: the delete is refused with the same words and nothing is deleted.
TEST_P(BookEditorTest, APaymentThatLandsWhileTheWordIsTypedKeepsTheBook) {
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"a payment", "INSERT INTO detail (CitationUnique, TransType, TransAmt, DeletedRecord) "
                    "SELECT UniqueID, 12, -500000, 0 FROM citation WHERE Book = 12 AND Citation = 1001"},
      {"a docket line", "INSERT INTO docketdetail (DocketNo, DocketLine, CitationUnique) "
                        "SELECT 1, 1, UniqueID FROM citation WHERE Book = 12 AND Citation = 1002"},
  };
  Open("12");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("DELETE FROM detail");
    Exec("DELETE FROM docketdetail");
    ScriptedUserThen asked{{{"Are you sure you wish to delete this Book?", vbYes},
                            {"Enter vexil password to continue deleting book", std::string("vexil")},
                            {"Book 12 has citations with transactions or docket lines and cannot be deleted.", vbOK}},
                           [&] { Exec(c.sql); }};
    Editor()->NotifyMenu(QStringLiteral("Delete"));
    EXPECT_EQ(asked.remaining(), 0u);
    EXPECT_EQ(asked.shown(2).title, "");
    EXPECT_EQ(Citations(12), "3");
    EXPECT_EQ(Book("Book = 12"), "12|1|1000|1049|1010|NULL|7|3|1|5|0");
  }
}

// A cashier posts on a citation of the book while it is being deleted. The cashier holds its
// transaction open right after its read under the citation's lock until the delete has begun
// and is held back by it (PostgreSQL: the delete's session waits for the lock; SQLite: it has
// begun, and its transaction cannot begin while the cashier's is open). The payment lands and
// the book stays with its citations.
TEST_P(BookEditorTest, ABookDeleteWaitsForACashierPostingOnItsCitation) {
  const int32_t id = std::stoi(Rows("SELECT UniqueID FROM citation WHERE Book = 12 AND Citation = 1001").at(0));
  auto post = [id](Broker& own) {
    BrokerTransaction transaction(own);
    auto citation = LockCitation(id);
    auto rows = own.Request(bkrDetail_CitationUnique, {Variant(id)}).as<ado::Recordset>();
    rows->AddNew();
    rows->Fields("CitationUnique").setValue(Variant(id));
    rows->Fields("TransType").setValue(Variant(int16_t{eTransPayment}));
    rows->Fields("TransAmt").setValue(Variant(int32_t{-500000}));
    rows->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
    rows->Update();
    transaction.Commit();
  };
  Open("12");
  Lineup lineup;
  Clerk cashier(database);
  cashier.Start(lineup, post, [&] { lineup.Hold(); });
  lineup.WaitUntil([&] { return cashier.read || cashier.done; });
  ASSERT_TRUE(cashier.read.load()) << cashier.failure;
  std::atomic<bool> deleting{false};
  std::thread releaser([&] {
    lineup.WaitUntil([&] {
      return deleting && (database.backend() == ado::Backend::SQLite || AnotherSessionWaitsForALock(database));
    });
    lineup.Release();
  });
  {
    ScriptedUserThen asked{{{"Are you sure you wish to delete this Book?", vbYes},
                            {"Enter vexil password to continue deleting book", std::string("vexil")},
                            {"Book 12 has citations with transactions or docket lines and cannot be deleted.", vbOK}},
                           [&] {
                             deleting = true;
                             lineup.Notify();
                           }};
    Editor()->NotifyMenu(QStringLiteral("Delete"));
  }
  releaser.join();
  cashier.Join();
  EXPECT_EQ(Citations(12), "3");
  EXPECT_EQ(Rows("SELECT count(*) FROM detail WHERE CitationUnique = " + std::to_string(id)).at(0), "1");
  EXPECT_EQ(Book("Book = 12").substr(0, 3), "12|");
}

TARNWICK_SCREEN_BACKENDS(BookEditorTest);

}  // namespace
}  // namespace tw::test
