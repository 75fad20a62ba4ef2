// The ordinance editor (mode 5): the violations of each jurisdiction with their numbers,
// texts, effective dates, the current and the next rate set and the allocation groups their
// money is booked to; it adds jurisdictions and, on leaving, offers to withdraw expired
// ordinances from the handhelds.
#pragma once

#include <array>

#include "desktop/setup/RecordEditor.h"

class QPlainTextEdit;

namespace tw {

/// Mode 5's screen, frmSUOrdinances.
class frmSUOrdinances : public RecordEditor {
 public:
  frmSUOrdinances();

  void Form_Load() override;
  void DataChange(QWidget* changed) override;

  /// The frame's procedures under this editor's names.
  bool AddJurisdiction();
  void LoadOrdinanceList(const QString& find) { LoadList(find); }
  void NewOrdinance() { NewRecord(); }
  bool SaveOrdinance() { return SaveRecord(); }
  void DeleteOrdinance() { DeleteRecord(); }
  void FindOrdinance() { FindRecord(); }
  bool QuerySaveOrdinance() { return QuerySave(); }
  void ShowOrdinance(const QString& number) { ShowRecord(number); }

 protected:
  std::vector<Column> Columns() const override;
  std::shared_ptr<ado::Recordset> GroupRows() override;
  bool AddGroup() override { return AddJurisdiction(); }
  void FillPanelCombos() override;
  std::shared_ptr<ado::Recordset> ListRows(const QString& find) override;
  std::string KeyFilter(const QString& key) const override;
  void RememberIdentity(ado::Recordset& row) override;
  std::string IdentityFilter() const override;
  void ForgetIdentity() override;
  void ShowFields(ado::Recordset& row) override;
  void ClearFields() override;
  bool CheckFields() override;
  void WriteFields(ado::Recordset& row) override;
  QStringList ListTexts() const override;
  void NullFields(ado::Recordset& row) override;
  QWidget* FirstField() const override;
  bool KeyTakenElsewhere(const QString& key) override;
  QString FormerKey() const override { return formerNumber_; }
  void Saved() override;
  void AfterLeaving() override;

 private:
  // The live ordinances of `jurisdiction` whose number is `number`, other than the open one.
  bool NumberTaken(int32_t jurisdiction, const QString& number);
  int32_t CurrentJurisdiction() const;

  // One money box and its column, current and next rate sets alike.
  struct MoneyBox {
    const char* field;
    QLineEdit* box;
  };
  QLineEdit* cOrdSection_;
  QLineEdit* cOrdSubSection_;
  QLineEdit* cOrdDescription_;
  QPlainTextEdit* sOrdFullText_;
  QPlainTextEdit* sOrdSynopsis_;
  QLineEdit* dOrdEffFrom_;
  QLineEdit* dOrdEffThru_;
  QLineEdit* cOrdinancePrint_;
  QLineEdit* dOrdNextDate_;
  std::array<MoneyBox, 8> money_{};
  QComboBox* cboOrdAllocation_;
  QComboBox* cboCourtAllocation_;
  std::shared_ptr<ado::Recordset> allocGroups_;
  int32_t uniqueId_ = 0;
  int32_t jurisdictionId_ = 0;  // the open row's own jurisdiction
  QString formerNumber_;
};

}  // namespace tw
