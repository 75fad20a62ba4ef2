// One tracked control of a form: its keystroke filter and leave-field rule chosen by the
// first letter of its name, select-all on entry, arrow keys between fields, sorting on a
// header click, and edits reported to the form that owns the control.
#pragma once

#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

class QEvent;
class QKeyEvent;
class QWidget;

namespace tw {

class DataChangeTarget;

/// The event receiver of one control. A form does not create these itself: clsGenerics
/// makes one per text box, combo box, check box, option button and list view.
class clsGeneric : public QObject {
 public:
  /// The kinds of control a sink can track.
  enum class Kind { None, TextBox, CheckBox, OptionButton, ComboBox, ListView };

  clsGeneric();
  ~clsGeneric() override;
  clsGeneric(const clsGeneric&) = delete;
  clsGeneric& operator=(const clsGeneric&) = delete;

  /// The form that owns the control. When it implements DataChangeTarget it hears every
  /// edit of the control; otherwise (or nullptr) edits report nothing.
  void setOnform(QWidget* form);
  QWidget* Onform() const { return form_; }

  /// Binds the sink to `control` by its kind: QLineEdit, QTextEdit and QPlainTextEdit are
  /// text boxes, QCheckBox check boxes, QRadioButton option buttons, QComboBox combo boxes,
  /// QTreeView and QTableView list views. Any other kind shows "Not prepared to track
  /// control of type " and its kind name, and binds nothing.
  void setCtlAny(QWidget* control);
  /// The bound control; nullptr when nothing is bound or the control is gone.
  QWidget* ctlAny() const { return control_; }
  /// The kind of the bound control (None when nothing is bound).
  Kind kind() const { return kind_; }

  /// The kind name of a control: "TextBox", "CheckBox", "OptionButton", "ComboBox",
  /// "ListView", or its Qt class name for any other control.
  static QString KindName(const QWidget* control);

  /// A numeric text of 5 to 8 characters as a date with slashes: 6 or 8 characters split
  /// 2/2/rest ("122523" gives "12/25/23"), 5 or 7 split 1/2/rest ("12523" gives "1/25/23").
  /// Anything else comes back unchanged.
  static QString ExpandDate(const QString& text);
  /// A numeric text without ":" of 1 to 4 characters as a time: "9" gives "9:00", "930"
  /// gives "9:30", "1330" gives "13:30". Anything else comes back unchanged.
  static QString ExpandTime(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What the header of a list view showed when a click on it began.
  struct SortState {
    bool sorted = false;
    int column = -1;
    Qt::SortOrder order = Qt::AscendingOrder;
  };

  void Unbind();
  void ReportChange();
  bool OnKeyPress(QKeyEvent* event);
  bool FilterText(QKeyEvent* event);
  bool FilterCombo(QKeyEvent* event);
  bool Retype(QKeyEvent* event, QChar changed);
  void OnGotFocus();
  void OnLostFocus();
  void OnColumnClick(int column);
  SortState CurrentSort() const;
  QChar RuleLetter() const;

  Kind kind_ = Kind::None;
  QPointer<QWidget> control_;
  QPointer<QWidget> form_;
  DataChangeTarget* target_ = nullptr;
  QPointer<QWidget> headerViewport_;
  std::optional<SortState> pressedSort_;
  bool retyping_ = false;
};

}  // namespace tw
