// What the shared edit-control behaviour tells the owner of a form's controls: which
// control's value the user (or the program) changed; and the guard a form holds while it
// fills its own fields, so that its own filling is not taken for the clerk's edits.
#pragma once

class QWidget;

namespace tw {

/// Implemented by mode forms and dialogs that want to hear of edits to their controls.
/// A form that does not implement it simply hears nothing.
class DataChangeTarget {
 public:
  virtual ~DataChangeTarget() = default;

  /// Called after the text of a text or combo box, a check box's state, an option button's
  /// choice or a combo box's selected item changed; `changed` is that control. Not called
  /// while a FillingFields guard of this form lives.
  virtual void DataChange(QWidget* changed) = 0;

  /// True while the form fills its own fields (a FillingFields of it lives).
  bool IsFillingFields() const { return filling_ > 0; }

 private:
  friend class FillingFields;
  int filling_ = 0;
};

/// Held while a form puts its own data into its fields (a record read, a form cleared): the
/// edits it makes meanwhile raise no DataChange, so they never count as unsaved changes.
/// Guards nest.
class FillingFields {
 public:
  explicit FillingFields(DataChangeTarget& form) : form_(form) { ++form_.filling_; }
  ~FillingFields() { --form_.filling_; }
  FillingFields(const FillingFields&) = delete;
  FillingFields& operator=(const FillingFields&) = delete;

 private:
  DataChangeTarget& form_;
};

}  // namespace tw
