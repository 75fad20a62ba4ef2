// The ticket book editor (mode 10): the numbered books of citation numbers that the handhelds
// and the desktop write tickets from. A new book is free for the handhelds; a book's type and
// range can be changed; a book without payments or docket lines can be deleted with its
// citations.
#pragma once

#include "desktop/setup/RecordEditor.h"

namespace tw {

/// Mode 10's screen, frmOPBooks.
class frmOPBooks : public RecordEditor {
 public:
  frmOPBooks();

  /// The frame's procedures under this editor's names.
  void LoadBookList(const QString& find) { LoadList(find); }
  void NewBook() { NewRecord(); }
  bool SaveBook() { return SaveRecord(); }
  void DeleteBook() { DeleteRecord(); }
  void FindBook() { FindRecord(); }
  bool QuerySaveBook() { return QuerySave(); }
  void ShowBook(const QString& book) { ShowRecord(book); }
  /// Fills the type combo with the live book types and chooses `bookType` (none for 0).
  void FillBookTypeCombo(QComboBox& combo, int32_t bookType);

 protected:
  std::vector<Column> Columns() const override;
  void FillPanelCombos() override;
  std::shared_ptr<ado::Recordset> ListRows(const QString& find) override;
  std::shared_ptr<ado::Recordset> RecordsToEdit() const override { return books_; }
  std::string KeyFilter(const QString& key) const override;
  void RememberIdentity(ado::Recordset& row) override;
  std::string IdentityFilter() const override;
  void ForgetIdentity() override { book_ = 0; }
  void ShowFields(ado::Recordset& row) override;
  void ClearFields() override;
  bool CheckFields() override;
  void WriteFields(ado::Recordset& row) override;
  QString ListKeyText() const override;
  QStringList ListTexts() const override;
  void NullFields(ado::Recordset& row) override;
  bool MayDelete() override;
  bool ConfirmDelete() override;
  void AfterDelete(BrokerTransaction& transaction) override;
  QWidget* FirstField() const override;
  void ApplyEditState(int32_t state) override;
  void AfterLeaving() override { books_.reset(); }

 private:
  QComboBox* cboBookType_;
  QLineEdit* nSeqFrom_;
  QLineEdit* nSeqThru_;
  std::shared_ptr<ado::Recordset> books_;  // every live book, edited in place
  int32_t book_ = 0;                       // the open book's number
  bool adding_ = false;                    // the save in progress adds a book
};

}  // namespace tw
