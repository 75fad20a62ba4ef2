// What the shared edit-control behaviour tells the owner of a form's controls: which
// control's value the user (or the program) changed.
#pragma once

class QWidget;

namespace tw {

/// Implemented by mode forms and dialogs that want to hear of edits to their controls.
/// A form that does not implement it simply hears nothing.
class DataChangeTarget {
 public:
  virtual ~DataChangeTarget() = default;

  /// Called after the text of a text or combo box, a check box's state, an option button's
  /// choice or a combo box's selected item changed; `changed` is that control.
  virtual void DataChange(QWidget* changed) = 0;
};

}  // namespace tw
