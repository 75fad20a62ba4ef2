// The ticket book editor.
#include "desktop/setup/frmOPBooks.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/CitationLocks.h"
#include "broker/CitationSql.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/setup/SetupLayout.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// The confirmation word a book's delete asks for, spelled out in its prompt: it keeps a
// slip of the hand from deleting a book's citations (the mode's level gate is the control).
const QString kDeleteWord = QStringLiteral("vexil");

// Why a book cannot be deleted.
QString InUseText(int32_t book) {
  // Used in two places with the same text: MayDelete shows it before the question is asked, and
  // AfterDelete throws it as an Error inside the delete. For book 42 it reads "Book 42 has
  // citations with transactions or docket lines and cannot be deleted."
  return QStringLiteral("Book %1 has citations with transactions or docket lines and cannot be deleted.").arg(book);
}

}  // namespace

// The base editor gets this record's names, its duplicate-number message and its delete question;
// the fifth entry is an empty string.
frmOPBooks::frmOPBooks()
    : RecordEditor({QStringLiteral("Book"), QStringLiteral("Books"), QStringLiteral("That Book number already exists."),
                    QStringLiteral("Are you sure you wish to delete this Book?"), std::string()}) {
  setObjectName(QStringLiteral("frmOPBooks"));
  auto* lvBooks = NewControl<QTreeWidget>(this, "lvBooks");
  auto* p = NewControl<QWidget>(this, "picDetails");
  auto* lBook = NewLabel(p, "lBook", QStringLiteral("Book No"));
  // nBook and lBook are handed to Frame below; the rest of this file reaches them only through
  // keyBox() and keyLabel().
  auto* nBook = NewBox(p, "nBook", 6);
  auto* lBookType = NewLabel(p, "lBookType", QStringLiteral("Type:"));
  cboBookType_ = NewControl<QComboBox>(p, "cboBookType");
  auto* lSeqFrom = NewLabel(p, "lSeqFrom", QStringLiteral("From #:"));
  nSeqFrom_ = NewBox(p, "nSeqFrom", 6);
  auto* lSeqThru = NewLabel(p, "lSeqThru", QStringLiteral("Thru #:"));
  nSeqThru_ = NewBox(p, "nSeqThru", 6);
  auto* grid = new QGridLayout(p);
  int row = 0;
  // Each label goes in column 0 and its box in column 1 of the same row. The loop leaves row at 4,
  // so the stretch on row 4 holds the four pairs at the top of the panel.
  for (auto [label, box] : {std::pair<QWidget*, QWidget*>{lBook, nBook}, {lBookType, cboBookType_},
                            {lSeqFrom, nSeqFrom_}, {lSeqThru, nSeqThru_}}) {
    grid->addWidget(label, row, 0);
    grid->addWidget(box, row++, 1);
  }
  grid->setRowStretch(row, 1);
  p->setMinimumSize(217, 113);  // 3255 by 1695 twips
  SetTabOrder({lvBooks, nBook, cboBookType_, nSeqFrom_, nSeqThru_});
  LayOut(this, nullptr, lvBooks, p);
  setMinimumSize(326, 113);
  Frame(lvBooks, nullptr, nBook, lBook, p);
}

// The order must match ListKeyText followed by ListTexts: key, then Type, Seq From and Seq Thru,
// then the two blanks an add supplies for Highest Used and Date Used.
std::vector<RecordEditor::Column> frmOPBooks::Columns() const {
  const int right = Qt::AlignRight;
  return {{QStringLiteral("Book"), "Book"},
          {QStringLiteral("Type"), "BookTypeDescr"},
          {QStringLiteral("Seq From"), "SeqFrom", right},
          {QStringLiteral("Seq Thru"), "SeqThru", right},
          {QStringLiteral("Highest Used"), "HighestSeq", right},
          {QStringLiteral("Date Used"), "LastDateUsed", right},
          {QStringLiteral("HandHeld"), "HandHeldID"},
          {QStringLiteral("Agency"), "AgencyName"},
          {QStringLiteral("Badge"), "Badge"},
          {QStringLiteral("First Name"), "FName"},
          {QStringLiteral("Last Name"), "LName"}};
}

void frmOPBooks::FillPanelCombos() {
  // Entering the mode reads every live book afresh: books added elsewhere are seen.
  books_ = GetBroker().Request(bkrBook_Filter, {Variant("")}).as<ado::Recordset>();
}

// Only the list is filtered by the find text; the rows that are edited come from books_, which
// FillPanelCombos reads unfiltered.
std::shared_ptr<ado::Recordset> frmOPBooks::ListRows(const QString& find) {
  return GetBroker().Request(bkrBook_Filter_Ex, {Variant(find.toStdString())}).as<ado::Recordset>();
}

// The combo is cleared before the name check, so any other combo passed in is left empty. A
// bookType of 0, or one that is not among the live types, makes findData or the ternary give -1,
// so no type is chosen and CheckFields then asks for one.
void frmOPBooks::FillBookTypeCombo(QComboBox& combo, int32_t bookType) {
  combo.clear();
  if (combo.objectName() != QLatin1String("cboBookType")) return;
  auto types =
      GetBroker().Request(bkrConfig_ConfigID, {Variant(int32_t{eCfgBookType}), Variant("")}).as<ado::Recordset>();
  if (!types) return;
  for (; !types->Eof(); types->MoveNext()) {
    combo.addItem(ConfigItemText(*types), types->Fields("ElementID").Value().toLong());
  }
  combo.setCurrentIndex(bookType ? combo.findData(bookType) : -1);
}

std::string frmOPBooks::KeyFilter(const QString& key) const {
  return NumberFilter("Book", key);
}

void frmOPBooks::RememberIdentity(ado::Recordset& row) { book_ = row.Fields("Book").Value().toLong(); }

// The base editor uses this to find the open book again. After ForgetIdentity it reads "Book = 0".
std::string frmOPBooks::IdentityFilter() const { return "Book = " + std::to_string(book_); }

void frmOPBooks::ShowFields(ado::Recordset& row) {
  keyBox()->setText(FieldText(row, "Book"));
  nSeqFrom_->setText(FieldText(row, "SeqFrom"));
  nSeqThru_->setText(FieldText(row, "SeqThru"));
  const Variant& type = row.Fields("BookType").Value();
  // A null BookType is mapped to 0, so a book without a type shows no choice rather than the first
  // type.
  FillBookTypeCombo(*cboBookType_, type.isNull() ? 0 : type.toLong());
}

void frmOPBooks::ClearFields() {
  nSeqFrom_->clear();
  nSeqThru_->clear();
  FillBookTypeCombo(*cboBookType_, 0);
}

// The checks run in order and only the first failure is reported. A box whose number is 0 counts
// as missing. For example, with From 500 and Thru 100 the first four checks pass; the fifth fails
// and focus goes to From.
bool frmOPBooks::CheckFields() {
  const double from = Number(nSeqFrom_->text());
  const double thru = Number(nSeqThru_->text());
  const struct {
    bool fails;
    const char* message;
    QWidget* focus;
  } checks[] = {
      {Number(keyBox()->text()) == 0, "Book Number required", keyBox()},
      {cboBookType_->currentIndex() < 0, "Book Type required", cboBookType_},
      {from == 0, "Beginning Sequence Number required", nSeqFrom_},
      {thru == 0, "Ending Sequence Number required", nSeqThru_},
      {from > thru, "Ending Sequence cannot be lower than Beginning Sequence", nSeqFrom_},
  };
  for (const auto& check : checks) {
    if (!check.fails) continue;
    Tell(QString::fromLatin1(check.message));
    if (check.focus == keyBox())
      FocusKey();  // an accepted number is locked: the book goes back to it
    else
      check.focus->setFocus();
    return false;
  }
  return true;
}

void frmOPBooks::WriteFields(ado::Recordset& row) {
  // This is captured before any field is written, because ListTexts reads it after the save to
  // decide whether to add the blank columns.
  adding_ = row.EditMode() == ado::adEditAdd;
  if (adding_) {
    // Unused, held by nobody: free for the next handheld that needs a book.
    for (const char* field : {"LastOfficerID", "LastHandheldID", "PrimaryReserve", "HighestSeq"})
      row.Fields(field).setValue(Variant(int32_t{0}));
  }
  row.Fields("Book").setValue(Variant(num::Long(Number(keyBox()->text()))));
  row.Fields("SeqFrom").setValue(Variant(num::Long(Number(nSeqFrom_->text()))));
  row.Fields("SeqThru").setValue(Variant(num::Long(Number(nSeqThru_->text()))));
  WriteChoiceData(row, "BookType", *cboBookType_);
}

// Pads the number to four places so it lines up in the list: "7" becomes "   7". A longer number
// is left whole.
QString frmOPBooks::ListKeyText() const { return keyBox()->text().rightJustified(4, QLatin1Char(' ')); }

QStringList frmOPBooks::ListTexts() const {
  QStringList texts{cboBookType_->currentText(), nSeqFrom_->text(), nSeqThru_->text()};
  // A new book has no highest sequence or date used yet, so single spaces fill those two columns.
  if (adding_) texts << QStringLiteral(" ") << QStringLiteral(" ");
  return texts;
}

void frmOPBooks::NullFields(ado::Recordset& row) {
  for (const char* field : {"Book", "BookType", "SeqFrom", "SeqThru", "HighestSeq", "LastDateUsed", "LastOfficerID",
                            "LastHandheldID", "PrimaryReserve", "AgencyID", "HHUid"})
    row.Fields(field).setValue(Variant::Null());
}

bool frmOPBooks::MayDelete() {
  // A citation with payments or docket lines keeps its book: deleting it would leave them
  // pointing at nothing. Asked again inside the delete's transaction (AfterDelete).
  try {
    if (!BookCitationsInUse(book_)) return true;
  } catch (const Error& error) {
    Tell(QString::fromStdString(error.description()));
    return false;
  }
  Tell(InUseText(book_));
  return false;
}

bool frmOPBooks::ConfirmDelete() {
  const std::optional<QString> answer =
      UI().InputBox(QStringLiteral("Enter vexil password to continue deleting book"),
                    QStringLiteral("Confirm Delete Request"), QString());
  // A cancelled box gives no answer, and any answer that does not match exactly, letter case
  // included, refuses the delete.
  if (answer && *answer == kDeleteWord) return true;
  UI().MsgBox(QStringLiteral("That wasn't it."), vbOKOnly, QStringLiteral("Book Delete"));
  return false;
}

void frmOPBooks::AfterDelete(BrokerTransaction& transaction) {
  // A cashier may have posted on a citation of the book, or a docket taken one, since the
  // question: asked again under the lock on the book's citations, the answer holds until the
  // delete ends.
  if (BookCitationsInUse(book_)) throw Error(0, InUseText(book_).toStdString());
  GetBroker().Request(bkrDB_Query, {Variant(DeleteBookCitationsSql(book_))});
  // The citation delete goes through the broker, so its outcome is checked against the transaction
  // before the delete goes on.
  RequireRequestsWorked(transaction);
}

// Editing starts at the type rather than the number, because ApplyEditState disables the key box
// in these states.
QWidget* frmOPBooks::FirstField() const { return cboBookType_; }

void frmOPBooks::ApplyEditState(int32_t state) {
  // The base state is applied first; the key is then disabled on top of it, so the base cannot
  // turn it back on.
  RecordEditor::ApplyEditState(state);
  if (state == eEditNewRecord || state == eEditOpen) {
    // A book's number never changes once accepted.
    keyBox()->setEnabled(false);
    keyLabel()->setEnabled(false);
  }
}

}  // namespace tw
