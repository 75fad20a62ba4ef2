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
class QLineEdit;
class QWidget;

namespace tw {

class DataChangeTarget;

/// The event receiver of one control. A form does not create these itself: clsGenerics
/// makes one per text box, combo box, check box, option button and list view.
///
/// Typing in a drop-down that takes no typing of its own chooses what was typed, as the
/// program's one rule for typed words has it (TypedWord): the entry shows while the word is
/// typed, and the choice is made, once, when the word ends.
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

  /// The most characters a clerk may type, paste or drop into the text box `box` (single or
  /// multi-line); 0 sets no limit. A text the program puts into the box is never cut, so a
  /// stored value longer than the limit shows whole and saves unchanged; the clerk can only
  /// shorten it. A line box's own maxLength becomes this limit when its sink binds it.
  static void SetTypingMax(QWidget* box, int max);
  /// The limit SetTypingMax gave `box` (or, for a line box no sink has bound, its own
  /// maxLength), or 0 for none.
  static int TypingMax(const QWidget* box);
  /// The longest amount a money column holds as typed ("214748.36"): every money box takes
  /// at least this many characters.
  static constexpr int kMoneyWidth = 9;

  /// Holds every change the clerk makes to `box` (typed, pasted by key or from its menu, or
  /// dropped) to one line (a pasted text's line breaks and tabs become blanks, OneLineText),
  /// then to the characters that the rule letter `letter` takes and to the box's typing
  /// limit, as a tracked box of that letter is held; C also turns pasted letters into
  /// capitals. For a box of a dialog with its own keystroke filter; a text the program sets is
  /// never judged.
  static void GuardPastes(QLineEdit* box, QChar letter);

  /// The first date box (letter D) or time box (letter I, name ending in TIME) inside
  /// `container`, in widget order, whose text is neither blank nor a date or time; nullptr
  /// when each holds one or nothing. Read-only boxes are not the clerk's and are skipped.
  /// A save refuses such a box with "Invalid Date" rather than store it as no date.
  static QLineEdit* FirstInvalidDateBox(const QWidget* container);

  /// A numeric text of 5 to 8 characters as a date with slashes: 6 or 8 characters split
  /// 2/2/rest ("122523" gives "12/25/23"), 5 or 7 split 1/2/rest ("12523" gives "1/25/23").
  /// Anything else comes back unchanged.
  static QString ExpandDate(const QString& text);
  /// A numeric text without ":" of 1 to 4 characters as a time: "9" gives "9:00", "930"
  /// gives "9:30", "1330" gives "13:30". Anything else comes back unchanged.
  static QString ExpandTime(const QString& text);

  /// Whether a drop-down whose name begins with `letter` takes the typed character `c`: N
  /// digits, M digits and ".", D digits, "-" and "/", T digits, "-", "(" and ")", any other
  /// letter everything.
  static bool DropDownTakes(QChar letter, char16_t c);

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
  void OnMultiLineChanged();
  void GuardLineBox(QLineEdit* line, bool combo);
  SortState CurrentSort() const;
  QChar RuleLetter() const;

  Kind kind_ = Kind::None;
  QPointer<QWidget> control_;
  QPointer<QWidget> form_;
  DataChangeTarget* target_ = nullptr;
  QPointer<QWidget> headerViewport_;
  std::optional<SortState> pressedSort_;
  bool retyping_ = false;
  // A multi-line box's text after its last accepted change, and a refused change being
  // put back.
  QString multiLineText_;
  bool refusing_ = false;
};

}  // namespace tw
