// The plate list editor (mode 16): the plates sent to every handheld, each by its tag and
// state, with its status, its owner, its vehicle and a message that travels with it.
#pragma once

#include <vector>

#include "desktop/setup/RecordEditor.h"

class QPlainTextEdit;

namespace tw {

/// Mode 16's screen, frmOPPlates.
class frmOPPlates : public RecordEditor {
 public:
  frmOPPlates();

  void Form_Load() override;

  /// The frame's procedures under this editor's names.
  void FillPlateList(const QString& find) { LoadList(find); }
  void NewPlate() { NewRecord(); }
  bool SavePlate() { return SaveRecord(); }
  void DeletePlate() { DeleteRecord(); }
  void FindPlate() { FindRecord(); }
  bool QuerySavePlate() { return QuerySave(); }
  /// Opens the plate of `tag` in the state whose code is `state` (the first of the tag when
  /// `state` is empty).
  void LoadPlate(const QString& tag, const QString& state);
  /// Fills cboState (list 602) or cboStatus (list 800) and chooses the row `value`.
  void LoadPlateCombo(QComboBox& combo, int32_t value);

 protected:
  std::vector<Column> Columns() const override;
  void FillPanelCombos() override;
  std::shared_ptr<ado::Recordset> ListRows(const QString& find) override;
  std::shared_ptr<ado::Recordset> RecordsToEdit() const override { return plates_; }
  std::shared_ptr<ado::Recordset> RecordsToShow() const override { return Records(); }
  void OpenListRow(QTreeWidgetItem& row) override;
  QString ViewQuestion() const override { return QStringLiteral("View now?"); }
  void DuplicateKeyAnswered(int32_t answer) override;
  std::string KeyFilter(const QString& key) const override;
  void RememberIdentity(ado::Recordset& row) override;
  std::string IdentityFilter() const override;
  void ForgetIdentity() override { loadedState_ = 0; }
  void ShowFields(ado::Recordset& row) override;
  void ClearFields() override;
  bool CheckFields() override;
  void WriteFields(ado::Recordset& row) override;
  void Saved() override;
  QStringList ListTexts() const override;
  void NullFields(ado::Recordset&) override {}
  void RemoveRow(ado::Recordset& row) override;
  QWidget* FirstField() const override;
  QWidget* ShownFocus() const override;
  void ApplyEditState(int32_t state) override;
  int32_t StateOnEntry() const override { return eEditBrowse; }
  void AfterLeaving() override { plates_.reset(); }

 private:
  // A text box of the panel and the column it shows.
  struct TextBox {
    const char* field;
    QLineEdit* box;
  };
  // Writes the owner and vehicle texts of the panel into the row.
  void WriteTexts(ado::Recordset& row);

  QComboBox* cboState_;
  QComboBox* cboStatus_;
  std::vector<TextBox> texts_;
  QPlainTextEdit* sMessage_;
  std::shared_ptr<ado::Recordset> plates_;  // every live plate, edited in place
  int32_t loadedState_ = 0;                 // the StateID of the plate in the panel
  QString openingState_;                    // the state code of the list row being opened
  QString unlistedStatus_;                  // the listed text of a status cboStatus does not offer
};

}  // namespace tw
