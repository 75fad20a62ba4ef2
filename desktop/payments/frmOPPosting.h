// frmOPPosting: the receipts posting screen (mode 19). The posting step has no work of its
// own yet: the screen takes part in the mode protocol with an empty list and posts, reads
// and writes nothing.
#pragma once

#include <cstdint>

#include <QString>

#include "common/Variant.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/clsGenerics.h"

class QFocusFrame;
class QTreeWidget;

namespace tw {

class frmOPPosting : public ModeForm {
 public:
  frmOPPosting();
  ~frmOPPosting() override;

  void Form_Load() override;
  bool QueryChangeMode() override;
  void SetupModeData(const Variant& data) override;
  void Form_Resize() override;
  void NotifyMenu(const QString& command) override;
  void DataChange(QWidget* changed) override;

  /// 0 or 1 the list hidden, 3 the list shown.
  int32_t ViewState() const { return viewState_; }
  void SetPostingViewState(int32_t state);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool QuerySavePosting();

  clsGenerics generics_;
  int32_t viewState_ = 0;
  QFocusFrame* focusFrame_ = nullptr;

 public:
  QTreeWidget* lvPosting = nullptr;
};

}  // namespace tw
