// The receipts: the transaction, rapid and miscellaneous receipts filled by bookmark on the
// document engine, printed on the printer assigned to receipts; the cash drawer opens after a
// completed print.
#include <exception>
#include <map>
#include <set>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "desktop/payments/RapidPayment.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/shell/CashDrawer.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/documents/Document.h"

namespace tw {

namespace {

using Texts = std::map<QString, QString>;

double NumberIn(const QString& text) { return Val(Variant(text.toStdString())); }
QString Fixed(double units) { return Q(FormatFixed(units)); }

// Up to four lines: the name, the two address lines and "city state postal", without empty
// lines or doubled blanks.
QString AddressBlock(const QString& first, const QString& middle, const QString& last, const QString& addr1,
                     const QString& addr2, const QString& city, const QString& state, const QString& postal) {
  QString block = (first + QLatin1Char(' ') + middle + QLatin1Char(' ') + last).trimmed() + QStringLiteral("\r\n") +
                  addr1 + QStringLiteral("\r\n") + addr2 + QStringLiteral("\r\n") + city + QLatin1Char(' ') + state +
                  QLatin1Char(' ') + postal;
  for (int i = 0; i < 2; ++i) block.replace(QStringLiteral("  "), QStringLiteral(" "));
  block.replace(QStringLiteral(" \r\n"), QStringLiteral("\r\n"));
  block.replace(QStringLiteral("\r\n "), QStringLiteral("\r\n"));
  for (int i = 0; i < 2; ++i) block.replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\r\n"));
  return block.trimmed();
}

// The payer block of a screen with the payer boxes of the shared names.
template <class Screen>
QString PayerBlock(const Screen& s) {
  return AddressBlock(s.cFName->text(), s.cMName->text(), s.cLName->text(), s.cAddr1->text(), s.cAddr2->text(),
                      s.cCity->text(), s.cState->text(), s.cPostal->text());
}

QString OwnerBlock(ado::Recordset& row) {
  return AddressBlock(Text(row, "OwnerFName"), Text(row, "OwnerMName"), Text(row, "OwnerLName"),
                      Text(row, "OwnerAddr1"), Text(row, "OwnerAddr2"), Text(row, "OwnerCity"),
                      Text(row, "OwnerState"), Text(row, "OwnerPostal"));
}

// The cheque number as typed, else the card's last four; a full card number never prints.
QString Reference(const QLineEdit& checkNo, const QLineEdit& card) {
  if (!checkNo.text().trimmed().isEmpty()) return checkNo.text();
  if (card.text().trimmed().isEmpty()) return {};
  return QStringLiteral("XXXX...") + card.text().right(4);
}

// What a receipt printed from a payment screen shares: the payment date is the cheque date
// (a cash or card payment prints none), the tender, the reference and the payer. The cheque
// and card boxes count only for a tender of their kind: a screen keeps a date in its hidden
// cheque date box for a cash payment, which is no cheque and has no date of its own.
template <class Screen>
void AddPayment(Texts& texts, const Screen& s) {
  const int index = s.cboTender->currentIndex();
  const int32_t tender = index < 0 ? -1 : ComboItemData(*s.cboTender, index);
  const bool cash = tender >= eTenderCash_Begin && tender <= eTenderCash_End;
  const bool debit = tender >= eTenderDebit_Begin && tender <= eTenderDebit_End;
  const bool check = tender >= eTenderCheck_Begin && tender <= eTenderCheck_End;
  const bool card = tender >= eTenderCC_Begin && tender <= eTenderCC_End;
  // A tender of no known kind keeps its boxes as typed.
  const bool other = !cash && !debit && !check && !card;
  const std::optional<double> checkDate =
      check || other ? ParseDate(s.dCheckDate->text().trimmed().toStdString()) : std::nullopt;
  const QString date = checkDate ? Q(FormatDate(Variant::Date(*checkDate))).trimmed() : QString();
  texts[QStringLiteral("PAYMENTDATE")] = date;
  texts[QStringLiteral("RECEIPTDATE")] = date;
  texts[QStringLiteral("TENDERTYPE")] = s.cboTender->currentText();
  const QLineEdit none;
  texts[QStringLiteral("REFERENCE")] = Reference(check || other ? *s.cCheckNo : none, card || other ? *s.nCCard : none);
  texts[QStringLiteral("PAYER")] = PayerBlock(s);
}

// The citation's own bookmarks, from its row.
void AddCitation(Texts& texts, ado::Recordset& row) {
  texts[QStringLiteral("OWNER")] = OwnerBlock(row);
  texts[QStringLiteral("ORDINANCE")] = Text(row, "OrdinancePrint");
  texts[QStringLiteral("BOOKSEQ")] = Text(row, "Book") + QLatin1Char('/') + Text(row, "Citation");
  texts[QStringLiteral("CITDATE")] = Q(FormatDate(row.Fields("CitDate").Value())).trimmed();
  texts[QStringLiteral("CITTIME")] = Q(FormatTime(row.Fields("CitTime").Value())).trimmed();
}

// The bookmarks a receipt names but fills only from a column the citation row may lack.
const std::set<QString> kRowOnly = {QStringLiteral("ZONE"), QStringLiteral("LOCATION"), QStringLiteral("MAKENAME"),
                                    QStringLiteral("STATECODE"), QStringLiteral("SYNOPSIS")};

void ReportFailure(const std::exception& error) {
  const auto* own = dynamic_cast<const Error*>(&error);
  UI().MsgBox(Q(own ? own->description() : std::string(error.what())) + QLatin1Char('\n') +
                  Q(own ? own->source() : std::string()),
              vbOKOnly, QString());
}

// Fills template `docType` by bookmark: `texts` first, `hidden` hidden, `untouched` left as
// the template has them, then the citation row's columns (when there is a row); prints on
// the receipt printer and opens the drawer after a completed print.
void PrintReceipt(int32_t docType, const Texts& texts, ado::Recordset* row, const std::set<QString>& hidden = {},
                  const std::set<QString>& untouched = {}) {
  QString printer;
  int16_t bin = 0;
  clsPrtAssign().GetAssignment(QStringLiteral("RECEIPT"), printer, bin);
  const std::filesystem::path stored = GetBroker().DocPath(docType);
  std::unique_ptr<documents::Document> doc = documents::Document::Open(stored);
  if (!doc) {
    UI().MsgBox(QStringLiteral("Unable to load ") + Q(documents::ResolveTemplate(stored).string()) +
                    QStringLiteral(".  May be missing or corrupted"),
                vbOKOnly, QString());
    return;
  }
  try {
    for (const QString& name : doc->Bookmarks()) {
      const QString upper = name.toUpper();
      if (hidden.count(upper)) {
        doc->SetBookmarkHidden(name, true);
      } else if (untouched.count(upper)) {
        continue;
      } else if (const auto text = texts.find(upper); text != texts.end()) {
        doc->SetBookmarkText(name, text->second);
      } else if (row && row->Fields().Exists(name.toStdString())) {
        doc->SetBookmarkText(name, Text(*row, name.toStdString().c_str()));
      } else if (!(row && kRowOnly.count(upper))) {
        UI().MsgBox(QStringLiteral("Unhandled bookmark in document: ") + name, vbOKOnly, QString());
      }
    }
    doc->PrintOut(printer);
    doc->Close();
  } catch (const std::exception& error) {
    // The payment stays posted; only a completed print opens the drawer.
    ReportFailure(error);
    return;
  }
  OpenCashDrawer();
}

}  // namespace

void PrintTransactionReceipt(frmDetail& wizard) {
  ado::Recordset* row = wizard.CitationRows();
  if (!row || row->Eof()) return;
  Texts texts;
  AddCitation(texts, *row);
  AddPayment(texts, wizard);
  const std::pair<const char*, QLineEdit*> summary[] = {
      {"FINE", wizard.mSummaryFine},  {"COURT", wizard.mSummaryCourt},        {"ADMIN", wizard.mSummaryAdmin},
      {"TOTAL", wizard.mSummaryTotal}, {"ADJUST", wizard.mSummaryAdjustments}, {"RECEIPT", wizard.mSummaryThis},
      {"PAYMENT", wizard.mSummaryThis}};
  for (const auto& [name, box] : summary) texts[QString::fromLatin1(name)] = Fixed(NumberIn(box->text()));
  // The receipt template is shared with the rapid receipt, whose prior and balance lines the
  // transaction summary does not fill: they print nothing here.
  PrintReceipt(eDocReceipt, texts, row, {QStringLiteral("PRIORLINE"), QStringLiteral("BALANCELINE")},
               {QStringLiteral("PRIORAMT"), QStringLiteral("BALANCEAMT")});
}

void PrintRapidReceipt(frmOPQuick& screen) {
  const auto row = screen.ResultSet();
  if (!row || row->Eof()) return;
  const payments::RapidPayment& paid = screen.Posted();
  // The fine is the ticked one: with neither fine ticked none is charged, as the screen's total.
  const double fine = (paid.ticks.early   ? paid.amounts.early
                       : paid.ticks.set   ? paid.amounts.set
                                          : 0) /
                      10000.0;
  const double court = paid.ticks.court ? paid.amounts.court / 10000.0 : 0;
  const double admin = paid.ticks.admin ? paid.amounts.admin / 10000.0 : 0;
  const double total = fine + court + admin;
  const double prior = paid.amounts.prior / 10000.0;
  Texts texts;
  AddCitation(texts, *row);
  AddPayment(texts, screen);
  texts[QStringLiteral("FINE")] = Fixed(fine);
  texts[QStringLiteral("COURT")] = Fixed(court);
  texts[QStringLiteral("ADMIN")] = Fixed(admin);
  texts[QStringLiteral("ADJUST")] = Fixed(0);
  texts[QStringLiteral("TOTAL")] = Fixed(total);
  texts[QStringLiteral("RECEIPT")] = texts[QStringLiteral("PAYMENT")] = Fixed(paid.tenderAmount / 10000.0);
  std::set<QString> hidden, untouched;
  if (prior == 0) {
    // Nothing paid before: the two lines do not print and their amounts stay as they are.
    hidden = {QStringLiteral("PRIORLINE"), QStringLiteral("BALANCELINE")};
    untouched = {QStringLiteral("PRIORAMT"), QStringLiteral("BALANCEAMT")};
  } else {
    untouched = {QStringLiteral("PRIORLINE"), QStringLiteral("BALANCELINE")};
    texts[QStringLiteral("PRIORAMT")] = Fixed(0 - prior);
    texts[QStringLiteral("BALANCEAMT")] = Fixed(total - prior);
  }
  PrintReceipt(eDocReceipt, texts, row.get(), hidden, untouched);
}

void PrintMiscReceipt(frmOPMisc& screen) {
  Texts texts;
  AddPayment(texts, screen);
  texts[QStringLiteral("ITEMDESCR")] = screen.cboItemCode->currentText();
  texts[QStringLiteral("QTY")] = screen.fQty->text();
  texts[QStringLiteral("UNITPRICE")] = Fixed(NumberIn(screen.mUnitPrice->text()));
  const QString amount = Fixed(NumberIn(screen.mTender->text()));
  for (const char* name : {"RECEIPT", "PAYMENT", "TRANSAMT", "EXTENDED"}) texts[QString::fromLatin1(name)] = amount;
  texts[QStringLiteral("REMARKS")] = screen.sRemarks->toPlainText();
  PrintReceipt(eDocMiscReceipt, texts, nullptr);
}

}  // namespace tw
