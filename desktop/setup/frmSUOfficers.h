// The officer and user editor (mode 8): the officers of each agency, who log in at the desk
// and are sent to the handhelds, with their badges, names, passwords, levels and the ticket
// book types they may use; it adds agencies.
#pragma once

#include <map>
#include <vector>

#include "desktop/setup/RecordEditor.h"

class QCheckBox;
class QGroupBox;
class QGridLayout;

namespace tw {

/// Mode 8's screen, frmSUOfficers.
class frmSUOfficers : public RecordEditor {
 public:
  frmSUOfficers();

  /// The frame's procedures under this editor's names.
  bool AddAgency();
  void LoadOfficerList(const QString& find) { LoadList(find); }
  void NewOfficer() { NewRecord(); }
  bool SaveOfficer() { return SaveRecord(); }
  void DeleteOfficer() { DeleteRecord(); }
  void FindOfficer() { FindRecord(); }
  bool QuerySaveOfficer() { return QuerySave(); }
  void ShowOfficer(const QString& badge) { ShowRecord(badge); }

  /// The book-type box of a list-115 element (nullptr when there is none).
  QCheckBox* BookTypeBox(int32_t elementId) const;

  void Form_Load() override;

 protected:
  std::vector<Column> Columns() const override;
  std::shared_ptr<ado::Recordset> GroupRows() override;
  bool AddGroup() override { return AddAgency(); }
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
  void BeforeWrite(BrokerTransaction& transaction) override;
  void AfterWrite(BrokerTransaction& transaction) override;
  QStringList ListTexts() const override;
  void NullFields(ado::Recordset& row) override;
  QWidget* FirstField() const override;
  void ApplyEditState(int32_t state) override;
  bool KeyTakenElsewhere(const QString& key) override;

 private:
  // Whether a live officer other than the open one holds the badge.
  bool BadgeTaken(const QString& badge);
  // The live officers of every agency, read inside the save's transaction.
  std::shared_ptr<ado::Recordset> AllOfficers(BrokerTransaction& transaction);

  QLineEdit* cFName_;
  QLineEdit* cMName_;
  QLineEdit* cLName_;
  QLineEdit* cPassword_;
  QLineEdit* cAgain_;
  QComboBox* cboUserLevel_;
  QGroupBox* fraBookTypes_;
  QGridLayout* bookGrid_;
  QCheckBox* template_;
  std::map<int32_t, QCheckBox*> bookTypes_;  // by the list-115 ElementID
  int32_t uniqueId_ = 0;
  int32_t agencyId_ = 0;                     // the open officer's own agency
  std::vector<int32_t> unboxedTypes_;       // stored book types without a box
};

}  // namespace tw
