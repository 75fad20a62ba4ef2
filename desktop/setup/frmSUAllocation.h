// The fee allocation group editor (mode 7): allocation groups and their numbered lines, each
// a fixed amount, a percentage or the remainder of the money booked to the group, with its
// general-ledger account.
#pragma once

#include "desktop/setup/RecordEditor.h"

class QCheckBox;

namespace tw {

/// Mode 7's screen, frmSUAllocation.
class frmSUAllocation : public RecordEditor {
 public:
  frmSUAllocation();

  /// The frame's procedures under this editor's names.
  bool NewGroup();
  void FillAllocationList(const QString& find) { LoadList(find); }
  void NewAllocation() { NewRecord(); }
  bool SaveAllocation() { return SaveRecord(); }
  void DeleteAllocation() { DeleteRecord(); }
  void FindAllocation() { FindRecord(); }
  bool QuerySaveAllocation() { return QuerySave(); }
  void ShowAllocation(const QString& sequence) { ShowRecord(sequence); }

  void DataChange(QWidget* changed) override;

 protected:
  std::vector<Column> Columns() const override;
  std::shared_ptr<ado::Recordset> GroupRows() override;
  QString GroupText(ado::Recordset& rows) const override;
  Variant GroupKey(ado::Recordset& rows) const override;
  bool AddGroup() override { return NewGroup(); }
  std::shared_ptr<ado::Recordset> ListRows(const QString& find) override;
  std::string KeyFilter(const QString& key) const override;
  void RememberIdentity(ado::Recordset& row) override;
  std::string IdentityFilter() const override;
  void ForgetIdentity() override { sequence_ = 0; }
  void ShowFields(ado::Recordset& row) override;
  void ClearFields() override;
  bool CheckFields() override;
  void WriteFields(ado::Recordset& row) override;
  QStringList ListTexts() const override;
  void NullFields(ado::Recordset& row) override;
  QWidget* FirstField() const override;
  void ApplyEditState(int32_t state) override;

 private:
  // The type letter the ticked boxes give ("" when none is ticked).
  QString TypeLetter() const;
  // Enables the amount and percent boxes as the ticked type wants them.
  void FollowType();

  QCheckBox* chkPercent_;
  QLineEdit* mPercent_;
  QCheckBox* chkAmount_;
  QLineEdit* mAmount_;
  QCheckBox* chkRemainder_;
  QLineEdit* cGLAccount_;
  QLineEdit* cDescr_;
  int32_t sequence_ = 0;
};

}  // namespace tw
