// PlaceholderForm: the stand-in work screen of a mode whose screen is not built yet. It keeps
// the screen's mode-form contract, so the main window, the menus and the mode manager behave
// as they will with the real screen, and says that the screen is not built.
#pragma once

#include <cstdint>

#include <QString>

#include "desktop/shell/ModeForm.h"

class QLabel;

namespace tw {

/// A mode form for one of the modes 5 to 8 and 10 to 23 until its screen exists. It holds
/// no data and so never has unsaved changes.
class PlaceholderForm : public ModeForm {
  Q_OBJECT
 public:
  /// The stand-in of `mode`, named `formName` (its objectName, e.g. "frmOPLookup").
  PlaceholderForm(int32_t mode, const QString& formName, QWidget* parent = nullptr);

  /// The mode this form stands in for.
  int32_t Mode() const { return mode_; }

  /// Switches off the commands the real screen switches off when it is left, and agrees.
  bool QueryChangeMode() override;
  /// Ignores the data, except that the docket lines (mode 23) caption the main window
  /// "Docket " followed by the docket number, as their screen does.
  void SetupModeData(const Variant& data) override;

 private:
  int32_t mode_;
  QLabel* lMessage_;
};

}  // namespace tw
