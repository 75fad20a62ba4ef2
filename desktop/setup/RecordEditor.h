// The record editor: the one frame every reference-data editor of the setup screens is built
// on. A list of records on the left (below a grouping combo where the editor has one) and
// the detail panel on the right; a record is opened from the list, edited in the panel and
// written back through the recordset the broker answered. The frame owns the edit states,
// the questions, the record commands of the main window and the transaction around a save
// or a delete; an editor gives its controls, requests, checks and texts.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>
#include <QStringList>

#include "common/Variant.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace ado {
class Recordset;
}

namespace tw {

class BrokerTransaction;

/// The edit states of a record editor.
enum eEditStates : int32_t {
  eEditNone = 0,      // nothing chosen yet; the panel is hidden
  eEditBrowse = 1,    // the list is shown; the panel hidden
  eEditNewKey = 2,    // a new record started; only its key may be typed
  eEditNewRecord = 3, // the new key is free; every field may be filled
  eEditOpen = 4,      // an existing record is in the panel
};

/// The frame of a reference-data editor. A derived editor builds its controls in its
/// constructor, hands the list, the grouping combo (or none), the key box and its label and
/// the panel to Frame(), and overrides the hooks its record needs.
class RecordEditor : public ModeForm {
 public:
  /// The texts an editor shows in the frame's places.
  struct Texts {
    QString subject;         // the save question's title without " Modified"
    QString findTitle;       // the title of the find box
    QString duplicateKey;    // the duplicate-key message
    QString deleteQuestion;  // the delete question
    std::string tableWord;   // sent with the change flags; empty for none
  };

  ~RecordEditor() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// The frame's procedures, under their role names (each editor's Part names them anew).
  bool AddGroupEntry();
  void LoadList(const QString& find);
  void NewRecord();
  bool SaveRecord();
  void DeleteRecord();
  void FindRecord();
  bool QuerySave();
  void SetEditState(int32_t state);
  void ShowRecord(const QString& key);

  /// The grouping combo's Click, the list's Click and DblClick, the key box's LostFocus.
  void GroupClick();
  void ListClick();
  void ListDblClick();
  void KeyLostFocus();

  int32_t EditState() const { return editState_; }
  bool Modified() const { return modified_; }
  /// The record recordset (the rows behind the list); nullptr before a list is loaded.
  std::shared_ptr<ado::Recordset> Records() const { return records_; }

 protected:
  explicit RecordEditor(Texts texts);

  /// Names the frame's controls; every one lives inside this form. `group` may be nullptr.
  void Frame(QTreeWidget* list, QComboBox* group, QLineEdit* key, QLabel* keyLabel, QWidget* details);

  // ---- What an editor gives the frame ----

  /// The list's column headers, in column order, and the fields they show.
  struct Column {
    QString header;
    std::string field;
    int alignment = 0;  // Qt::Alignment; 0 for left
  };
  virtual std::vector<Column> Columns() const = 0;
  /// The grouping rows (the editor's request); nullptr for an editor without a grouping
  /// combo, or when the request failed.
  virtual std::shared_ptr<ado::Recordset> GroupRows() { return nullptr; }
  /// The text and the key of the grouping row the recordset stands on.
  virtual QString GroupText(ado::Recordset& rows) const;
  virtual Variant GroupKey(ado::Recordset& rows) const;
  /// Adds a grouping entry ("<NEW>"); answers whether one was added and selected.
  virtual bool AddGroup() { return false; }
  /// Fills the panel's own combos when the mode is entered.
  virtual void FillPanelCombos() {}
  /// The record rows of the current group narrowed by `find` (the editor's request).
  virtual std::shared_ptr<ado::Recordset> ListRows(const QString& find) = 0;
  /// The recordset filter that keeps the rows whose key is `key` (as typed or listed).
  virtual std::string KeyFilter(const QString& key) const = 0;
  /// Remembers the identity of the row the recordset stands on (Show…, a new row saved).
  virtual void RememberIdentity(ado::Recordset& row) = 0;
  /// The filter that keeps the open record's row.
  virtual std::string IdentityFilter() const = 0;
  /// Forgets the open record's identity.
  virtual void ForgetIdentity() = 0;
  /// Copies the row into the panel (the loading flag is set).
  virtual void ShowFields(ado::Recordset& row) = 0;
  /// Empties the panel for a new record (the loading flag is set).
  virtual void ClearFields() = 0;
  /// Checks the panel before a save: on a failure shows the editor's message, gives the
  /// control at fault the focus and answers false.
  virtual bool CheckFields() = 0;
  /// Writes the panel into the row (DeletedRecord is the frame's).
  virtual void WriteFields(ado::Recordset& row) = 0;
  /// The recordset whose rows are opened, saved and deleted: the record recordset, unless
  /// an editor lists one recordset and edits another.
  virtual std::shared_ptr<ado::Recordset> RecordsToEdit() const { return records_; }
  /// The recordset a record is opened from (Show…): the one edited, unless the editor
  /// opens a record from the rows behind its list.
  virtual std::shared_ptr<ado::Recordset> RecordsToShow() const { return RecordsToEdit(); }
  /// Opens the list row (the list's DblClick): Show… with the row's text.
  virtual void OpenListRow(QTreeWidgetItem& row);
  /// The second line of the duplicate-key question.
  virtual QString ViewQuestion() const { return QStringLiteral("View it now?"); }
  /// What the answer to the duplicate-key question does: any answer but No opens the record.
  virtual void DuplicateKeyAnswered(int32_t answer);
  /// The control an opened record gives the focus to.
  virtual QWidget* ShownFocus() const { return FirstField(); }
  /// Asked before the delete question: false refuses the delete (the editor says why).
  virtual bool MayDelete() { return true; }
  /// Asked after the delete question was answered Yes: false ends the delete.
  virtual bool ConfirmDelete() { return true; }
  /// What a delete does besides the row, inside its transaction (after the change flag).
  virtual void AfterDelete(BrokerTransaction& transaction) { AfterWrite(transaction); }
  /// What a save or a delete does inside its transaction before the row is written.
  virtual void BeforeWrite(BrokerTransaction&) {}
  /// What a save or a delete does besides the row, inside its transaction (after the row and its
  /// change flag); raise tw::Error to refuse the save.
  virtual void AfterWrite(BrokerTransaction&) {}
  /// The texts of a saved record's list row after the key column.
  virtual QStringList ListTexts() const = 0;
  /// Sets the columns a delete clears to Null.
  virtual void NullFields(ado::Recordset& row) = 0;
  /// The panel's first box after the key.
  virtual QWidget* FirstField() const = 0;
  /// Enables the controls of `state` (the frame's table); an editor adjusts afterwards.
  virtual void ApplyEditState(int32_t state);
  /// Switches the record commands after a state change: "New" as NewAllowed says, and
  /// "Find", "Next" and "Prior" on.
  virtual void SetCommands(int32_t state);
  /// Takes the row away on a delete: its data columns cleared and DeletedRecord 1.
  virtual void RemoveRow(ado::Recordset& row);
  /// Whether "New" is on after a state change, and "Delete" when a record is shown.
  virtual bool NewAllowed() const;
  virtual bool DeleteAllowed() const;
  /// What leaving the mode adds after the recordsets are dropped.
  virtual void AfterLeaving() {}
  /// Whether a new key that the loaded rows do not hold is held by a live row outside them
  /// (the editor asks the database); such a key is refused with the duplicate-key message.
  virtual bool KeyTakenElsewhere(const QString&) { return false; }
  /// The key the open record had when it was opened or last saved, when the editor lets a
  /// record be renumbered (its list row is then found by either); empty otherwise.
  virtual QString FormerKey() const { return QString(); }
  /// The key's text in a saved record's list row.
  virtual QString ListKeyText() const;
  /// Called once the list has been filled from the record recordset.
  virtual void ListFilled() {}
  /// Called once a save has been stored and its list row refreshed.
  virtual void Saved() {}
  /// The edit state an editor without a grouping combo enters the mode in.
  virtual int32_t StateOnEntry() const { return eEditNone; }

  // ---- What the frame keeps for an editor ----

  /// Sends a change flag (bkrMod_Change or bkrMod_Delete) for the row inside the open
  /// transaction and raises when the broker refused it.
  void SendChangeFlag(int32_t request, BrokerTransaction& transaction, const Variant& uniqueId);
  /// Raises when a request sent inside `transaction` failed (the broker showed why).
  static void RequireRequestsWorked(const BrokerTransaction& transaction);
  /// Adds a grouping entry that is a new element of configuration list `configId`: asks its
  /// name (`prompt`, `title`), refuses an empty name silently and a name the list holds with
  /// `duplicate`, stores the element (its description `descr`, or the name when empty) and
  /// chooses its entry, which carries the element's UniqueID. Answers whether it was added.
  bool AddListElement(int32_t configId, const QString& prompt, const QString& title, const QString& duplicate,
                      const QString& descr);
  /// Inserts a grouping entry just before "<NEW>", carrying `key`, and chooses it.
  void InsertGroupEntry(const QString& text, const QString& key);
  /// Gives the key box the focus; a new record whose key was accepted goes back to it.
  void FocusKey();
  /// Shows `text` in a box with OK only, titled with the program's title.
  static void Tell(const QString& text);
  /// A text as a recordset filter reads it ("Tag = " + FilterText("O'NEIL") keeps the rows
  /// whose Tag is O'NEIL): quoted, outer blanks removed, every apostrophe doubled. The
  /// filter is the recordset's own, the same on every database, never SQL.
  static std::string FilterText(const QString& text);
  /// A column's value as text; the empty text for Null.
  static QString FieldText(ado::Recordset& row, const char* field);
  /// The number a box's text reads as (0 for an empty or non-numeric text).
  static double Number(const QString& text);
  /// "COLUMN = N" for a typed whole-number key; a key no Long column holds keeps its number,
  /// so that it finds no row (and its save then fails with Overflow).
  static std::string NumberFilter(const char* column, const QString& key);

  const Texts& texts() const { return texts_; }
  /// Texts that name an agency term are set once the broker can be asked (Form_Load).
  void SetTexts(Texts texts) { texts_ = std::move(texts); }
  /// What Retry does in the box of a reading after stored work.
  static constexpr const char* kReadAgain = "Retry reads it now; Cancel leaves it unread.";
  /// "Plate ABC123 is saved": the record just stored, as a box after its save names it.
  std::string StoredWords() const;
  /// Reads `rows` again after a save; a wait for another program that ends it is told, and the
  /// screen goes on (the rows are read again when a record is next opened).
  void ReadStoredRowsAgain(ado::Recordset& rows);
  QTreeWidget* list() const { return list_; }
  QComboBox* groupCombo() const { return group_; }
  QLineEdit* keyBox() const { return key_; }
  QLabel* keyLabel() const { return keyLabel_; }
  QWidget* details() const { return details_; }
  /// The chosen grouping entry's key (Empty before a choice) and position (-1).
  const Variant& GroupKeyValue() const { return groupKey_; }
  int GroupPosition() const { return groupPosition_; }
  std::shared_ptr<ado::Recordset> Groups() const { return groups_; }
  bool Loading() const { return loading_; }

  bool eventFilter(QObject* watched, QEvent* event) override;
  /// Shows or hides the panel.
  void ShowPanel(bool visible);

 private:
  void SelectRow(QTreeWidgetItem* item);
  // The list's current row when it is drawn selected; nullptr otherwise.
  QTreeWidgetItem* DrawnRow() const;
  void Step(int direction);
  void RefreshListRow(bool added);
  // The list row of the record in the panel: the row it was opened from, or else the first
  // row showing its key (nullptr when the list does not show it).
  QTreeWidgetItem* OpenRecordRow() const;
  void ReadRowsAgain();
  // Moves `rows` to the record in the panel (its identity filter), reading them again once
  // when they do not hold it. Answers false when the database holds it no more.
  bool FindOpenRecord(ado::Recordset& rows);
  // Runs `write` in one broker transaction and commits; on a failure cancels the row's
  // pending change, rolls back, reads the rows again when `write` had written one, shows
  // why (unless the broker did) and answers false.
  bool WriteInTransaction(ado::Recordset& rows, const std::function<void(BrokerTransaction&, bool&)>& write);
  void VisitControls(QWidget* parent, int32_t state);
  // What the panel showed when its record was opened, started or saved: each field's value
  // as the save reads it, so that a box's clean-up on leaving it (0.00 emptied, a date
  // expanded) is no change of the clerk's.
  void RememberShownValues();
  bool ShowsItsShownValue(const QWidget* control) const;
  // Enter in the panel moves on within it, from its last box back to its first, and never
  // onto the list, whose Enter opens a record (and asks about the typed work on the way);
  // with typed work, Enter on a field beside the panel goes into it.
  bool MoveOnInPanelAtEnter(QObject* watched, QEvent* event);
  // After "Save changes?" is cancelled: the list stands on the record being typed again, and
  // a keyboard the question found on the list goes back to the panel's box it was last in, so
  // that the next Enter does not ask again (and say Yes).
  void BackToRecord();

  Texts texts_;
  QTreeWidget* list_ = nullptr;
  QComboBox* group_ = nullptr;
  QLineEdit* key_ = nullptr;
  QLabel* keyLabel_ = nullptr;
  QWidget* details_ = nullptr;
  clsGenerics generics_;
  EnterRing panel_;  // the record's boxes, which Enter walks round
  QPointer<QWidget> lastInPanel_;  // the panel's box the keyboard was last in

  std::shared_ptr<ado::Recordset> groups_;
  std::shared_ptr<ado::Recordset> records_;
  Variant groupKey_;
  int groupPosition_ = -1;
  int32_t editState_ = eEditNone;
  bool modified_ = false;
  bool loading_ = false;
  bool inGroupClick_ = false;
  bool inKeyCheck_ = false;
  int listPosition_ = -1;
  std::map<const QWidget*, QString> shownValues_;
};

}  // namespace tw
