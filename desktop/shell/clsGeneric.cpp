// One tracked control of a form: keystroke filter, leave-field rule, select-all on entry,
// arrow keys between fields, header-click sorting and edit reports to the owning form.
#include "desktop/shell/clsGeneric.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>
#include <QValidator>

#include "common/MessageBox.h"
#include "common/Money.h"
#include "common/Variant.h"
#include "desktop/shell/DataChangeTarget.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/OneLineBox.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {

// Entering a box selects this many characters from its start.
constexpr int kSelectOnEntry = 500;

// The character codes of the copy, paste and cut shortcuts, as a text box receives them.
constexpr char16_t kCopy = 3;
constexpr char16_t kPaste = 22;
constexpr char16_t kCut = 24;
constexpr char16_t kBackspace = 8;

// The character a key press types, as a code; the copy, paste and cut shortcuts give their
// control codes. Nothing for keys that type no character (arrows, Delete, Home...).
std::optional<char16_t> TypedCode(const QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return kCopy;
  if (event->matches(QKeySequence::Paste)) return kPaste;
  if (event->matches(QKeySequence::Cut)) return kCut;
  if (event->key() == Qt::Key_Backspace) return kBackspace;
  const QString text = event->text();
  if (text.size() != 1) return std::nullopt;
  const char16_t code = text.at(0).unicode();
  // Enter, Escape, Tab and the other control keys belong to the control and its dialog
  // (default button, cancel, focus), never to a field's filter.
  if (code < 32 || code == 127) return std::nullopt;
  return code;
}

// Copy, paste and cut work in every box as the box's own menu does them: what a paste
// brings is judged by the box's rules (BoxRules), not by its keystroke filter.
bool IsClipboardCode(char16_t c) { return c == kCopy || c == kPaste || c == kCut; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLower(char16_t c) { return c >= u'a' && c <= u'z'; }

bool IsNumericText(const QString& text) {
  return ParseNumber(text.toStdString()).has_value();
}

QString TextOf(const QWidget* box) {
  if (auto* line = qobject_cast<const QLineEdit*>(box)) return line->text();
  if (auto* rich = qobject_cast<const QTextEdit*>(box)) return rich->toPlainText();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(box)) return plain->toPlainText();
  return {};
}

// Replaces a box's text; an unchanged text is left alone, so it reports no edit.
void SetTextOf(QWidget* box, const QString& text) {
  if (TextOf(box) == text) return;
  if (auto* line = qobject_cast<QLineEdit*>(box)) line->setText(text);
  else if (auto* rich = qobject_cast<QTextEdit*>(box)) rich->setPlainText(text);
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(box)) plain->setPlainText(text);
}

// Where typing goes in a box: the start of the selection, or the caret.
int CaretOf(const QWidget* box) {
  if (auto* line = qobject_cast<const QLineEdit*>(box))
    return line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
  if (auto* rich = qobject_cast<const QTextEdit*>(box)) return rich->textCursor().selectionStart();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(box))
    return plain->textCursor().selectionStart();
  return 0;
}

// The property that holds a box's typing limit, and a line box's length when it has none.
constexpr char kTypingMax[] = "typingMax";
constexpr int kUnlimitedLength = 32767;

// The characters a box takes by the letter of its name, as its keystroke filter lets them
// through; a combo box's time rule has no ":".
bool TakesCharacter(char16_t letter, char16_t c, bool combo) {
  switch (letter) {
    case u'N':
      return IsDigit(c);
    case u'M':
      return IsDigit(c) || c == u'.';
    case u'D':
      return IsDigit(c) || c == u'-' || c == u'/';
    case u'T':
      return IsDigit(c) || c == u'-' || c == u'(' || c == u')' || (c == u':' && !combo);
    default:
      return true;
  }
}

// The rules of a line box (or a combo box's edit part) for every change the clerk makes,
// typed, pasted from the keyboard or the box's menu, or dropped: one line (OneLineRules), the
// characters its letter takes and its typing limit. A change the program makes (setText,
// which clears the box's undo history) is never judged, so a stored value shows whole; the
// text the box holds is always acceptable, so Enter and leaving the box work as without rules.
class BoxRules : public OneLineRules {
 public:
  BoxRules(QLineEdit* box, QWidget* control, QChar letter, bool combo, QObject* parent)
      : OneLineRules(box, parent), control_(control), letter_(letter.unicode()), combo_(combo) {}

 protected:
  State Judge(const QString& before, QString& input, int& pos, qsizetype at, const QString& added) const override {
    for (QChar c : added)
      if (!TakesCharacter(letter_, c.unicode(), combo_)) return Invalid;
    const int max = clsGeneric::TypingMax(control_);
    if (max > 0 && input.size() > max && input.size() > before.size()) return Invalid;
    if (letter_ == u'C') {
      QString upper = added;
      for (QChar& c : upper)
        if (IsLower(c.unicode())) c = c.toUpper();
      if (upper != added) {
        input.replace(at, upper.size(), upper);
        pos = std::min<int>(pos, input.size());
      }
    }
    return Acceptable;
  }

 private:
  QPointer<QWidget> control_;
  char16_t letter_;
  bool combo_;
};

QHeaderView* HeaderOf(QWidget* list) {
  if (auto* tree = qobject_cast<QTreeView*>(list)) return tree->header();
  if (auto* table = qobject_cast<QTableView*>(list)) return table->horizontalHeader();
  return nullptr;
}

}  // namespace

clsGeneric::clsGeneric() = default;

clsGeneric::~clsGeneric() {
  form_ = nullptr;
  target_ = nullptr;
  Unbind();
}

void clsGeneric::setOnform(QWidget* form) {
  form_ = form;
  target_ = dynamic_cast<DataChangeTarget*>(form);
}

QString clsGeneric::KindName(const QWidget* control) {
  if (!control) return QStringLiteral("Nothing");
  if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QTextEdit*>(control) ||
      qobject_cast<const QPlainTextEdit*>(control))
    return QStringLiteral("TextBox");
  if (qobject_cast<const QCheckBox*>(control)) return QStringLiteral("CheckBox");
  if (qobject_cast<const QRadioButton*>(control)) return QStringLiteral("OptionButton");
  if (qobject_cast<const QComboBox*>(control)) return QStringLiteral("ComboBox");
  if (qobject_cast<const QTreeView*>(control) || qobject_cast<const QTableView*>(control))
    return QStringLiteral("ListView");
  return QString::fromLatin1(control->metaObject()->className());
}

void clsGeneric::setCtlAny(QWidget* control) {
  Unbind();
  const QString kindName = KindName(control);
  Kind kind = Kind::None;
  if (kindName == u"TextBox") kind = Kind::TextBox;
  else if (kindName == u"CheckBox") kind = Kind::CheckBox;
  else if (kindName == u"OptionButton") kind = Kind::OptionButton;
  else if (kindName == u"ComboBox") kind = Kind::ComboBox;
  else if (kindName == u"ListView") kind = Kind::ListView;
  if (kind == Kind::None) {
    UI().MsgBox(QStringLiteral("Not prepared to track control of type ") + kindName, vbOKOnly,
                QString());
    return;
  }
  kind_ = kind;
  control_ = control;
  switch (kind) {
    case Kind::TextBox:
      control->installEventFilter(this);
      if (auto* line = qobject_cast<QLineEdit*>(control)) {
        GuardLineBox(line, false);
        connect(line, &QLineEdit::textChanged, this, &clsGeneric::ReportChange);
      } else if (auto* rich = qobject_cast<QTextEdit*>(control)) {
        // Arrow keys leave the box, so Tab must too, or a multi-line box would trap the focus.
        rich->setTabChangesFocus(true);
        multiLineText_ = rich->toPlainText();
        connect(rich, &QTextEdit::textChanged, this, &clsGeneric::OnMultiLineChanged);
      } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setTabChangesFocus(true);
        multiLineText_ = plain->toPlainText();
        connect(plain, &QPlainTextEdit::textChanged, this, &clsGeneric::OnMultiLineChanged);
      }
      break;
    case Kind::CheckBox:
      control->installEventFilter(this);
      connect(static_cast<QCheckBox*>(control), &QCheckBox::stateChanged, this,
              &clsGeneric::ReportChange);
      break;
    case Kind::OptionButton:
      control->installEventFilter(this);
      connect(static_cast<QRadioButton*>(control), &QRadioButton::toggled, this,
              [this](bool checked) {
                if (checked) ReportChange();
              });
      break;
    case Kind::ComboBox: {
      auto* combo = static_cast<QComboBox*>(control);
      TypedWord::Install();
      combo->installEventFilter(this);
      if (combo->lineEdit()) GuardLineBox(combo->lineEdit(), true);
      connect(combo, &QComboBox::editTextChanged, this, &clsGeneric::ReportChange);
      connect(combo, &QComboBox::currentIndexChanged, this, &clsGeneric::ReportChange);
      break;
    }
    case Kind::ListView:
      if (QHeaderView* header = HeaderOf(control)) {
        header->setSectionsClickable(true);
        headerViewport_ = header->viewport();
        headerViewport_->installEventFilter(this);
        connect(header, &QHeaderView::sectionClicked, this, &clsGeneric::OnColumnClick);
      }
      break;
    case Kind::None:
      break;
  }
}

bool clsGeneric::DropDownTakes(QChar letter, char16_t c) { return TakesCharacter(letter.unicode(), c, true); }

void clsGeneric::SetTypingMax(QWidget* box, int max) {
  if (box) box->setProperty(kTypingMax, max > 0 ? QVariant(max) : QVariant());
}

int clsGeneric::TypingMax(const QWidget* box) {
  if (!box) return 0;
  if (const int max = box->property(kTypingMax).toInt(); max > 0) return max;
  // A box no sink has taken over yet still has its own limit.
  const auto* line = qobject_cast<const QLineEdit*>(box);
  return line && line->maxLength() < kUnlimitedLength ? line->maxLength() : 0;
}

void clsGeneric::GuardPastes(QLineEdit* box, QChar letter) {
  if (box) box->setValidator(new BoxRules(box, box, letter.toUpper(), false, box));
}

void clsGeneric::GuardLineBox(QLineEdit* line, bool combo) {
  // The box's own limit would cut a stored text it is given: the rules keep it instead.
  if (!combo && line->maxLength() < kUnlimitedLength) {
    SetTypingMax(line, TypingMax(line));
    line->setMaxLength(kUnlimitedLength);
  }
  const QChar letter = RuleLetter();
  if (!combo && letter == u'M' && TypingMax(line) > 0 && TypingMax(line) < kMoneyWidth)
    SetTypingMax(line, kMoneyWidth);
  line->setValidator(new BoxRules(line, control_, letter, combo, this));
}

void clsGeneric::OnMultiLineChanged() {
  if (refusing_) return;
  const QString text = TextOf(control_);
  const QTextDocument* document = nullptr;
  if (auto* rich = qobject_cast<QTextEdit*>(control_)) document = rich->document();
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(control_)) document = plain->document();
  const int max = TypingMax(control_);
  // Only the clerk's own changes are held to the limit: a text the program sets clears the
  // undo history, so a stored remark longer than the limit shows whole.
  if (max > 0 && document && document->isUndoAvailable() && text.size() > max &&
      text.size() > multiLineText_.size()) {
    const qsizetype at = InsertionOf(multiLineText_, text).at;
    refusing_ = true;
    SetTextOf(control_, multiLineText_);
    auto caret = [at](QTextCursor cursor) {
      cursor.setPosition(static_cast<int>(at));
      return cursor;
    };
    if (auto* rich = qobject_cast<QTextEdit*>(control_)) rich->setTextCursor(caret(rich->textCursor()));
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control_)) plain->setTextCursor(caret(plain->textCursor()));
    refusing_ = false;
    return;
  }
  multiLineText_ = text;
  ReportChange();
}

void clsGeneric::Unbind() {
  if (control_) {
    QLineEdit* line = qobject_cast<QLineEdit*>(control_);
    if (auto* combo = qobject_cast<QComboBox*>(control_)) line = combo->lineEdit();
    if (line && line->validator() && line->validator()->parent() == this) line->setValidator(nullptr);
    control_->removeEventFilter(this);
    disconnect(control_, nullptr, this, nullptr);
    if (QHeaderView* header = HeaderOf(control_)) disconnect(header, nullptr, this, nullptr);
  }
  if (headerViewport_) headerViewport_->removeEventFilter(this);
  headerViewport_ = nullptr;
  control_ = nullptr;
  kind_ = Kind::None;
  pressedSort_.reset();
}

void clsGeneric::ReportChange() {
  if (!form_ || !target_ || !control_ || target_->IsFillingFields()) return;
  // A form's own trouble with an edit never stops the edit.
  try {
    target_->DataChange(control_);
  } catch (...) {
  }
}

QChar clsGeneric::RuleLetter() const {
  if (!control_) return {};
  const QString name = control_->objectName();
  return name.isEmpty() ? QChar() : name.at(0).toUpper();
}

bool clsGeneric::eventFilter(QObject* watched, QEvent* event) {
  if (!control_) return false;
  try {
    if (watched == headerViewport_) {
      if (event->type() == QEvent::MouseButtonPress) pressedSort_ = CurrentSort();
      return false;
    }
    if (watched != control_) return false;
    switch (event->type()) {
      case QEvent::KeyPress:
        return OnKeyPress(static_cast<QKeyEvent*>(event));
      case QEvent::FocusIn:
        if (kind_ == Kind::TextBox) OnGotFocus();
        break;
      case QEvent::FocusOut: {
        // Switching to another window or opening a menu does not leave the field.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (kind_ == Kind::TextBox && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason)
          OnLostFocus();
        break;
      }
      default:
        break;
    }
  } catch (...) {
    // Nothing a field rule meets may escape into Qt's event loop; the box keeps its text.
  }
  return false;
}

bool clsGeneric::OnKeyPress(QKeyEvent* event) {
  if (retyping_) return false;
  if (kind_ == Kind::TextBox || kind_ == Kind::CheckBox || kind_ == Kind::OptionButton) {
    if (event->key() == Qt::Key_Up) {
      UI().SendBackTab();
      return true;
    }
    if (event->key() == Qt::Key_Down) {
      UI().SendTab();
      return true;
    }
  }
  if (kind_ == Kind::TextBox) return FilterText(event);
  if (kind_ == Kind::ComboBox) return FilterCombo(event);
  return false;
}

bool clsGeneric::FilterText(QKeyEvent* event) {
  const std::optional<char16_t> typed = TypedCode(event);
  if (!typed) return false;
  const char16_t c = *typed;
  if (IsClipboardCode(c)) return false;
  switch (RuleLetter().unicode()) {
    case u'C':
      return IsLower(c) ? Retype(event, QChar(c).toUpper()) : false;
    case u'N':
      return !(IsDigit(c) || c == kBackspace);
    case u'M':
      return !(IsDigit(c) || c == kBackspace || c == u'.');
    case u'D':
      return !(IsDigit(c) || c == kBackspace || c == u'-' || c == u'/');
    case u'T':
      return !(IsDigit(c) || c == kBackspace || c == u'-' || c == u'(' || c == u')' ||
               c == u':');
    case u'S': {
      if (!IsLower(c)) return false;
      const int p = CaretOf(control_);
      bool capital = p == 0;
      if (p >= 3) {
        const QString text = TextOf(control_);
        const QString before = text.mid(p - 2, 2);
        const QChar stop = text.at(p - 2);
        capital = before == u"  " || stop == u'.' || stop == u'?' || stop == u'!';
      }
      return capital ? Retype(event, QChar(c).toUpper()) : false;
    }
    default:
      return false;
  }
}

bool clsGeneric::FilterCombo(QKeyEvent* event) {
  auto* combo = static_cast<QComboBox*>(control_.data());
  // Typing into a drop-down that takes none of its own chooses an entry: the program's one rule
  // for words typed into drop-downs decides that (TypedWord), before this filter hears a key.
  if (!combo->isEditable()) return false;
  const std::optional<char16_t> typed = TypedCode(event);
  if (!typed || IsClipboardCode(*typed)) return false;
  const char16_t c = *typed;
  switch (RuleLetter().unicode()) {
    case u'C':
      return IsLower(c) ? Retype(event, QChar(c).toUpper()) : false;
    case u'N':
      return !(IsDigit(c) || c == kBackspace);
    case u'M':
      return !(IsDigit(c) || c == kBackspace || c == u'.');
    case u'D':
      return !(IsDigit(c) || c == kBackspace || c == u'-' || c == u'/');
    case u'T':
      return !(IsDigit(c) || c == kBackspace || c == u'-' || c == u'(' || c == u')');
    default:
      return false;
  }
}

bool clsGeneric::Retype(QKeyEvent* event, QChar changed) {
  QKeyEvent retyped(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                    event->nativeVirtualKey(), event->nativeModifiers(), QString(changed),
                    event->isAutoRepeat(), event->count());
  QPointer<QWidget> target = control_;
  retyping_ = true;
  QCoreApplication::sendEvent(target.data(), &retyped);
  retyping_ = false;
  return true;
}

void clsGeneric::OnGotFocus() {
  if (auto* line = qobject_cast<QLineEdit*>(control_)) {
    line->setSelection(0, std::min<int>(kSelectOnEntry, line->text().size()));
    return;
  }
  auto selectStart = [](QTextCursor cursor, int length) {
    cursor.setPosition(0);
    cursor.setPosition(std::min(kSelectOnEntry, length), QTextCursor::KeepAnchor);
    return cursor;
  };
  if (auto* rich = qobject_cast<QTextEdit*>(control_))
    rich->setTextCursor(selectStart(rich->textCursor(), rich->toPlainText().size()));
  else if (auto* plain = qobject_cast<QPlainTextEdit*>(control_))
    plain->setTextCursor(selectStart(plain->textCursor(), plain->toPlainText().size()));
}

void clsGeneric::OnLostFocus() {
  // A box the clerk has not typed in since the program filled it keeps the program's text:
  // walking through it by Enter or Tab rewrites nothing (0.00 stays 0.00) and so changes
  // nothing.
  if (auto* line = qobject_cast<QLineEdit*>(control_); line && !line->isModified()) return;
  const QString text = TextOf(control_);
  switch (RuleLetter().unicode()) {
    case u'D': {
      if (text.trimmed().isEmpty()) return;
      const QString expanded = ExpandDate(text);
      SetTextOf(control_, expanded);
      if (!DateOf(Variant(expanded.toStdString())))
        UI().MsgBox(QStringLiteral("Invalid Date"), vbOKOnly, QString());
      return;
    }
    case u'M': {
      if (Val(Variant(text.toStdString())) == 0) {
        SetTextOf(control_, QString());
        return;
      }
      // A text that is no whole amount (two points, beyond the money range) is kept as
      // typed, for the clerk to correct.
      if (const std::optional<int32_t> amount = money::Parse(text.trimmed().toStdString()))
        SetTextOf(control_, QString::fromStdString(money::Format(*amount)));
      return;
    }
    case u'I':
      if (control_->objectName().toUpper().endsWith(u"TIME") && !text.trimmed().isEmpty())
        SetTextOf(control_, ExpandTime(text));
      return;
    default:
      return;
  }
}

clsGeneric::SortState clsGeneric::CurrentSort() const {
  SortState state;
  QHeaderView* header = HeaderOf(control_);
  if (!header) return state;
  if (auto* tree = qobject_cast<QTreeView*>(control_)) state.sorted = tree->isSortingEnabled();
  else if (auto* table = qobject_cast<QTableView*>(control_))
    state.sorted = table->isSortingEnabled();
  state.column = header->sortIndicatorSection();
  state.order = header->sortIndicatorOrder();
  return state;
}

void clsGeneric::OnColumnClick(int column) {
  // The header has already moved its own indicator by the time the click arrives: decide
  // from what it showed when the click began.
  const SortState before = pressedSort_.value_or(CurrentSort());
  pressedSort_.reset();
  Qt::SortOrder order = Qt::AscendingOrder;
  if (before.sorted && before.column == column)
    order = before.order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  QHeaderView* header = HeaderOf(control_);
  if (!header) return;
  header->setSortIndicator(column, order);
  if (auto* tree = qobject_cast<QTreeView*>(control_)) {
    tree->setSortingEnabled(true);
    tree->sortByColumn(column, order);
  } else if (auto* table = qobject_cast<QTableView*>(control_)) {
    table->setSortingEnabled(true);
    table->sortByColumn(column, order);
  }
}

QLineEdit* clsGeneric::FirstInvalidDateBox(const QWidget* container) {
  if (!container) return nullptr;
  for (QLineEdit* box : container->findChildren<QLineEdit*>()) {
    const QString name = box->objectName().toUpper();
    const bool date = name.startsWith(u'D');
    const bool time = name.startsWith(u'I') && name.endsWith(u"TIME");
    if ((!date && !time) || box->isReadOnly() || box->text().trimmed().isEmpty()) continue;
    if (!DateOf(Variant(box->text().toStdString()))) return box;
  }
  return nullptr;
}

QString clsGeneric::ExpandDate(const QString& text) {
  const qsizetype n = text.size();
  if (n < 5 || n > 8 || !IsNumericText(text)) return text;
  if (n == 6 || n == 8) return text.left(2) + u'/' + text.mid(2, 2) + u'/' + text.mid(4);
  return text.left(1) + u'/' + text.mid(1, 2) + u'/' + text.mid(3);
}

QString clsGeneric::ExpandTime(const QString& text) {
  if (text.contains(u':') || !IsNumericText(text)) return text;
  switch (text.size()) {
    case 1:
    case 2:
      return text + QStringLiteral(":00");
    case 3:
      return text.left(1) + u':' + text.right(2);
    case 4:
      return text.left(2) + u':' + text.right(2);
    default:
      return text;
  }
}

}  // namespace tw
