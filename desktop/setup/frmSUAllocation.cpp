// The fee allocation group editor.
#include "desktop/setup/frmSUAllocation.h"


#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "common/Error.h"
#include "common/Money.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/setup/SetupLayout.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// The longest group code the table holds.
constexpr int kGroupCodeLength = 12;


}  // namespace

// Unlike the plate editor, the fifth text is empty and these texts are not replaced when the form
// loads.
frmSUAllocation::frmSUAllocation()
    : RecordEditor({QStringLiteral("Allocations"), QStringLiteral("Allocations"),
                    QStringLiteral("That sequence number already exists."),
                    QStringLiteral("Are you sure you wish to delete this Allocation?"), std::string()}) {
  setObjectName(QStringLiteral("frmSUAllocation"));
  auto* cboGroup = NewControl<QComboBox>(this, "cboGroup");
  auto* lvAllocations = NewControl<QTreeWidget>(this, "lvAllocations");
  auto* picDetails = NewControl<QWidget>(this, "picDetails");

  auto* lSequence = NewLabel(picDetails, "lSequence", "Sequence");
  auto* nSequence = NewBox(picDetails, "nSequence", 3);
  auto* Label1 = NewLabel(picDetails, "Label1", "Type");
  chkPercent_ = NewControl<QCheckBox>(picDetails, "chkPercent");
  chkPercent_->setText(QStringLiteral("Percent"));
  mPercent_ = NewBox(picDetails, "mPercent", 6);
  chkAmount_ = NewControl<QCheckBox>(picDetails, "chkAmount");
  chkAmount_->setText(QStringLiteral("Amount"));
  mAmount_ = NewBox(picDetails, "mAmount", 6);
  chkRemainder_ = NewControl<QCheckBox>(picDetails, "chkRemainder");
  chkRemainder_->setText(QStringLiteral("Remainder"));
  auto* lGLAccount = NewLabel(picDetails, "lGLAccount", "GL Account");
  cGLAccount_ = NewBox(picDetails, "cGLAccount", 20);  // what GLAccount holds
  auto* lDescr = NewLabel(picDetails, "lDescr", "Description");
  cDescr_ = NewBox(picDetails, "cDescr", 30);

  auto* grid = new QGridLayout(picDetails);
  grid->addWidget(lSequence, 0, 0);
  grid->addWidget(nSequence, 0, 1);
  grid->addWidget(Label1, 1, 0);
  grid->addWidget(chkPercent_, 1, 1);
  grid->addWidget(mPercent_, 1, 2);
  grid->addWidget(chkAmount_, 2, 1);
  grid->addWidget(mAmount_, 2, 2);
  grid->addWidget(chkRemainder_, 3, 1);
  grid->addWidget(lGLAccount, 4, 0);
  grid->addWidget(cGLAccount_, 4, 1, 1, 2);
  grid->addWidget(lDescr, 5, 0);
  grid->addWidget(cDescr_, 5, 1, 1, 2);
  grid->setRowStretch(6, 1);
  // The tab order runs through the panel's controls in the order they appear.
  SetTabOrder({nSequence, chkPercent_, mPercent_, chkAmount_, mAmount_, chkRemainder_, cGLAccount_, cDescr_});

  // cboGroup is the group chooser that LayOut places with the list and the panel.
  LayOut(this, cboGroup, lvAllocations, picDetails);
  Frame(lvAllocations, cboGroup, nSequence, lSequence, picDetails);
}

std::vector<RecordEditor::Column> frmSUAllocation::Columns() const {
  return {{QStringLiteral("Sequence"), "Sequence"}, {QStringLiteral("Type"), "Type"},
          {QStringLiteral("Amount"), "Amount"},     {QStringLiteral("Percent"), "Percent"},
          {QStringLiteral("GL Account"), "GLAccount"}, {QStringLiteral("Description"), "Descr"}};
}

std::shared_ptr<ado::Recordset> frmSUAllocation::GroupRows() {
  return GetBroker().Request(bkrAllocGroup_GroupID, {Variant("")}).as<ado::Recordset>();
}

QString frmSUAllocation::GroupText(ado::Recordset& rows) const { return FieldText(rows, "GroupID"); }

Variant frmSUAllocation::GroupKey(ado::Recordset& rows) const { return rows.Fields("GroupID").Value(); }

bool frmSUAllocation::NewGroup() {
  // A cancelled box gives no answer and is treated like an empty one. Both return false without a
  // message.
  const std::optional<QString> answer =
      UI().InputBox(QStringLiteral("New Allocation Group"), QStringLiteral("Group"), QString());
  // Typing " ab12 " gives the code "AB12".
  const QString code = answer ? answer->trimmed().toUpper() : QString();
  if (code.isEmpty()) return false;
  if (code.size() > kGroupCodeLength) {
    Tell(QStringLiteral("A group code holds at most %1 characters.").arg(kGroupCodeLength));
    return false;
  }
  auto groups = Groups();
  if (!groups) return false;
  // The filter is applied to the group rows that Groups() returns, so a non-empty result means the
  // code is taken.
  groups->setFilter("GroupID = " + FilterText(code));
  if (!groups->Eof()) {
    Tell(QStringLiteral("Duplicate Code"));
    return false;
  }
  try {
    // A group is stored as a header row of Type "H" with sequence 0, zero amounts and empty texts.
    groups->AddNew();
    groups->Fields("GroupID").setValue(Variant(code.toStdString()));
    groups->Fields("Sequence").setValue(Variant(int32_t{0}));
    groups->Fields("Type").setValue(Variant("H"));
    groups->Fields("Amount").setValue(Variant(int32_t{0}));
    groups->Fields("Percent").setValue(Variant(int32_t{0}));
    groups->Fields("GLAccount").setValue(Variant(""));
    groups->Fields("Descr").setValue(Variant(""));
    groups->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
    groups->Update();
  } catch (const Error& error) {
    // The pending addition is cancelled when the failure left the rows in edit mode, so they are
    // not left half-added.
    if (groups->EditMode() != ado::adEditNone) groups->CancelUpdate();
    Tell(QString::fromStdString(error.description()));
    return false;
  }
  // The new group is listed with its code as both its text and its key.
  InsertGroupEntry(code, code);
  return true;
}

std::shared_ptr<ado::Recordset> frmSUAllocation::ListRows(const QString&) {
  // The lines request takes only the group: a find lists the whole group again.
  return GetBroker().Request(bkrAllocDetail_GroupID, {GroupKeyValue()}).as<ado::Recordset>();
}

std::string frmSUAllocation::KeyFilter(const QString& key) const {
  return NumberFilter("Sequence", key);
}

// A null Sequence is taken through toLong as it stands.
void frmSUAllocation::RememberIdentity(ado::Recordset& row) { sequence_ = row.Fields("Sequence").Value().toLong(); }

std::string frmSUAllocation::IdentityFilter() const { return "Sequence = " + std::to_string(sequence_); }

void frmSUAllocation::ShowFields(ado::Recordset& row) {
  keyBox()->setText(FieldText(row, "Sequence"));
  // All three boxes are cleared first and at most one is ticked afterwards. A type other than A, P
  // or R, such as the header's H, leaves none ticked.
  chkPercent_->setChecked(false);
  chkAmount_->setChecked(false);
  chkRemainder_->setChecked(false);
  const QString type = FieldText(row, "Type");
  if (type == QLatin1String("A")) chkAmount_->setChecked(true);
  if (type == QLatin1String("P")) chkPercent_->setChecked(true);
  if (type == QLatin1String("R")) chkRemainder_->setChecked(true);
  FollowType();
  cDescr_->setText(FieldText(row, "Descr"));
  mPercent_->setText(FieldText(row, "Percent"));
  const Variant amount = row.Fields("Amount").Value();
  // Amount is divided by 10000 for display: a stored 125000 is shown from 12.5. A null amount
  // shows as 0.
  mAmount_->setText(QString::fromStdString(NumberText(amount.isNull() ? 0.0 : amount.toDouble() / 10000.0)));
  cGLAccount_->setText(FieldText(row, "GLAccount"));
}

void frmSUAllocation::ClearFields() {
  for (QLineEdit* box : {mPercent_, mAmount_, cGLAccount_, cDescr_}) box->clear();
  for (QCheckBox* box : {chkPercent_, chkAmount_, chkRemainder_}) box->setChecked(false);
  // With no type ticked, neither value box takes input.
  mAmount_->setEnabled(false);
  mPercent_->setEnabled(false);
}

QString frmSUAllocation::TypeLetter() const {
  // If more than one box were ticked, Remainder would win over Amount, and Amount over Percent.
  if (chkRemainder_->isChecked()) return QStringLiteral("R");
  if (chkAmount_->isChecked()) return QStringLiteral("A");
  if (chkPercent_->isChecked()) return QStringLiteral("P");
  return QString();
}

// The checks run in this order, and the first one that fails is reported and gets the focus. A
// Number of 0 covers both an empty box and a typed zero.
bool frmSUAllocation::CheckFields() {
  const QString type = TypeLetter();
  const struct {
    bool fails;
    const char* message;
    QWidget* focus;
  } checks[] = {
      {Number(keyBox()->text()) == 0, "Sequence number required", keyBox()},
      {type.isEmpty(), "Allocation Type required", chkPercent_},
      {chkAmount_->isChecked() && Number(mAmount_->text()) == 0, "Fixed Amount indicated by not specified", mAmount_},
      {chkPercent_->isChecked() && Number(mPercent_->text()) == 0, "Percent indicated by not specified", mPercent_},
      {cGLAccount_->text().trimmed().isEmpty(), "Account number is required", cGLAccount_},
      {cDescr_->text().trimmed().isEmpty(), "Description is required", cDescr_},
  };
  for (const auto& check : checks) {
    if (!check.fails) continue;
    Tell(QString::fromLatin1(check.message));
    if (check.focus == keyBox())
      FocusKey();  // the number of an accepted line is locked: the line goes back to it
    else
      check.focus->setFocus();
    return false;
  }
  return true;
}

void frmSUAllocation::WriteFields(ado::Recordset& row) {
  row.Fields("GroupID").setValue(GroupKeyValue());
  // The sequence and percent are stored as long integers through num::Long.
  row.Fields("Sequence").setValue(Variant(num::Long(Number(keyBox()->text()))));
  row.Fields("Type").setValue(Variant(TypeLetter().toStdString()));
  row.Fields("Descr").setValue(Variant(cDescr_->text().toStdString()));
  row.Fields("Percent").setValue(Variant(num::Long(Number(mPercent_->text()))));
  // The amount goes through money::FromTyped rather than the plain number conversion used for the
  // other two numbers.
  row.Fields("Amount").setValue(Variant(money::FromTyped(mAmount_->text().toStdString())));
  row.Fields("GLAccount").setValue(Variant(cGLAccount_->text().trimmed().toStdString()));
}

QStringList frmSUAllocation::ListTexts() const {
  // The list gets five texts, and the sequence is not among them.
  return {TypeLetter(), mAmount_->text(), mPercent_->text(), cGLAccount_->text(), cDescr_->text()};
}

void frmSUAllocation::NullFields(ado::Recordset& row) {
  // Only the line's data columns are nulled; DeletedRecord is not touched here.
  for (const char* field : {"GroupID", "Type", "Sequence", "Descr", "Percent", "Amount", "GLAccount"})
    row.Fields(field).setValue(Variant::Null());
}

QWidget* frmSUAllocation::FirstField() const { return chkPercent_; }

void frmSUAllocation::ApplyEditState(int32_t state) {
  RecordEditor::ApplyEditState(state);
  if (state == eEditNewRecord || state == eEditOpen) {
    // The number of an accepted new line or of an opened one stays as it is.
    keyBox()->setEnabled(false);
    keyLabel()->setEnabled(false);
    // The value boxes are enabled again to match the ticked type once the record is open.
    FollowType();
  }
}

void frmSUAllocation::FollowType() {
  mAmount_->setEnabled(chkAmount_->isChecked());
  mPercent_->setEnabled(chkPercent_->isChecked());
}

void frmSUAllocation::DataChange(QWidget* changed) {
  RecordEditor::DataChange(changed);
  // Changes made while the form loads or while ShowFields fills the panel are ignored, so showing
  // a line never alters its ticks.
  if (Loading() || IsFillingFields()) return;
  auto* ticked = qobject_cast<QCheckBox*>(changed);
  // Unticking a box does nothing here, so a line can be left with no type; CheckFields rejects
  // that.
  if (!ticked || !ticked->isChecked()) return;
  // One type per line: the line shows the type it is saved with.
  {
    // The guard marks the panel as being filled, so the unticks made below are not handled as the
    // clerk's own changes. For example, ticking Amount while Percent is ticked unticks Percent,
    // then enables mAmount and disables mPercent.
    FillingFields filling(*this);
    for (QCheckBox* box : {chkPercent_, chkAmount_, chkRemainder_})
      if (box != ticked) box->setChecked(false);
  }
  FollowType();
}

}  // namespace tw
