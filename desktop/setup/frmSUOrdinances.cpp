// The ordinance editor.
#include "desktop/setup/frmSUOrdinances.h"


#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Money.h"
#include "common/Requests.h"
#include "desktop/setup/SetupLayout.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// The panel's designed size (6015 twips square at 15 twips a pixel).
constexpr int kPanelSize = 401;
// The longest texts the ordinance columns hold: number, section and sub-section; the
// printed number; the synopsis.
constexpr int kNumberWidth = 12;
constexpr int kPrintWidth = 25;
constexpr int kSynopsisMax = 150;

// Shorthand for LookupVernacular, used wherever a caption or message names an ordinance or one of
// its fees.
QString Term(int32_t term) { return LookupVernacular(term); }

// Tab moves the focus instead of typing a tab character, so keyboard travel through the panel's
// tab order passes through the full text and synopsis boxes.
QPlainTextEdit* NewTextArea(QWidget* parent, const char* name) {
  auto* box = NewControl<QPlainTextEdit>(parent, name);
  box->setTabChangesFocus(true);
  return box;
}

// Money boxes are right-aligned so typed amounts line up the way the list's right-aligned money
// columns do.
QLineEdit* NewMoneyBox(QWidget* parent, const char* name) {
  auto* box = NewControl<QLineEdit>(parent, name);
  box->setAlignment(Qt::AlignRight);
  return box;
}

// A date box's text as a date, or Null when it holds none.
Variant DateOrNull(const QString& text) {
  // When DateOf finds no date in the text, including an empty box, the column gets Null rather
  // than a zero date.
  const std::optional<double> serial = DateOf(Variant(text.toStdString()));
  return serial ? Variant::Date(*serial) : Variant::Null();
}


}  // namespace

// Only the duplicate-number message and the table word are fixed here; Form_Load replaces the
// empty texts with ones built from the vernacular term.
frmSUOrdinances::frmSUOrdinances()
    : RecordEditor({QString(), QString(), QStringLiteral("That Ordinance number already exists."), QString(),
                    "Ordinance"}) {
  setObjectName(QStringLiteral("frmSUOrdinances"));
  auto* cboJurisdiction = NewControl<QComboBox>(this, "cboJurisdiction");
  auto* lvOrdinances = NewControl<QTreeWidget>(this, "lvOrdinances");
  auto* p = NewControl<QWidget>(this, "picDetails");

  auto* lOrdinanceNo = NewLabel(p, "lOrdinanceNo", QStringLiteral("Ordinance No."));
  // The number box stays local: Frame hands it to the shared frame, and the methods below reach it
  // through keyBox().
  auto* cOrdinanceNo = NewBox(p, "cOrdinanceNo", kNumberWidth);
  auto* lSection = NewLabel(p, "lSection", QStringLiteral("Section/Sub"));
  cOrdSection_ = NewBox(p, "cOrdSection", kNumberWidth);
  cOrdSubSection_ = NewBox(p, "cOrdSubSection", kNumberWidth);
  auto* lDescription = NewLabel(p, "lDescription", QStringLiteral("Description"));
  cOrdDescription_ = NewBox(p, "cOrdDescription", 40);
  auto* lOrdFullText = NewLabel(p, "lOrdFullText", QStringLiteral("Full Text"));
  sOrdFullText_ = NewTextArea(p, "sOrdFullText");
  auto* lOrdSynopsis = NewLabel(p, "lOrdSynopsis", QStringLiteral("Synopsis"));
  sOrdSynopsis_ = NewTextArea(p, "sOrdSynopsis");
  // The synopsis accepts at most kSynopsisMax (150) typed characters, the column's length.
  clsGeneric::SetTypingMax(sOrdSynopsis_, kSynopsisMax);
  auto* lCitEffective = NewLabel(p, "lCitEffective", QStringLiteral("Effective Dates"));
  dOrdEffFrom_ = NewControl<QLineEdit>(p, "dOrdEffFrom");
  auto* lOrdEffThru = NewLabel(p, "lOrdEffThru", QStringLiteral("Thru"));
  lOrdEffThru->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  dOrdEffThru_ = NewControl<QLineEdit>(p, "dOrdEffThru");
  auto* lOrdinancePrint = NewLabel(p, "lOrdinancePrint", QStringLiteral("Print Ordinance:"));
  cOrdinancePrint_ = NewBox(p, "cOrdinancePrint", kPrintWidth);
  auto* lAsOf = NewLabel(p, "lAsOf", QStringLiteral("As Of"));
  lAsOf->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  dOrdNextDate_ = NewControl<QLineEdit>(p, "dOrdNextDate");
  auto* lOrdCurrent = NewLabel(p, "lOrdCurrent", QStringLiteral("Current"));
  lOrdCurrent->setAlignment(Qt::AlignCenter);
  // One grid row pairs a current amount with its next-rate-set counterpart, each with a label
  // name, box name and column; both labels start with the same caption, which Form_Load replaces
  // with the vernacular term.
  struct AmountRow {
    const char* label;
    const char* caption;
    const char* box;
    const char* field;
    const char* nextLabel;
    const char* nextBox;
    const char* nextField;
  };
  const AmountRow amounts[] = {
      {"lOrdAmount", "Set Amount", "mOrdSetAmount", "SetAmt", "lOrdNextSetAmt", "mOrdNextSetAmount", "NextSetAmt"},
      {"lOrdEarlyAmount", "If Paid Early", "mOrdEarlyAmount", "EarlyAmt", "lOrdNextEarlyAmt", "mOrdNextEarlyAmount",
       "NextEarlyAmt"},
      {"lOrdCourtCost", "Court Cost", "mOrdCourtCost", "CourtAmt", "lOrdNextCourtCost", "mOrdNextCourtCost",
       "NextCourtAmt"},
      {"lOrdAdminFee", "Admin Fee", "mOrdAdminFee", "AdminFee", "lOrdNextAdminFee", "mOrdNextAdminFee",
       "NextAdminFee"},
  };
  auto* lFineAlloc = NewLabel(p, "lFineAlloc", QStringLiteral("Fine Allocation"));
  cboOrdAllocation_ = NewControl<QComboBox>(p, "cboOrdAllocation");
  auto* lCourtAllocation = NewLabel(p, "lCourtAllocation", QStringLiteral("Court Allocation"));
  cboCourtAllocation_ = NewControl<QComboBox>(p, "cboCourtAllocation");

  auto* grid = new QGridLayout(p);
  grid->addWidget(lOrdinanceNo, 0, 0);
  grid->addWidget(cOrdinanceNo, 0, 1);
  grid->addWidget(lSection, 0, 2);
  grid->addWidget(cOrdSection_, 0, 3);
  grid->addWidget(cOrdSubSection_, 0, 4);
  grid->addWidget(lDescription, 1, 0);
  grid->addWidget(cOrdDescription_, 1, 1, 1, 4);
  grid->addWidget(lOrdFullText, 2, 0, Qt::AlignTop);
  grid->addWidget(sOrdFullText_, 2, 1, 1, 4);
  grid->addWidget(lOrdSynopsis, 3, 0, Qt::AlignTop);
  grid->addWidget(sOrdSynopsis_, 3, 1, 1, 4);
  grid->addWidget(lCitEffective, 4, 0);
  grid->addWidget(dOrdEffFrom_, 4, 1);
  grid->addWidget(lOrdEffThru, 4, 2);
  grid->addWidget(dOrdEffThru_, 4, 3, 1, 2);
  grid->addWidget(lOrdinancePrint, 5, 0);
  grid->addWidget(cOrdinancePrint_, 5, 1);
  grid->addWidget(lOrdCurrent, 6, 1);
  grid->addWidget(lAsOf, 6, 2);
  grid->addWidget(dOrdNextDate_, 6, 3, 1, 2);
  // Rows 7 to 10 hold the four amount pairs; the loop leaves row at 11, so the two allocation
  // combos land on rows 11 and 12 under the next-rate column.
  int row = 7;
  size_t at = 0;
  for (const AmountRow& a : amounts) {
    grid->addWidget(NewLabel(p, a.label, QString::fromLatin1(a.caption)), row, 0);
    QLineEdit* box = NewMoneyBox(p, a.box);
    grid->addWidget(box, row, 1);
    grid->addWidget(NewLabel(p, a.nextLabel, QString::fromLatin1(a.caption)), row, 2);
    QLineEdit* next = NewMoneyBox(p, a.nextBox);
    grid->addWidget(next, row, 3, 1, 2);
    // Current amounts fill money_[0..3] and next amounts money_[4..7] in the same order, so
    // money_[i] and money_[i + 4] are the same fee, e.g. money_[0] is SetAmt and money_[4] is
    // NextSetAmt.
    money_[at] = {a.field, box};
    money_[at + 4] = {a.nextField, next};
    ++at;
    ++row;
  }
  grid->addWidget(lFineAlloc, row, 2);
  grid->addWidget(cboOrdAllocation_, row, 3, 1, 2);
  grid->addWidget(lCourtAllocation, row + 1, 2);
  grid->addWidget(cboCourtAllocation_, row + 1, 3, 1, 2);
  p->setMinimumSize(kPanelSize, kPanelSize);

  // After the three current amounts come the allocation combos, then the As Of date and the next
  // amounts; the current admin fee box (money_[3]) comes just before the next admin fee
  // (money_[7]).
  SetTabOrder({cboJurisdiction, lvOrdinances, cOrdinanceNo, cOrdSection_, cOrdSubSection_, cOrdDescription_,
               sOrdFullText_, sOrdSynopsis_, dOrdEffFrom_, dOrdEffThru_, cOrdinancePrint_, money_[0].box,
               money_[1].box, money_[2].box, cboOrdAllocation_, cboCourtAllocation_, dOrdNextDate_, money_[4].box,
               money_[5].box, money_[6].box, money_[3].box, money_[7].box});
  LayOut(this, cboJurisdiction, lvOrdinances, p);
  // The window is at least 501 by 401 pixels (401 * 5 / 4 with integer division), wider than the
  // panel alone.
  setMinimumSize(kPanelSize * 5 / 4, kPanelSize);
  // Hands the shared frame its list, group combo, key box with its label and the detail panel; the
  // frame then calls the overrides below.
  Frame(lvOrdinances, cboJurisdiction, cOrdinanceNo, lOrdinanceNo, p);
}

// Every caption and text is set before the frame's own load runs at the end.
void frmSUOrdinances::Form_Load() {
  const QString ordinance = Term(eVenOrdinance);
  const struct {
    const char* label;
    int32_t term;
  } captions[] = {{"lOrdinanceNo", eVenOrdinance},   {"lOrdAmount", eVenEstabFine},       {"lOrdEarlyAmount", eVenEarlyFine},
                  {"lOrdCourtCost", eVenCourtFee},   {"lOrdAdminFee", eVenAdminFee},   {"lOrdNextSetAmt", eVenEstabFine},
                  {"lOrdNextEarlyAmt", eVenEarlyFine}, {"lOrdNextCourtCost", eVenCourtFee}, {"lOrdNextAdminFee", eVenAdminFee}};
  // Each name here is a label the constructor created, so findChild finds it; the next-rate labels
  // get the same fee terms as the current ones.
  for (const auto& c : captions)
    findChild<QLabel*>(QString::fromLatin1(c.label))->setText(Term(c.term) + QStringLiteral(":"));
  findChild<QLabel*>(QStringLiteral("lOrdinancePrint"))->setText(QStringLiteral("Print ") + ordinance + QStringLiteral(":"));
  // The list word and the find title both become the ordinance term; the duplicate message and
  // table word are carried over unchanged.
  SetTexts({ordinance, ordinance, texts().duplicateKey,
            QStringLiteral("Are you sure you wish to delete this ") + ordinance + QStringLiteral("?"),
            texts().tableWord});
  RecordEditor::Form_Load();
}

// Each column is a header, the field it shows and an optional alignment; only the current rate set
// is listed, and ListTexts must supply the texts after the first column in this same order.
std::vector<RecordEditor::Column> frmSUOrdinances::Columns() const {
  const QString ordinance = Term(eVenOrdinance);
  const int right = Qt::AlignRight;
  const int centre = Qt::AlignHCenter;
  return {{ordinance, "ordinanceno"},
          {QStringLiteral("Section"), "section", right},
          {QStringLiteral("Sub"), "subsection", right},
          {QStringLiteral("Description"), "descr"},
          {QStringLiteral("Print") + ordinance, "ordinanceprint"},
          {QStringLiteral("Eff. From"), "effectivedate1", centre},
          {QStringLiteral("Eff. Thru"), "effectivedate2", centre},
          {Term(eVenEstabFine), "setamt", right},
          {Term(eVenEarlyFine), "earlyamt", right},
          {Term(eVenCourtFee), "courtamt", right}};
}

// The group combo lists the jurisdiction entries of the configuration lists.
std::shared_ptr<ado::Recordset> frmSUOrdinances::GroupRows() {
  return GetBroker().Request(bkrConfig_ConfigID, {Variant(int32_t{eCfgJurisdiction}), Variant("")}).as<ado::Recordset>();
}

// One recordset fills both combos; MoveFirst after each fill rewinds it so the second combo also
// reads from the first row. With no recordset both combos stay empty, and CheckFields then refuses
// every save.
void frmSUOrdinances::FillPanelCombos() {
  allocGroups_ = GetBroker().Request(bkrAllocGroup_GroupID, {Variant("")}).as<ado::Recordset>();
  for (QComboBox* combo : {cboOrdAllocation_, cboCourtAllocation_}) {
    combo->clear();
    if (!allocGroups_) continue;
    FillCombo(*combo, *allocGroups_, "GroupID");
    allocGroups_->MoveFirst();
  }
}

int32_t frmSUOrdinances::CurrentJurisdiction() const { return GroupKeyValue().toLong(); }

// AddGroup forwards here; the shared list-element helper adds the jurisdiction under the given
// titles and messages.
bool frmSUOrdinances::AddJurisdiction() {
  return AddListElement(eCfgJurisdiction, QStringLiteral("New Jurisdiction"), QStringLiteral("Ordinances"),
                        QStringLiteral("Duplicate Jurisdiction Code"), QString());
}

// Lists the ordinances of the jurisdiction chosen in the group combo, narrowed by the find text.
std::shared_ptr<ado::Recordset> frmSUOrdinances::ListRows(const QString& find) {
  return GetBroker()
      .Request(bkrOrdinance_Jurisdiction, {Variant(CurrentJurisdiction()), Variant(find.toStdString())})
      .as<ado::Recordset>();
}

// The key is trimmed, so " 12A " and "12A" filter to the same rows; NumberTaken uses the same
// filter.
std::string frmSUOrdinances::KeyFilter(const QString& key) const {
  return "OrdinanceNo = " + FilterText(key.trimmed());
}

// Keeps the row's id, its own jurisdiction (0 when Null) and its number as loaded; CheckFields
// compares that number to spot renumbering, and FormerKey returns it.
void frmSUOrdinances::RememberIdentity(ado::Recordset& row) {
  uniqueId_ = row.Fields("UniqueID").Value().toLong();
  jurisdictionId_ = row.Fields("JurisdictionID").Value().isNull() ? 0 : row.Fields("JurisdictionID").Value().toLong();
  formerNumber_ = FieldText(row, "OrdinanceNo");
}

// The open row is found by id rather than number, so a renumbered row is still found when it is
// saved.
std::string frmSUOrdinances::IdentityFilter() const { return "UniqueID = " + std::to_string(uniqueId_); }

// With uniqueId_ at 0, NumberTaken counts every row holding the number, and WriteFields puts an
// added row in the chosen jurisdiction.
void frmSUOrdinances::ForgetIdentity() {
  uniqueId_ = 0;
  jurisdictionId_ = 0;
  formerNumber_.clear();
}

// Both combos are cleared first, so when the stored group is not in a combo it stays empty instead
// of keeping the previous record's choice.
void frmSUOrdinances::ShowFields(ado::Recordset& row) {
  cboOrdAllocation_->setCurrentIndex(-1);
  cboCourtAllocation_->setCurrentIndex(-1);
  cOrdDescription_->setText(FieldText(row, "Descr"));
  cOrdinancePrint_->setText(FieldText(row, "OrdinancePrint"));
  sOrdFullText_->setPlainText(FieldText(row, "FullText"));
  keyBox()->setText(FieldText(row, "OrdinanceNo"));
  cOrdSection_->setText(FieldText(row, "Section"));
  cOrdSubSection_->setText(FieldText(row, "SubSection"));
  sOrdSynopsis_->setPlainText(FieldText(row, "Synopsis"));
  dOrdEffFrom_->setText(QString::fromStdString(FormatDate(row.Fields("EffectiveDate1").Value())));
  dOrdEffThru_->setText(QString::fromStdString(FormatDate(row.Fields("EffectiveDate2").Value())));
  dOrdNextDate_->setText(QString::fromStdString(FormatDate(row.Fields("NextDate").Value())));
  // Each of the eight boxes shows the column named for it in the amount table.
  for (const MoneyBox& m : money_) m.box->setText(QString::fromStdString(FormatMoney(row.Fields(m.field).Value())));
  ComboFindString(*cboOrdAllocation_, FieldText(row, "FineAllocGroup"), true);
  ComboFindString(*cboCourtAllocation_, FieldText(row, "CourtAllocGroup"), true);
}

// Every detail box except the number box is emptied; the key box is not touched here.
void frmSUOrdinances::ClearFields() {
  cboOrdAllocation_->setCurrentIndex(-1);
  cboCourtAllocation_->setCurrentIndex(-1);
  for (QLineEdit* box : {cOrdDescription_, cOrdinancePrint_, cOrdSection_, cOrdSubSection_, dOrdEffFrom_,
                         dOrdEffThru_, dOrdNextDate_})
    box->clear();
  sOrdFullText_->clear();
  sOrdSynopsis_->clear();
  for (const MoneyBox& m : money_) m.box->clear();
}

// Reads the whole jurisdiction (empty find), filters by the trimmed number and counts any row with
// another id. Example: the open row, id 7, renumbered to a number row 9 holds gives true; a match
// on row 7 alone gives false. No recordset gives false.
bool frmSUOrdinances::NumberTaken(int32_t jurisdiction, const QString& number) {
  auto rows = GetBroker().Request(bkrOrdinance_Jurisdiction, {Variant(jurisdiction), Variant("")}).as<ado::Recordset>();
  if (!rows) return false;
  rows->setFilter(KeyFilter(number));
  for (; !rows->Eof(); rows->MoveNext())
    if (rows->Fields("UniqueID").Value().toLong() != uniqueId_) return true;
  return false;
}

// Checks against the jurisdiction chosen in the combo, not the open row's own.
bool frmSUOrdinances::KeyTakenElsewhere(const QString& key) { return NumberTaken(CurrentJurisdiction(), key); }

// Each message goes in front of the earlier ones, so with both combos empty the box reads "Fine
// Allocation is required" then "Court Allocation is required", and the focus ends on the fine
// combo.
bool frmSUOrdinances::CheckFields() {
  QString lines;
  QWidget* focus = nullptr;
  if (cboCourtAllocation_->currentIndex() < 0) {
    lines = QStringLiteral("Court Allocation is required\r\n") + lines;
    focus = cboCourtAllocation_;
  }
  if (cboOrdAllocation_->currentIndex() < 0) {
    lines = QStringLiteral("Fine Allocation is required\r\n") + lines;
    focus = cboOrdAllocation_;
  }
  if (!lines.isEmpty()) {
    UI().MsgBox(lines, vbOKOnly, QStringLiteral("Problems with ") + Term(eVenOrdinance));
    focus->setFocus();
    return false;
  }
  // A new or renumbered ordinance may not take a number a live row of its jurisdiction holds.
  const QString number = keyBox()->text().trimmed();
  // The comparison trims and ignores case, so changing "12a" to "12A" is not a renumbering and
  // skips the check.
  const bool renumbered = EditState() == eEditOpen && number.compare(formerNumber_.trimmed(), Qt::CaseInsensitive) != 0;
  if (EditState() == eEditNewRecord || renumbered) {
    // A new ordinance is checked in the chosen jurisdiction; an opened one in its own, where
    // WriteFields keeps it.
    const int32_t jurisdiction = EditState() == eEditNewRecord ? CurrentJurisdiction() : jurisdictionId_;
    if (NumberTaken(jurisdiction, number)) {
      Tell(texts().duplicateKey);
      keyBox()->setFocus();
      return false;
    }
  }
  return true;
}

// The jurisdiction is written only when a row is being added; an added row takes the remembered
// ordinance's jurisdiction when an identity is still held, otherwise the chosen one.
void frmSUOrdinances::WriteFields(ado::Recordset& row) {
  // An opened ordinance keeps its own jurisdiction; a new one joins the chosen one.
  if (row.EditMode() == ado::adEditAdd)
    row.Fields("JurisdictionID").setValue(Variant(uniqueId_ ? jurisdictionId_ : CurrentJurisdiction()));
  const QString number = keyBox()->text();
  const auto text = [](const QString& t) { return Variant(t.toStdString()); };
  row.Fields("OrdinanceNo").setValue(text(number));
  row.Fields("Section").setValue(text(cOrdSection_->text()));
  row.Fields("SubSection").setValue(text(cOrdSubSection_->text()));
  row.Fields("Descr").setValue(text(cOrdDescription_->text()));
  // A blank print number takes the ordinance number, e.g. print box "  " with number "12A" writes
  // "12A"; otherwise the print text is written untrimmed.
  row.Fields("OrdinancePrint")
      .setValue(text(cOrdinancePrint_->text().trimmed().isEmpty() ? number : cOrdinancePrint_->text()));
  row.Fields("FullText").setValue(text(sOrdFullText_->toPlainText()));
  row.Fields("Synopsis").setValue(text(sOrdSynopsis_->toPlainText()));
  // Empty date boxes write Null through DateOrNull.
  row.Fields("EffectiveDate1").setValue(DateOrNull(dOrdEffFrom_->text()));
  row.Fields("EffectiveDate2").setValue(DateOrNull(dOrdEffThru_->text()));
  row.Fields("NextDate").setValue(DateOrNull(dOrdNextDate_->text()));
  // Each of the eight boxes is written to its own column, next rates included.
  for (const MoneyBox& m : money_)
    row.Fields(m.field).setValue(Variant(money::FromTyped(m.box->text().toStdString())));
  // The combo's current text is handed over as the value for the allocation group column.
  WriteChoice(row, "FineAllocGroup", *cboOrdAllocation_, text(cboOrdAllocation_->currentText()));
  WriteChoice(row, "CourtAllocGroup", *cboCourtAllocation_, text(cboCourtAllocation_->currentText()));
}

// Builds the nine texts shown after the number in a list row, in Columns' order; dates and amounts
// are reformatted from the boxes so the row shows them in the list's format, and only the current
// rate set appears.
QStringList frmSUOrdinances::ListTexts() const {
  const auto date = [](const QLineEdit* box) {
    return QString::fromStdString(FormatDate(DateOrNull(box->text())));
  };
  const auto amount = [](const QLineEdit* box) { return QString::fromStdString(FormatFixed(Number(box->text()))); };
  return {cOrdSection_->text(), cOrdSubSection_->text(), cOrdDescription_->text(), cOrdinancePrint_->text(),
          date(dOrdEffFrom_),   date(dOrdEffThru_),      amount(money_[0].box),    amount(money_[1].box),
          amount(money_[2].box)};
}

// After a save the typed number becomes the former number, so saving the same open row again is
// not treated as renumbering; CheckFields trims both sides.
void frmSUOrdinances::Saved() { formerNumber_ = keyBox()->text(); }

// UniqueID is not among the eighteen columns nulled here, so IdentityFilter can still find the
// row.
void frmSUOrdinances::NullFields(ado::Recordset& row) {
  // The administration fees and the court allocation group stay in the row.
  for (const char* field : {"JurisdictionID", "OrdinanceNo", "Section", "SubSection", "Descr", "OrdinancePrint",
                            "FullText", "Synopsis", "EffectiveDate1", "EffectiveDate2", "EarlyAmt", "SetAmt",
                            "CourtAmt", "NextDate", "NextEarlyAmt", "NextSetAmt", "NextCourtAmt", "FineAllocGroup"})
    row.Fields(field).setValue(Variant::Null());
}

// The section box, which follows the number box in the tab order.
QWidget* frmSUOrdinances::FirstField() const { return cOrdSection_; }

// Key box edits made while the form loads or while the boxes are being filled from a row pass
// through unchanged.
void frmSUOrdinances::DataChange(QWidget* changed) {
  // A renumbered ordinance counts as changed; only a new key is no edit yet.
  if (changed == keyBox() && EditState() != eEditNewKey && !Loading() && !IsFillingFields()) {
    RecordEditor::DataChange(nullptr);
    return;
  }
  RecordEditor::DataChange(changed);
}

// The allocation groups are released first; any answer but Yes ends here without asking the
// broker.
void frmSUOrdinances::AfterLeaving() {
  allocGroups_.reset();
  if (UI().MsgBox(QStringLiteral("Do you wish to remove expired ") + Term(eVenOrdinance) +
                      QStringLiteral(" from the Handhelds?"),
                  vbYesNo | vbQuestion, QString()) != vbYes)
    return;
  // The count is the default value of the object the request returns; no object, Nothing or an
  // empty value gives the failure message, otherwise e.g. 3 reads "3 records expired across all
  // known handhelds".
  const Variant result = GetBroker().Request(bkrOrdinance_Expire);
  const Variant count = result.isObject() && !result.isNothing() ? result.object()->DefaultValue() : Variant();
  if (count.isEmpty())
    Tell(QStringLiteral("Expiration operation did not complete successfully"));
  else
    Tell(QString::fromStdString(count.toText()) + QStringLiteral(" records expired across all known handhelds"));
}

}  // namespace tw
