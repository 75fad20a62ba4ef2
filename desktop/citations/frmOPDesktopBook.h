// frmOPDesktopBook: the desktop ticket book screen (mode 12). Lists the books that can serve
// the desk entry of paper citations and makes the chosen one the book the "Desktop" holds.
#pragma once

#include <memory>

#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QTreeWidget;

namespace ado {
class Recordset;
}

namespace tw {

/// The desktop ticket book screen. "Open", a double-click or Enter on the list assigns the
/// selected book; the screen then goes to idle when the database confirms the assignment,
/// and otherwise stays with its list filled again.
class frmOPDesktopBook : public ModeForm {
 public:
  frmOPDesktopBook();
  ~frmOPDesktopBook() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// Fills the list from the books available and selects the desktop's own.
  void FillBookList();
  /// Nothing on this screen needs saving.
  bool QuerySaveDesktopBook() { return true; }
  /// Assigns the selected book to the desktop (nothing when no row is selected).
  void AssignSelected();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QTreeWidget* lvBooks;
  std::shared_ptr<ado::Recordset> books_;
  clsGenerics generics_;
};

}  // namespace tw
