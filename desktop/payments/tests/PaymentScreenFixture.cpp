// The payment screens' fixture.
#include "desktop/payments/tests/PaymentScreenFixture.h"

#include <optional>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "broker/Broker.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "desktop/payments/RapidPayment.h"
#include "desktop/payments/PaymentScreens.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/payments/tests/StoredRows.h"
#include "platform/ado/Connection.h"
#include "desktop/shell/StartUp.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "testsupport/SecondClerk.h"

namespace tw::test {

// Builds a screen test for the payment screens. It registers them, seeds the config lists they
// read, logs in an admin, fixes the payment date, sends receipt printing into a temporary folder
// and points the cash drawer at a plain file. Helpers write citation and Detail rows with plain
// SQL and read them back through One. Other helpers drive the mode-14 search and open, and script
// the frmDetail wizard through the ScriptedUser queue. ShowCitation must open a citation before
// NewTransaction, because NewTransaction sends "New" to that details screen. PayAtAnotherDesk
// posts a rapid payment from a second clerk with its own broker and thread.
PaymentScreenFixture::PaymentScreenFixture() { AddPaymentScreens(screens); }

void PaymentScreenFixture::TearDown() {
  ::unsetenv(kPrintToPdfVariable);
  ScreenTest::TearDown();
}

void PaymentScreenFixture::SetUp() {
  ScreenTest::SetUp();
  ::setenv(kPrintToPdfVariable, (receipts_ / "printed").c_str(), 1);
  // The insert below appends ElementType 1 and DeletedRecord 0 to each tuple.
  const char* elements[] = {
      // list, element, text, description
      "104, 1, 'FINE', 'Fine'",          "104, 4, 'NSF', 'Returned Check'",  "104, 11, 'ADJ', 'Adjustment'",
      "104, 12, 'PMT', 'Payment'",       "105, 1, 'EARLY', 'Early Payment'", "105, 2, 'NC', 'No Contest'",
      "105, 3, 'CG', 'Court Guilty'",    "105, 4, 'FEE', 'Fee Only'",        "105, 5, 'DEF', 'Default'",
      "105, 6, 'COL', 'Collection'",     "900, 1, 'Cash', 'Cash'",           "900, 10, 'CHK', 'Check'",
      "900, 12, 'PA', 'PA Check'",       "900, 20, 'VISA', 'Visa'",          "900, 30, 'DEBIT', 'Debit Card'",
  };
  // The lists are deleted first, so seeding a database that already holds them does not duplicate
  // any element.
  Exec("delete from config where ConfigID in (104, 105, 900)");
  for (const char* e : elements)
    Exec(std::string("insert into config (ConfigID, ElementID, ElementText, Descr, ElementType, DeletedRecord) values (") +
         e + ", 1, 0)");
  // Elements 1 and 10 of list 103 are removed, and only element 10 is written back, with
  // ElementLong 45.
  Exec("delete from config where ConfigID = 103 and ElementID in (1, 10)");
  Exec("insert into config (ConfigID, ElementID, ElementLong, ElementType, DeletedRecord) values (103, 10, 45, 3, 0)");
  LogIn(eUserAdmin);
  // A fixed payment date keeps the date checks in the screens the same on every run.
  Globals().PaymentDate = DateSerial(2010, 3, 20);
  // The cash drawer, kicked after each printed receipt, is a plain file.
  std::ofstream(receipts_ / "drawer.bin", std::ios::binary);
  broker().Request(bkrConfig_Set_Value, {Variant(eCfgCashDrawer), Variant(eCashDrawerDevice),
                                         Variant((receipts_ / "drawer.bin").string())});
}

void PaymentScreenFixture::PayAtAnotherDesk(int32_t number, int32_t amount) {
  const double date = Globals().PaymentDate;
  // Written by the lambda on the other clerk's thread and read only after Join.
  std::optional<payments::PostingFailure> failure;
  Lineup lineup;
  Clerk other(database);
  other.Start(lineup, [&](Broker& own) {
    auto row = own.Request(bkrCitation_Book_Seq, {Variant(12), Variant(number)}).as<ado::Recordset>();
    // When 12/number isn't found, nothing is posted and failure stays empty.
    if (!row || row->Eof()) return;
    const int32_t id = row->Fields("UniqueID").Value().toLong();
    auto detail = own.Request(bkrDetail_CitationUnique, {Variant(id)}).as<ado::Recordset>();
    payments::RapidPayment payment;
    payment.citationUnique = id;
    payment.book = 12;
    payment.number = number;
    // What the desk loaded, taken before posting, so PostRapidPayment can compare it with the rows
    // it finds.
    payment.shown = payments::ReadAsShown(*row, *detail);
    payment.fineAllocGroup = row->Fields("FineAllocGroup").Value().toText();
    // Only the set fine is ticked; the balance, tender amount and cash payment all equal `amount`,
    // so the posting settles exactly.
    payment.ticks = {.set = true};
    payment.amounts.set = amount;
    payment.balance = amount;
    payment.tender = eTenderCash;
    payment.tenderAmount = amount;
    payment.receiptDate = payment.paymentDate = date;
    failure = payments::PostRapidPayment(own, detail, payment);
  });
  // Join waits for the lambda to finish, so failure is complete before it is read.
  other.Join();
  EXPECT_TRUE(other.failure.empty()) << other.failure;
  // gtest evaluates the streamed message only when the expectation fails, that is only when
  // failure holds a value.
  EXPECT_FALSE(failure.has_value()) << failure->description;
}

// The citation's vernacular word is looked up, so the text matches the description
// PostRapidPayment returns when the citation changed.
std::string PaymentScreenFixture::ChangedWords() {
  return "This " + LookupVernacular(eVenCitation).toStdString() +
         " was changed by another user after it was opened here. Nothing was posted: look at it again.";
}

frmOPDetail* PaymentScreenFixture::Details() const { return Screen<frmOPDetail>(14); }

size_t PaymentScreenFixture::PrintedCount() const {
  const std::filesystem::path folder = receipts_ / "printed";
  std::error_code error;
  // The error_code overload returns false instead of throwing, so a missing folder counts as 0.
  if (!std::filesystem::is_directory(folder, error)) return 0;
  size_t count = 0;
  // Only regular files count; subfolders are skipped.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) ++count;
  return count;
}

void PaymentScreenFixture::Exec(const std::string& sql) { db()->Execute(sql); }

std::string PaymentScreenFixture::One(const std::string& sql) { return FirstValue(db(), sql); }

int32_t PaymentScreenFixture::StoreCitation(int32_t number, const std::string& citDate,
                                            const std::string& latePayDate) {
  // An empty latePayDate is written as SQL NULL, not as an empty string.
  const std::string late = latePayDate.empty() ? "NULL" : "'" + latePayDate + "'";
  Exec("insert into citation (Book, Citation, BookType, Tag, CitDate, LatePayDate, Status, SetFineAmt, EarlyFineAmt,"
       " CourtAmt, AdminFee, FineAllocGroup, CourtAllocGroup, OwnerFName, OwnerMName, OwnerLName, OwnerAddr1,"
       " OwnerCity, archived) values (12, " +
       std::to_string(number) + ", 1, 'ABC123', '" + citDate + "', " + late +
       ", 1, 500000, 300000, 200000, 50000, 'FINEGRP', 'COURTGRP', 'ANN', 'B', 'ADAMS', '1 MAIN ST', 'SPRINGFIELD', 0)");
  // The highest UniqueID is taken as the row just inserted.
  return std::stoi(One("select max(UniqueID) from citation"));
}

int32_t PaymentScreenFixture::StoreDetail(int32_t citation, int32_t type, int32_t amount, int32_t tender,
                                          const std::string& checkNum) {
  // Every row gets TransDate 2010-03-10, NSF 0 and AllocGroup PAYCASH; an empty checkNum is
  // written as NULL.
  Exec("insert into Detail (CitationUnique, TransDate, TransType, TransAmt, TenderType, NSF, CheckNum, AllocGroup,"
       " DeletedRecord) values (" +
       std::to_string(citation) + ", '2010-03-10', " + std::to_string(type) + ", " + std::to_string(amount) + ", " +
       std::to_string(tender) + ", 0, " + (checkNum.empty() ? "NULL" : "'" + checkNum + "'") + ", 'PAYCASH', 0)");
  return std::stoi(One("select max(UniqueID) from Detail"));
}

std::string PaymentScreenFixture::Rows(int32_t citation) { return DetailRows(db(), citation); }

std::string PaymentScreenFixture::Status(int32_t citation) {
  return One("select Status from citation where UniqueID = " + std::to_string(citation));
}

void PaymentScreenFixture::ShowCitation(int32_t number) {
  // An ASSERT failure returns from this helper only; the calling test goes on unless it checks for
  // a fatal failure.
  ASSERT_TRUE(ChangeMode(14));
  frmOPDetail* screen = Details();
  ASSERT_NE(screen, nullptr);
  screen->nFindBook->setText(QStringLiteral("12"));
  screen->nFindSeq->setText(QString::number(number));
  screen->btnSearch->click();
  // The search must match exactly one citation before it is opened.
  ASSERT_EQ(screen->lvCitations->topLevelItemCount(), 1);
  screen->lvCitations->setFocus();
  screen->NotifyMenu(QStringLiteral("Open"));
  ASSERT_EQ(screen->ViewState(), 3);
}

void PaymentScreenFixture::NewTransaction(const std::function<void(frmDetail&)>& drive,
                                          std::initializer_list<ScriptedUser::Step> then) {
  // The step runs `drive` on the wizard and answers with the dialog's own result, so the wizard
  // decides its outcome.
  user.Then({"frmDetail", [drive](QDialog& dialog) {
               auto* wizard = dynamic_cast<frmDetail*>(&dialog);
               EXPECT_NE(wizard, nullptr);
               // A dialog that isn't a frmDetail fails the expectation above and `drive` is not
               // run.
               if (wizard) drive(*wizard);
               return dialog.result();
             }});
  for (const ScriptedUser::Step& step : then) user.Then(step);
  Details()->NotifyMenu(QStringLiteral("New"));
  // Every queued step, the wizard and each box in `then`, must have been used by the time "New"
  // returns.
  EXPECT_EQ(user.remaining(), 0u);
}

void PaymentScreenFixture::Choose(frmDetail& wizard, const char* list, const QString& text) {
  auto* combo = wizard.findChild<QComboBox*>(QString::fromLatin1(list));
  ASSERT_NE(combo, nullptr) << list;
  // MatchStartsWith lets a caller name an entry by its leading text.
  const int index = combo->findText(text, Qt::MatchStartsWith);
  ASSERT_GE(index, 0) << list << " has no " << text.toStdString();
  combo->setCurrentIndex(index);
}

QLineEdit* PaymentScreenFixture::Box(frmDetail& wizard, const char* name) {
  auto* box = wizard.findChild<QLineEdit*>(QString::fromLatin1(name));
  // EXPECT rather than ASSERT, so this returns nullptr when no line edit has that object name.
  EXPECT_NE(box, nullptr) << name;
  return box;
}

void PaymentScreenFixture::Type(frmDetail& wizard, const char* name, const QString& text) {
  Box(wizard, name)->setText(text);
}

void PaymentScreenFixture::Continue(frmDetail& wizard) { wizard.btnContinue->click(); }

}  // namespace tw::test
