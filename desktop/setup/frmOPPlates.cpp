// The plate list editor.
#include "desktop/setup/frmOPPlates.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/setup/SetupLayout.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// What the message column holds.
constexpr int kMessageLength = 160;


}  // namespace

// Form_Load replaces the first and third texts given here with ones built from the vernacular word
// for a plate, and keeps the second, fourth and fifth.
frmOPPlates::frmOPPlates()
    : RecordEditor({QString(), QStringLiteral("Plates"), QString(),
                    QStringLiteral("Are you sure you wish to delete this Plate?"), "Plate"}) {
  setObjectName(QStringLiteral("frmOPPlates"));
  auto* lvPlates = NewControl<QTreeWidget>(this, "lvPlates");
  auto* p = NewControl<QWidget>(this, "picDetails");
  auto* grid = new QGridLayout(p);
  auto* lPlate = NewLabel(p, "lPlate", QStringLiteral("Plate:"));
  // cTag and lPlate are handed to Frame at the end of the constructor along with the list and the
  // panel.
  auto* cTag = NewBox(p, "cTag", 12);
  cboState_ = NewControl<QComboBox>(p, "cboState");
  cboStatus_ = NewControl<QComboBox>(p, "cboStatus");
  grid->addWidget(lPlate, 0, 0);
  grid->addWidget(cTag, 0, 1);
  grid->addWidget(NewLabel(p, "lState", QStringLiteral("State:")), 0, 2);
  grid->addWidget(cboState_, 0, 3);
  grid->addWidget(NewLabel(p, "lStatus", QStringLiteral("Status:")), 1, 0);
  grid->addWidget(cboStatus_, 1, 1, 1, 3);
  // The rows of the panel: a field alone takes the row's width; two share it.
  struct Field {
    const char* label;
    const char* caption;
    const char* box;
    const char* column;
    int length;
  };
  // Each inner vector is one grid row. A field alone has its box span columns 1 to 3. With two
  // fields, the second sits in columns 2 and 3: in the owner-state row, lOwnerState and cState
  // take columns 0 and 1, and lOwnerPostal and cPostal take columns 2 and 3.
  const std::vector<std::vector<Field>> rows = {
      {{"lFName", "First Name", "cFName", "OwnerFName", 30}},
      {{"lMName", "Middle Name", "cMName", "OwnerMName", 30}},
      {{"lLName", "Last Name", "cLName", "OwnerLName", 30}},
      {{"lAddress1", "Address 1:", "cAddress1", "OwnerAddr1", 30}},
      {{"lAddress2", "Address 2:", "cAddress2", "OwnerAddr2", 30}},
      {{"lCity", "City:", "cCity", "OwnerCity", 30}},
      {{"lOwnerState", "State:", "cState", "OwnerState", 5}, {"lOwnerPostal", "Postal:", "cPostal", "OwnerPostal", 10}},
      {{"lPhone", "Phone:", "tPhone", "OwnerPhone1", 20}, {"lFax", "Fax:", "tFax", "OwnerFax", 20}},
      {{"lEmail", "E-Mail:", "aEmail", "OwnerEMail", 50}},
      {{"lMake", "Make:", "cMake", "Make", 15}, {"lModel", "Model:", "cModel", "Model", 15}},
      {{"lYear", "Year:", "nYear", "Year", 4}, {"lColor", "Color:", "cColor", "Color", 15}},
      {{"lDistMarks", "Dist Marks:", "cDistMarks", "DistMark", 250}},
  };
  // Each box is appended here as it is made, so the tab order runs down the panel and, within a
  // row, left to right.
  std::vector<QWidget*> order{lvPlates, cTag, cboState_, cboStatus_};
  // Grid rows 0 and 1 already hold the plate, state and status controls.
  int row = 2;
  for (const auto& fields : rows) {
    int column = 0;
    for (const Field& f : fields) {
      QLineEdit* box = NewBox(p, f.box, f.length);
      grid->addWidget(NewLabel(p, f.label, QString::fromLatin1(f.caption)), row, column);
      grid->addWidget(box, row, column + 1, 1, fields.size() == 1 ? 3 : 1);
      // ShowFields, ClearFields and WriteTexts all walk texts_. A new owner or vehicle field
      // therefore needs only an entry in rows.
      texts_.push_back({f.column, box});
      order.push_back(box);
      column += 2;
    }
    ++row;
  }
  // The label takes a row of its own; the message box takes the next row across all four columns.
  grid->addWidget(NewLabel(p, "lMessage", QStringLiteral("Message:")), row++, 0);
  sMessage_ = NewControl<QPlainTextEdit>(p, "sMessage");
  sMessage_->setTabChangesFocus(true);
  // The message travels in a column of 160 characters: the box takes no more.
  clsGeneric::SetTypingMax(sMessage_, kMessageLength);
  sMessage_->setFixedHeight(91);
  grid->addWidget(sMessage_, row, 0, 1, 4);
  order.push_back(sMessage_);
  p->setMinimumWidth(401);
  // Each control is linked to the next one, so n controls take n-1 calls, starting from the list.
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  LayOut(this, nullptr, lvPlates, p);
  setMinimumSize(602, 467);
  Frame(lvPlates, nullptr, cTag, lPlate, p);
}

void frmOPPlates::Form_Load() {
  const QString plate = LookupVernacular(eVenPlate);
  const QString state = LookupVernacular(eVenState) + QStringLiteral(":");
  findChild<QLabel*>(QStringLiteral("lPlate"))->setText(plate + QStringLiteral(":"));
  findChild<QLabel*>(QStringLiteral("lState"))->setText(state);
  findChild<QLabel*>(QStringLiteral("lOwnerState"))->setText(state);
  findChild<QLabel*>(QStringLiteral("lOwnerPostal"))->setText(LookupVernacular(eVenpostal) + QStringLiteral(":"));
  // The duplicate-key text is built from the vernacular word: with the word "Tag" it reads "That
  // Tag already exists." The other three texts are carried over from the constructor.
  SetTexts({plate, texts().findTitle, QStringLiteral("That ") + plate + QStringLiteral(" already exists."),
            texts().deleteQuestion, texts().tableWord});
  // The base load runs last, after the texts and labels are set.
  RecordEditor::Form_Load();
}

std::vector<RecordEditor::Column> frmOPPlates::Columns() const {
  // OpenListRow reads the tag from column 0 and the state code from column 1, so these two must
  // stay first and in this order.
  return {{LookupVernacular(eVenPlate), "Tag"},      {LookupVernacular(eVenState), "State"},
          {QStringLiteral("Status"), "StatusDescr"}, {QStringLiteral("First Name"), "OwnerFName"},
          {QStringLiteral("Last Name"), "OwnerLName"}, {QStringLiteral("Make"), "Make"},
          {QStringLiteral("Model"), "Model"},        {QStringLiteral("Year"), "Year"},
          {QStringLiteral("Color"), "Color"}};
}

void frmOPPlates::FillPanelCombos() {
  // These rows are what RecordsToEdit hands to the editor, and AfterLeaving drops them.
  plates_ = GetBroker().Request(bkrPlates_UniqueID, {Variant(int32_t{0})}).as<ado::Recordset>();
}

std::shared_ptr<ado::Recordset> frmOPPlates::ListRows(const QString& find) {
  return GetBroker()
      .Request(bkrPlates_Filter_Ex, {Variant(find.toStdString()), Variant(int32_t{0})})
      .as<ado::Recordset>();
}

// Only this screen's two combos get a list; any other combo is just emptied. When a row's code
// equals its description, ignoring case, only the description shows. Otherwise both show, for
// example "MD: Maryland". Each item carries the row's UniqueID as its data.
void frmOPPlates::LoadPlateCombo(QComboBox& combo, int32_t value) {
  combo.clear();
  int32_t list = 0;
  if (&combo == cboStatus_) list = eCfgPlateStatus;
  if (&combo == cboState_) list = eCfgState;
  if (!list) return;
  auto rows = GetBroker().Request(bkrConfig_ConfigID, {Variant(list), Variant("")}).as<ado::Recordset>();
  if (!rows) return;
  for (; !rows->Eof(); rows->MoveNext()) {
    QString code = FieldText(*rows, "ElementText");
    const QString descr = FieldText(*rows, "Descr");
    if (code.compare(descr, Qt::CaseInsensitive) == 0) code.clear();
    combo.addItem(code.isEmpty() ? descr : code + QStringLiteral(": ") + descr,
                  rows->Fields("UniqueID").Value().toLong());
  }
  // findData gives -1 when no item carries `value`, which leaves the combo with no choice.
  combo.setCurrentIndex(combo.findData(value));
}

void frmOPPlates::OpenListRow(QTreeWidgetItem& row) { LoadPlate(row.text(0), row.text(1).trimmed()); }

// openingState_ is set only for the length of ShowRecord, so KeyFilter narrows the lookup to that
// state. Any later lookup goes by tag alone.
void frmOPPlates::LoadPlate(const QString& tag, const QString& state) {
  openingState_ = state;
  ShowRecord(tag);
  openingState_.clear();
}

void frmOPPlates::DuplicateKeyAnswered(int32_t answer) {
  // Answering No keeps the new record and moves to the state, so the same tag can be saved under
  // another state. Any other answer returns to browsing and lists the rows matching the typed tag.
  if (answer == vbNo) {
    // The same tag may be kept for another state.
    SetEditState(eEditNewRecord);
    cboState_->setFocus();
    return;
  }
  SetEditState(eEditBrowse);
  LoadList(keyBox()->text());
}

std::string frmOPPlates::KeyFilter(const QString& key) const {
  // Opening tag ABC from a row whose state is MD gives a filter on Tag = ABC and State = MD.
  std::string filter = "Tag = " + FilterText(key.trimmed());
  if (!openingState_.isEmpty()) filter += " and State = " + FilterText(openingState_);
  return filter;
}

void frmOPPlates::RememberIdentity(ado::Recordset& row) {
  const Variant& state = row.Fields("StateID").Value();
  // A plate with no StateID is remembered as 0.
  loadedState_ = state.isNull() ? 0 : state.toLong();
}

std::string frmOPPlates::IdentityFilter() const {
  // This matches by the numeric StateID rather than by the state code that KeyFilter uses.
  return "Tag = " + FilterText(keyBox()->text()) + " and StateID = " + std::to_string(loadedState_);
}

void frmOPPlates::ShowFields(ado::Recordset& row) {
  // The state choice comes from loadedState_, so RememberIdentity must already have read this row.
  LoadPlateCombo(*cboState_, loadedState_);
  keyBox()->setText(FieldText(row, "Tag"));
  const Variant& status = row.Fields("Status").Value();
  LoadPlateCombo(*cboStatus_, status.isNull() ? 0 : status.toLong());
  // A status that the list does not offer is remembered by its listed text, so that ListTexts can
  // still show it.
  unlistedStatus_ = cboStatus_->currentIndex() < 0 ? FieldText(row, "StatusDescr") : QString();
  for (const TextBox& t : texts_) t.box->setText(FieldText(row, t.field));
  sMessage_->setPlainText(FieldText(row, "Message"));
}

void frmOPPlates::ClearFields() {
  for (const TextBox& t : texts_) t.box->clear();
  sMessage_->clear();
  // With 0 the combos are refilled and, unless a row has UniqueID 0, left with no choice.
  LoadPlateCombo(*cboState_, 0);
  LoadPlateCombo(*cboStatus_, 0);
  unlistedStatus_.clear();
}

// The tag is checked first, then the state, and checking stops at the first failure. The status
// may be left unchosen.
bool frmOPPlates::CheckFields() {
  if (keyBox()->text().trimmed().isEmpty()) {
    Tell(LookupVernacular(eVenPlate) + QStringLiteral(" required"));
    FocusKey();
    return false;
  }
  if (cboState_->currentIndex() < 0) {
    Tell(LookupVernacular(eVenState) + QStringLiteral(" required"));
    cboState_->setFocus();
    return false;
  }
  return true;
}

void frmOPPlates::WriteTexts(ado::Recordset& row) {
  for (const TextBox& t : texts_) row.Fields(t.field).setValue(Variant(t.box->text().toStdString()));
  row.Fields("Message").setValue(Variant(sMessage_->toPlainText().toStdString()));
}

void frmOPPlates::WriteFields(ado::Recordset& row) {
  // WriteChoiceData is handed the whole combo rather than a value.
  WriteChoiceData(row, "StateID", *cboState_);
  row.Fields("Tag").setValue(Variant(keyBox()->text().toStdString()));
  // A status the list no longer offers stays the plate's until the clerk chooses another.
  WriteChoiceData(row, "Status", *cboStatus_);
  WriteTexts(row);
}

void frmOPPlates::Saved() {
  // The chosen state's UniqueID replaces the remembered one. IdentityFilter then finds the row as
  // saved, even after its state was changed.
  loadedState_ = cboState_->currentData().toInt();
  if (auto rows = Records()) ReadStoredRowsAgain(*rows);
}

QStringList frmOPPlates::ListTexts() const {
  const QString state = cboState_->currentText();
  const auto text = [this](const char* name) { return findChild<QLineEdit*>(QString::fromLatin1(name))->text(); };
  // A status kept because the list no longer offers it is listed as it was.
  const QString status = cboStatus_->currentIndex() < 0 ? unlistedStatus_ : cboStatus_->currentText();
  // section keeps the text before the first colon: "MD: Maryland" becomes "MD". An item shown
  // without a code stays whole.
  return {state.section(QLatin1Char(':'), 0, 0), status,        text("cFName"), text("cLName"),
          text("cMake"),                         text("cModel"), text("nYear"),  text("cColor")};
}

void frmOPPlates::RemoveRow(ado::Recordset& row) {
  // The owner and vehicle texts stay in the row; only the plate's identity goes.
  for (const char* field : {"Tag", "Status", "StateID"}) row.Fields(field).setValue(Variant::Null());
  // The panel's current texts are written before the row is flagged deleted and stored at once by
  // Update.
  WriteTexts(row);
  row.Fields("DeletedRecord").setValue(Variant(int16_t{1}));
  row.Update();
}

QWidget* frmOPPlates::FirstField() const { return cboState_; }

QWidget* frmOPPlates::ShownFocus() const { return findChild<QLineEdit*>(QStringLiteral("cMName")); }

void frmOPPlates::ApplyEditState(int32_t state) {
  // The base's handling runs first; the key controls are locked afterwards.
  RecordEditor::ApplyEditState(state);
  if (state == eEditNewRecord || state == eEditOpen) {
    // A plate's tag is fixed once accepted; its state may change.
    keyBox()->setEnabled(false);
    keyLabel()->setEnabled(false);
  }
}

}  // namespace tw
