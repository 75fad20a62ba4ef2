// The configuration list editor (mode 6): the elements of the configuration lists, chosen
// from a chooser grouped by topic, each with its code, its description and one value editor
// of the list's value type.
#pragma once

#include "desktop/setup/RecordEditor.h"

class QPlainTextEdit;

namespace tw {

/// Mode 6's screen, frmSUConfig.
class frmSUConfig : public RecordEditor {
 public:
  frmSUConfig();

  void Form_Load() override;
  void SetupModeData(const Variant& data) override;
  void DataChange(QWidget* changed) override;

  /// The title of a list: the main window's caption and the subject of the delete question.
  static QString ConfigListTitle(int32_t configId);

  /// The frame's procedures under this editor's names.
  void cboConfig_Click();
  void SelectConfigList(int32_t configId);
  void LoadElementList(const QString& find) { LoadList(find); }
  void NewElement() { NewRecord(); }
  bool SaveElement() { return SaveRecord(); }
  void DeleteElement() { DeleteRecord(); }
  void FindElement() { FindRecord(); }
  bool QuerySaveElement() { return QuerySave(); }
  void ShowElement(const QString& code) { ShowRecord(code); }

  int32_t CurrentList() const { return configId_; }

 protected:
  std::vector<Column> Columns() const override;
  std::shared_ptr<ado::Recordset> ListRows(const QString& find) override;
  std::string KeyFilter(const QString& key) const override;
  void RememberIdentity(ado::Recordset&) override {}
  std::string IdentityFilter() const override;
  void ForgetIdentity() override {}
  void ShowFields(ado::Recordset& row) override;
  void ClearFields() override;
  bool CheckFields() override;
  void WriteFields(ado::Recordset& row) override;
  QStringList ListTexts() const override;
  void NullFields(ado::Recordset& row) override;
  QString ListKeyText() const override;
  void ListFilled() override;
  void RemoveRow(ado::Recordset& row) override;
  QWidget* FirstField() const override;
  void ApplyEditState(int32_t state) override;
  void SetCommands(int32_t state) override;
  bool NewAllowed() const override { return !fixed_; }
  bool DeleteAllowed() const override { return !fixed_; }

 private:
  void AddConfigListEntry(const QString& label, int32_t configId);
  // The value field of the current list's type.
  std::string ValueField() const;
  // Refuses a format of list 109 that does not read back; answers false after telling why.
  bool FormatReadsBack();
  // The cash drawer's device is never a database file this program has open: the drawer
  // writes to it. False, after saying so, for one that is.
  bool DrawerIsNoDatabaseFile();

  QComboBox* cboConfig_;
  QLineEdit* xDescr_;
  QLineEdit* xValue_;
  QLineEdit* nValue_;
  QLineEdit* mValue_;
  QLineEdit* dValue_;
  QPlainTextEdit* sValue_;
  int32_t configId_ = 0;
  int32_t valueType_ = 1;
  bool fixed_ = false;
  QString title_;
  bool inClick_ = false;
};

}  // namespace tw
