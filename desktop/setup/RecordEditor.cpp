// The record editor frame.
#include "desktop/setup/RecordEditor.h"

#include <cmath>
#include <optional>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/SqlLiterals.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {
namespace {

const QString kNewEntry = QStringLiteral("<NEW>");

// A failed save or delete whose reason the broker has shown already.
constexpr int32_t kShownAlready = err::InvalidProcedureCall;

// The shell disables the screen while a broker request runs, and the focus then leaves it
// for whatever follows in the window (even a combo's hidden drop-down list). Held around the
// requests of a save or a delete, this puts the focus back where the clerk had it.
class KeepFocus {
 public:
  explicit KeepFocus(QWidget& fallback) : fallback_(&fallback), had_(QApplication::focusWidget()) {}
  ~KeepFocus() {
    QWidget* window = fallback_ ? fallback_->window() : nullptr;
    if (!window) return;
    if (QApplication::activeWindow() != window && QApplication::activeWindow() &&
        QApplication::activeWindow()->isHidden())
      QApplication::setActiveWindow(window);
    if (had_ && had_->isVisible() && had_->isEnabled())
      had_->setFocus();
    else if (fallback_->isVisible())
      fallback_->setFocus();
  }
  KeepFocus(const KeepFocus&) = delete;
  KeepFocus& operator=(const KeepFocus&) = delete;

 private:
  QPointer<QWidget> fallback_;
  QPointer<QWidget> had_;
};

// A field's value as a save reads it: an amount as its number, a date as its day, any other
// text as typed, a combo by its entry, a check box or an option by its tick. Empty for a
// widget that holds no field value.
std::optional<QString> FieldValue(const QWidget* control) {
  if (auto* line = qobject_cast<const QLineEdit*>(control)) {
    // A combo's or a spin box's own line is read through its owner.
    if (!control->objectName().isEmpty() && qobject_cast<const QComboBox*>(control->parentWidget()) == nullptr) {
      const QString text = line->text();
      const QChar rule = control->objectName().at(0).toUpper();
      if (rule == u'M') return QString::number(Val(Variant(text.trimmed().toStdString())), 'f', 4);
      if (rule == u'D') {
        if (text.trimmed().isEmpty()) return QString();
        if (const std::optional<double> day = DateOf(Variant(text.toStdString()))) return QString::number(*day, 'f', 6);
      }
      return text;
    }
    return std::nullopt;
  }
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(control)) return plain->toPlainText();
  if (auto* rich = qobject_cast<const QTextEdit*>(control)) return rich->toPlainText();
  if (auto* combo = qobject_cast<const QComboBox*>(control))
    return QString::number(combo->currentIndex()) + u'\n' + combo->currentText();
  if (auto* button = qobject_cast<const QAbstractButton*>(control); button && button->isCheckable())
    return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
  return std::nullopt;
}

}  // namespace

RecordEditor::RecordEditor(Texts texts) : texts_(std::move(texts)) {}

RecordEditor::~RecordEditor() = default;

void RecordEditor::Frame(QTreeWidget* list, QComboBox* group, QLineEdit* key, QLabel* keyLabel,
                         QWidget* details) {
  list_ = list;
  group_ = group;
  key_ = key;
  keyLabel_ = keyLabel;
  details_ = details;
  list_->setRootIsDecorated(false);
  list_->setUniformRowHeights(true);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setAllColumnsShowFocus(true);
  details_->hide();
  panel_.Set({details_});
  panel_.SetTyped([this] { return modified_; });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && details_->isAncestorOf(now)) lastInPanel_ = now;
  });
  connect(list_, &QTreeWidget::itemClicked, this, [this] { ListClick(); });
  connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] { ListDblClick(); });
  // A row the clerk reaches with the arrows is chosen as a click chooses it; one reached by
  // typing, once the word typed has ended.
  connect(list_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now) {
    if (now && list_->hasFocus()) TypedWord::AfterWord(*list_, [this] { ListClick(); });
  });
  if (group_) OnComboChoice(*group_, [this] { GroupClick(); });
}

void RecordEditor::Form_Load() {
  const std::vector<Column> columns = Columns();
  QStringList headers;
  for (const Column& c : columns) headers << c.header;
  list_->setColumnCount(static_cast<int>(headers.size()));
  list_->setHeaderLabels(headers);
  for (size_t i = 0; i < columns.size(); ++i)
    list_->headerItem()->setTextAlignment(
        static_cast<int>(i), Qt::Alignment(columns[i].alignment ? columns[i].alignment : int(Qt::AlignLeft)));
  generics_.AddControls(this);
  // The form hears every key before its controls (Enter moves on as Tab does): installed
  // after the shared handling's, so this filter runs first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  AutoSizeColumns(*list_);
}

void RecordEditor::SetupModeData(const Variant&) {
  // Filling the combos and the list is the editor's own doing, never an edit.
  FillingFields filling(*this);
  if (group_) {
    groups_ = GroupRows();
    group_->blockSignals(true);
    group_->clear();
    list_->clear();
    groupPosition_ = -1;
    groupKey_ = Variant();
    if (groups_) {
      for (; !groups_->Eof(); groups_->MoveNext())
        group_->addItem(GroupText(*groups_), QVariant::fromValue(QString::fromStdString(GroupKey(*groups_).toText())));
    }
    group_->addItem(kNewEntry);
    group_->setCurrentIndex(-1);
    group_->blockSignals(false);
    FillPanelCombos();
    ShowPanel(false);
    SetEditState(eEditNone);
    return;
  }
  list_->clear();
  ShowPanel(false);
  FillPanelCombos();
  SetEditState(StateOnEntry());
  LoadList(QString());
}

QString RecordEditor::GroupText(ado::Recordset& rows) const {
  return QString::fromStdString(rows.Fields("ElementText").Value().toText());
}

Variant RecordEditor::GroupKey(ado::Recordset& rows) const { return rows.Fields("UniqueID").Value(); }

void RecordEditor::GroupClick() {
  if (inGroupClick_) return;
  inGroupClick_ = true;
  const int chosen = group_->currentIndex();
  const auto putBack = [this] {
    group_->blockSignals(true);
    group_->setCurrentIndex(groupPosition_);
    group_->blockSignals(false);
  };
  if (!QuerySave()) {
    putBack();
    inGroupClick_ = false;
    return;
  }
  if (details_->isVisible()) ShowPanel(false);
  const bool added = chosen == group_->count() - 1;
  if (added) {
    if (!AddGroupEntry()) {
      putBack();
      inGroupClick_ = false;
      return;
    }
  }
  groupPosition_ = group_->currentIndex();
  const QString key = group_->itemData(groupPosition_).toString();
  groupKey_ = key.isNull() ? Variant(group_->itemText(groupPosition_).toStdString()) : Variant(key.toStdString());
  SetEditState(eEditBrowse);
  {
    // A group just added is stored: a wait for another program while its list is read says so.
    std::optional<ado::StoredBeforeWait> stored;
    if (added)
      stored.emplace(group_->itemText(groupPosition_).toStdString() + " is saved, but its list was not read",
                     kReadAgain, texts_.subject.toStdString());
    LoadList(QString());
  }
  inGroupClick_ = false;
}

bool RecordEditor::AddGroupEntry() { return AddGroup(); }

void RecordEditor::LoadList(const QString& find) {
  records_ = ListRows(find);
  list_->clear();
  if (!records_) {
    ShowListNotRead(*list_, QStringLiteral("The list"));
    SetMenuState(QStringLiteral("Open"), false);
    return;
  }
  std::vector<std::string> names;
  for (const Column& c : Columns()) names.push_back(c.field);
  FillListView(*list_, *records_, names);
  ListFilled();
  if (list_->topLevelItemCount() > 0) {
    SelectRow(list_->topLevelItem(0));
    list_->setFocus();
    // The row drawn selected is the one Open opens.
    ListClick();
  } else {
    SetMenuState(QStringLiteral("Open"), false);
  }
  Form_Resize();
}

void RecordEditor::ListClick() { SetMenuState(QStringLiteral("Open"), true); }

void RecordEditor::ListDblClick() {
  QTreeWidgetItem* item = list_->currentItem();
  if (!item || !item->isSelected()) return;
  if (!QuerySave()) return;
  listPosition_ = list_->indexOfTopLevelItem(item);
  OpenListRow(*item);
  // A row the database no longer holds opens nothing, and stays drawn for Open to try again.
  SetMenuState(QStringLiteral("Open"), DrawnRow() != nullptr);
}

void RecordEditor::OpenListRow(QTreeWidgetItem& row) { ShowRecord(row.text(0)); }

void RecordEditor::DuplicateKeyAnswered(int32_t answer) {
  if (answer == vbNo) return;
  // The record opened by its key is not the list's selected row, if it is listed at all.
  listPosition_ = -1;
  ShowRecord(key_->text());
}

void RecordEditor::ShowRecord(const QString& key) {
  const auto rows = RecordsToShow();
  if (!rows) return;
  rows->setFilter(KeyFilter(key));
  if (rows->Eof()) return;
  SetEditState(eEditOpen);
  ShowPanel(true);
  details_->setEnabled(true);
  loading_ = true;
  {
    FillingFields filling(*this);
    RememberIdentity(*rows);
    ShowFields(*rows);
  }
  modified_ = false;
  loading_ = false;
  RememberShownValues();
  Form_Resize();
  SetMenuState(QStringLiteral("Delete"), DeleteAllowed());
  if (QWidget* first = ShownFocus()) first->setFocus();
}

void RecordEditor::NewRecord() {
  if (!QuerySave()) return;
  SetEditState(eEditNewKey);
  ShowPanel(true);
  details_->setEnabled(true);
  loading_ = true;
  {
    FillingFields filling(*this);
    ForgetIdentity();
    ClearFields();
    key_->clear();
  }
  loading_ = false;
  RememberShownValues();
  Form_Resize();
  key_->setFocus();
}

void RecordEditor::KeyLostFocus() {
  const auto rows = RecordsToEdit();
  if (editState_ != eEditNewKey || inKeyCheck_ || !rows) return;
  const QString typed = key_->text().trimmed();
  if (typed.isEmpty()) return;
  inKeyCheck_ = true;
  rows->setFilter(KeyFilter(typed));
  if (rows->Eof()) {
    if (KeyTakenElsewhere(typed)) {
      Tell(texts_.duplicateKey);
    } else {
      SetEditState(eEditNewRecord);
      if (QWidget* first = FirstField()) first->setFocus();
    }
  } else {
    DuplicateKeyAnswered(UI().MsgBox(texts_.duplicateKey + QStringLiteral("\r\n") + ViewQuestion(),
                                     vbYesNo | vbQuestion | vbDefaultButton2, QString()));
  }
  inKeyCheck_ = false;
}

void RecordEditor::DataChange(QWidget* changed) {
  if (loading_ || changed == group_ || changed == key_) return;
  // A box that shows again what the record holds (its clean-up rewrote 0.00 as nothing, or
  // an edit was typed back) changes nothing; a change made before still counts.
  if (changed && ShowsItsShownValue(changed)) return;
  modified_ = true;
  SetMenuState(QStringLiteral("Save"), true);
}

bool RecordEditor::SaveRecord() {
  // The box being edited is left first, so that its clean-up runs before a value is read.
  // A new key is checked here rather than by leaving its box, so a taken key is told once.
  if (editState_ == eEditNewKey) {
    inKeyCheck_ = true;
    UI().SendTab();
    inKeyCheck_ = false;
    if (key_->text().trimmed().isEmpty()) {
      key_->setFocus();
      return false;
    }
    if (!RecordsToEdit()) return false;
    RecordsToEdit()->setFilter(KeyFilter(key_->text().trimmed()));
    if (!RecordsToEdit()->Eof() || KeyTakenElsewhere(key_->text().trimmed())) {
      // Nothing may be written under a key that is taken.
      Tell(texts_.duplicateKey);
      return false;
    }
    SetEditState(eEditNewRecord);
  } else {
    UI().SendTab();
  }
  if (editState_ != eEditNewRecord && editState_ != eEditOpen) return false;
  // A date the clerk typed is stored as typed or not at all, never as no date.
  if (QLineEdit* badDate = clsGeneric::FirstInvalidDateBox(details_)) {
    UI().MsgBox(QStringLiteral("Invalid Date"), vbOKOnly, QString());
    badDate->setFocus();
    return false;
  }
  if (!CheckFields()) return false;
  const auto rows = RecordsToEdit();
  if (!rows) return false;

  const bool adding = editState_ == eEditNewRecord;
  const bool stored = WriteInTransaction(*rows, [&](BrokerTransaction& transaction, bool& written) {
    BeforeWrite(transaction);
    if (adding) {
      rows->AddNew();
    } else if (!FindOpenRecord(*rows)) {
      // An opened record is only ever written back to its own row, never added again.
      ado::Raise(ado::errors::RowChanged, "RecordEditor");
    }
    WriteFields(*rows);
    rows->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
    rows->Update();
    written = true;
    if (!adding && !texts_.tableWord.empty())
      SendChangeFlag(bkrMod_Change, transaction, rows->Fields("UniqueID").Value());
    AfterWrite(transaction);
  });
  if (!stored) return false;
  // The record is stored: a wait for another program in what follows (the rows read again, a
  // new record's lists) says so and what was left unread, never that nothing was saved.
  const ado::StoredBeforeWait told(StoredWords() + ", but the screen was not read again", kReadAgain,
                                   texts_.subject.toStdString());
  if (adding) RememberIdentity(*rows);
  RefreshListRow(adding);
  Saved();
  modified_ = false;
  RememberShownValues();
  if (adding) NewRecord();
  SetMenuState(QStringLiteral("Save"), false);
  return true;
}

std::string RecordEditor::StoredWords() const {
  const QString key = key_->text().trimmed();
  return (texts_.subject.toLower() + (key.isEmpty() ? QString() : QStringLiteral(" ") + key)).toStdString() +
         " is saved";
}

void RecordEditor::ReadStoredRowsAgain(ado::Recordset& rows) {
  try {
    rows.Requery();
  } catch (const Error& error) {
    // Only a wait for another program is told here, in words that say the record is stored;
    // the rows are read again when a record is next opened.
    if (!ado::IsLockWaitEnd(error)) throw;
    Tell(QString::fromStdString(error.description()));
  }
}

bool RecordEditor::WriteInTransaction(ado::Recordset& rows,
                                      const std::function<void(BrokerTransaction&, bool&)>& write) {
  bool written = false;
  try {
    KeepFocus keep(*list_);
    BrokerTransaction transaction(GetBroker());
    try {
      write(transaction, written);
      transaction.Commit();
    } catch (...) {
      if (rows.EditMode() != ado::adEditNone) rows.CancelUpdate();
      transaction.Rollback();
      throw;
    }
  } catch (const Error& error) {
    // The recordset keeps what the database holds: a row written before the rollback is
    // read again. The failure is told once the database is free again.
    if (written) ReadRowsAgain();
    if (error.number() != kShownAlready)
      UI().MsgBox(QString::fromStdString(error.description()), vbOKOnly, QString());
    return false;
  }
  return true;
}

void RecordEditor::RefreshListRow(bool added) {
  QTreeWidgetItem* row = nullptr;
  if (added) {
    row = new QTreeWidgetItem(list_);
    SelectRow(row);
  } else {
    row = OpenRecordRow();
  }
  if (!row) return;
  row->setText(0, ListKeyText());
  const QStringList texts = ListTexts();
  for (int i = 0; i < texts.size(); ++i) row->setText(i + 1, texts[i]);
  list_->scrollToItem(row);
}

QTreeWidgetItem* RecordEditor::OpenRecordRow() const {
  const QString former = FormerKey().trimmed();
  const auto same = [&](const QTreeWidgetItem* item) {
    const QString text = item->text(0).trimmed();
    return text == key_->text().trimmed() || (!former.isEmpty() && text == former);
  };
  // The row it was opened from, when the list still holds it there; else the row of its key.
  if (QTreeWidgetItem* opened = listPosition_ >= 0 ? list_->topLevelItem(listPosition_) : nullptr; opened && same(opened))
    return opened;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (same(list_->topLevelItem(i))) return list_->topLevelItem(i);
  return nullptr;
}

bool RecordEditor::FindOpenRecord(ado::Recordset& rows) {
  rows.setFilter(IdentityFilter());
  if (!rows.Eof()) return true;
  // The rows to edit were read when the mode was entered: a record added since, at another
  // workstation, is in the database and the list but not yet among them.
  rows.Requery();
  rows.setFilter(IdentityFilter());
  return !rows.Eof();
}

void RecordEditor::ReadRowsAgain() {
  try {
    RecordsToEdit()->Requery();
  } catch (const Error&) {
    // The list is read again at the next find; the box of the first failure suffices.
  }
}

void RecordEditor::DeleteRecord() {
  const auto rows = RecordsToEdit();
  if (!rows) return;
  if (!FindOpenRecord(*rows) || !MayDelete()) return;
  if (UI().MsgBox(texts_.deleteQuestion, vbYesNo | vbQuestion | vbDefaultButton2, QStringLiteral("Confirm Delete")) ==
      vbNo)
    return;
  if (!ConfirmDelete()) return;
  rows->setFilter(IdentityFilter());
  const bool removed = WriteInTransaction(*rows, [&](BrokerTransaction& transaction, bool& written) {
    BeforeWrite(transaction);
    const Variant uniqueId = rows->Fields("UniqueID").Value();
    RemoveRow(*rows);
    written = true;
    if (!texts_.tableWord.empty()) SendChangeFlag(bkrMod_Delete, transaction, uniqueId);
    AfterDelete(transaction);
  });
  if (!removed) return;
  delete OpenRecordRow();
  listPosition_ = -1;
  modified_ = false;
  SetEditState(eEditBrowse);
  SetMenuState(QStringLiteral("Delete"), false);
  if (details_->isVisible()) ShowPanel(false);
}

void RecordEditor::FindRecord() {
  if (!QuerySave()) return;
  SetEditState(eEditBrowse);
  const std::optional<QString> answer = UI().InputBox(QStringLiteral("Find"), texts_.findTitle, QString());
  const QString find = answer ? answer->trimmed().toUpper().trimmed() : QString();
  ShowPanel(false);
  LoadList(find);
}

bool RecordEditor::QuerySave() {
  if (modified_) {
    if (!AskSaveChanges(texts_.subject, [this] { return SaveRecord(); }, [this] { modified_ = false; },
                        [this] { BackToRecord(); }))
      return false;
  }
  for (const char* word : {"New", "Edit", "Open", "Delete", "Print", "Find", "Next", "Prior"})
    SetMenuState(QString::fromLatin1(word), false);
  return true;
}

void RecordEditor::BackToRecord() {
  if (!details_->isVisible()) return;
  // The list stands on the record still being typed, not on the row that asked.
  if (QTreeWidgetItem* row = OpenRecordRow()) SelectRow(row);
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus != list_ && !list_->isAncestorOf(focus)) return;
  QWidget* to = lastInPanel_;
  if (!to || !details_->isAncestorOf(to) || !TakesTab(to)) to = panel_.NextStop(list_);
  if (to) to->setFocus(Qt::OtherFocusReason);
}

void RecordEditor::SetEditState(int32_t state) {
  ApplyEditState(state);
  editState_ = state;
  SetCommands(state);
  // A row the list draws selected is one Open opens, whatever the state: after a new record
  // is saved its row stays drawn while the panel starts the next one.
  SetMenuState(QStringLiteral("Open"), DrawnRow() != nullptr);
}

QTreeWidgetItem* RecordEditor::DrawnRow() const {
  QTreeWidgetItem* row = list_ ? list_->currentItem() : nullptr;
  return row && row->isSelected() ? row : nullptr;
}

void RecordEditor::SetCommands(int32_t) {
  SetMenuState(QStringLiteral("New"), NewAllowed());
  for (const char* word : {"Find", "Next", "Prior"}) SetMenuState(QString::fromLatin1(word), true);
}

void RecordEditor::RemoveRow(ado::Recordset& row) {
  NullFields(row);
  row.Fields("DeletedRecord").setValue(Variant(int16_t{1}));
  row.Update();
}

void RecordEditor::ApplyEditState(int32_t state) {
  if (state == eEditNone) return;
  // Disabling the box that has the focus runs its clean-up: no edit of the clerk's.
  FillingFields filling(*this);
  // A panel being disabled hands the focus to the list, not to whatever follows it.
  if ((state == eEditBrowse || state == eEditNewKey) && details_->isAncestorOf(QApplication::focusWidget()))
    list_->setFocus();
  details_->setEnabled(state != eEditBrowse && state != eEditNewKey);
  VisitControls(details_, state);
}

void RecordEditor::VisitControls(QWidget* parent, int32_t state) {
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w == list_ || w == group_) continue;
    bool on = state == eEditNewRecord || state == eEditOpen;
    if (state == eEditNewKey) on = w == key_ || w == keyLabel_;
    w->setEnabled(on);
    // Frames hold controls of their own; a control's inner parts are not visited.
    if (qobject_cast<QGroupBox*>(w) || w->objectName().startsWith(QStringLiteral("fra"))) VisitControls(w, state);
  }
}

QString RecordEditor::ListKeyText() const { return key_->text(); }

bool RecordEditor::NewAllowed() const { return !group_ || groupPosition_ >= 0; }

bool RecordEditor::DeleteAllowed() const { return !group_ || groupPosition_ >= 0; }

void RecordEditor::NotifyMenu(const QString& command) {
  if (command == QLatin1String("New"))
    NewRecord();
  else if (command == QLatin1String("Open"))
    ListDblClick();
  else if (command == QLatin1String("Save"))
    SaveRecord();
  else if (command == QLatin1String("Delete"))
    DeleteRecord();
  else if (command == QLatin1String("Find"))
    FindRecord();
  else if (command == QLatin1String("Next"))
    Step(1);
  else if (command == QLatin1String("Prior"))
    Step(-1);
}

void RecordEditor::Step(int direction) {
  const int count = list_->topLevelItemCount();
  QTreeWidgetItem* selected = list_->currentItem();
  if (selected && !selected->isSelected()) selected = nullptr;
  // With nothing selected the end row is selected first, and the step then moves on from it.
  if (count > 0 && !selected) {
    selected = list_->topLevelItem(direction > 0 ? 0 : count - 1);
    SelectRow(selected);
  }
  if (selected) {
    const int at = list_->indexOfTopLevelItem(selected) + direction;
    if (at >= 0 && at < count) {
      list_->setFocus();
      selected = list_->topLevelItem(at);
      SelectRow(selected);
    }
  }
  if (!selected) return;
  list_->scrollToItem(selected);
  if (details_->isVisible())
    ListDblClick();
  else
    ListClick();
}

void RecordEditor::SelectRow(QTreeWidgetItem* item) {
  list_->setCurrentItem(item);
  item->setSelected(true);
}

bool RecordEditor::QueryChangeMode() {
  if (!QuerySave()) return false;
  groups_.reset();
  records_.reset();
  AfterLeaving();
  return true;
}

void RecordEditor::Form_Resize() {
  AutoSizeColumns(*list_);
}

void RecordEditor::ShowPanel(bool visible) {
  // Hiding the panel takes the focus from its box, whose clean-up is then no edit.
  FillingFields filling(*this);
  // The clerk goes back to the list, not to whatever follows the panel.
  if (!visible && details_->isAncestorOf(QApplication::focusWidget())) list_->setFocus();
  details_->setVisible(visible);
  Form_Resize();
}

void RecordEditor::SendChangeFlag(int32_t request, BrokerTransaction& transaction, const Variant& uniqueId) {
  GetBroker().Request(request, {Variant(texts_.tableWord), uniqueId});
  RequireRequestsWorked(transaction);
}

void RecordEditor::RequireRequestsWorked(const BrokerTransaction& transaction) {
  if (transaction.RequestFailed()) throw Error(kShownAlready, "A request inside the save failed");
}

bool RecordEditor::AddListElement(int32_t configId, const QString& prompt, const QString& title,
                                  const QString& duplicate, const QString& descr) {
  const std::optional<QString> answer = UI().InputBox(prompt, title, QString());
  const QString name = answer ? answer->trimmed().toUpper() : QString();
  if (name.isEmpty() || !groups_) return false;
  groups_->setFilter("ElementText = " + FilterText(name));
  if (!groups_->Eof()) {
    Tell(duplicate);
    return false;
  }
  const Variant next = GetBroker().Request(bkrConfig_Next_ElementID, {Variant(configId)});
  if (!next.isObject() || next.isNothing()) return false;  // the broker has said why
  try {
    groups_->AddNew();
    groups_->Fields("ConfigID").setValue(Variant(configId));
    groups_->Fields("ElementID").setValue(Variant(next.object()->DefaultValue().toLong()));
    groups_->Fields("ElementType").setValue(Variant(int32_t{1}));
    groups_->Fields("ElementText").setValue(Variant(name.toStdString()));
    groups_->Fields("Descr").setValue(Variant((descr.isEmpty() ? name : descr).toStdString()));
    groups_->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
    groups_->Update();
  } catch (const Error& error) {
    if (groups_->EditMode() != ado::adEditNone) groups_->CancelUpdate();
    Tell(QString::fromStdString(error.description()));
    return false;
  }
  InsertGroupEntry(name, QString::fromStdString(groups_->Fields("UniqueID").Value().toText()));
  return true;
}

void RecordEditor::InsertGroupEntry(const QString& text, const QString& key) {
  group_->insertItem(group_->count() - 1, text, QVariant::fromValue(key));
  group_->setCurrentIndex(group_->count() - 2);
}

void RecordEditor::FocusKey() {
  if (editState_ == eEditNewRecord) {
    SetEditState(eEditNewKey);
    details_->setEnabled(true);
  }
  key_->setFocus();
}

void RecordEditor::Tell(const QString& text) { UI().MsgBox(text, vbOKOnly, QString()); }

std::string RecordEditor::FilterText(const QString& text) {
  return ado::Recordset::FilterText(TrimBlanks(text.toStdString()));
}

QString RecordEditor::FieldText(ado::Recordset& row, const char* field) { return Text(row, field); }

std::string RecordEditor::NumberFilter(const char* column, const QString& key) {
  const double number = std::nearbyint(Number(key));
  const std::optional<int32_t> whole = num::TryWhole<int32_t>(number);
  return std::string(column) + " = " + (whole ? std::to_string(*whole) : NumberText(number));
}

double RecordEditor::Number(const QString& text) {
  return Val(Variant(text.trimmed().toStdString()));
}

void RecordEditor::RememberShownValues() {
  shownValues_.clear();
  if (!details_) return;
  for (const QWidget* w : details_->findChildren<QWidget*>())
    if (const std::optional<QString> value = FieldValue(w)) shownValues_[w] = *value;
}

bool RecordEditor::ShowsItsShownValue(const QWidget* control) const {
  const auto shown = shownValues_.find(control);
  if (shown == shownValues_.end()) return false;
  const std::optional<QString> now = FieldValue(control);
  return now && *now == shown->second;
}

bool RecordEditor::MoveOnInPanelAtEnter(QObject* watched, QEvent* event) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || !details_) return false;
  // Typed work in the panel: Enter on the grouping combo (closed, or its entry just chosen)
  // or any other field beside the panel goes back into the record being typed.
  if (!details_->isAncestorOf(focus)) return panel_.IntoWorkAtEnter(watched, event);
  if (PressButtonAtEnter(focus, event)) return true;
  if (QWidget* next = panel_.NextStop(focus)) {
    // A move by the keyboard, as Tab's: the box reached shows its focus frame, and the box
    // left runs its clean-up (a new key its check).
    next->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    next->setFocus(Qt::TabFocusReason);
    return true;
  }
  // A new record's key is the panel's only box: Enter leaves it as Tab does, for its check.
  return false;
}

bool RecordEditor::eventFilter(QObject* watched, QEvent* event) {
  const auto* widget = qobject_cast<QWidget*>(watched);
  // A dropped list keeps its own keys: Enter chooses its entry there.
  if (IsEnterPress(event) && widget && widget->window() == window()) {
    if (!PopupHoldsKeys(watched) && MoveOnInPanelAtEnter(watched, event)) return true;
    return OpenOrMoveOnAtEnter(QApplication::focusWidget(), event, list_, [this] { ListDblClick(); });
  }
  if (event->type() == QEvent::FocusOut && watched == key_) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // A box or a menu taking the focus for a moment is not the clerk leaving the key.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) KeyLostFocus();
  }
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
