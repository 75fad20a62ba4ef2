// The typed word of a drop-down or a list, and its end: one application-wide rule.
#include "desktop/shell/TypedWord.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QVariant>
#include <QWindow>

#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/clsGeneric.h"
#include "ui/KeyKind.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {

constexpr char16_t kBackspace = 8;

// The property a drop-down carries while it signals the end of a word: the entry it began on.
constexpr char kChoiceBegan[] = "typedWordBegan";

// A drop-down's own look, as it paints itself (QComboBox keeps it to itself and its kind).
struct ComboLook : QComboBox {
  static void Of(const QComboBox& combo, QStyleOptionComboBox& look) {
    (combo.*&ComboLook::initStyleOption)(&look);
  }
};

// The sign a drop-down shows beside its entry when a word typed into it matched nothing: the
// whole sentence where the box has room for it beside some of the entry, else a shorter one, else
// the word alone.
void PaintUnmatched(QComboBox& combo, const QString& word) {
  QStylePainter painter(&combo);
  QStyleOptionComboBox look;
  ComboLook::Of(combo, look);
  painter.drawComplexControl(QStyle::CC_ComboBox, look);
  const QRect field =
      combo.style()->subControlRect(QStyle::CC_ComboBox, &look, QStyle::SC_ComboBoxEditField, &combo).adjusted(1, 0, -1, 0);
  QFont font = combo.font();
  font.setItalic(true);
  const QFontMetrics metrics(font);
  const int room = field.width() * 3 / 5;
  QString sign = QStringLiteral("No entry starts with \"%1\"").arg(word);
  if (metrics.horizontalAdvance(sign) > room) sign = QStringLiteral("No match \"%1\"").arg(word);
  if (metrics.horizontalAdvance(sign) > room) sign = QStringLiteral("\"%1\"?").arg(word);
  sign = metrics.elidedText(sign, Qt::ElideLeft, room);
  const int signWidth = metrics.horizontalAdvance(sign);
  const int gap = metrics.horizontalAdvance(QLatin1Char(' '));
  // The entry the box holds, cut short where it would run into the sign.
  look.currentText = combo.fontMetrics().elidedText(look.currentText, Qt::ElideRight,
                                                    std::max(0, field.width() - signWidth - gap));
  painter.drawControl(QStyle::CE_ComboBoxLabel, look);
  painter.setFont(font);
  painter.setPen(QColor(0xC0, 0x00, 0x00));
  const Qt::Alignment far = QStyle::visualAlignment(combo.layoutDirection(), Qt::AlignRight | Qt::AlignVCenter);
  painter.drawText(field, static_cast<int>(far), sign);
}

// Whether `key` types nothing by itself and so is part of the typing around it: a modifier on
// its own (Shift, Ctrl, Alt, AltGr, a lock...), which a keyboard sends as a key press of its own
// before the key it modifies, or a dead or compose key that begins a character (KeyKind.h).
bool IsModifierKey(const QKeyEvent& key) {
  const KeyKind kind = KindOfKey(key);
  return kind == KeyKind::Modifier || kind == KeyKind::Composing;
}

// The character a key types into a word, as a code (Backspace as 8); nothing for a key that
// types none (Enter, Tab, Escape, arrows...) or that is a command (Ctrl, Meta, Alt without
// AltGr), as KeyKind.h reads keys for every rule.
std::optional<char16_t> TypedCode(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Backspace) {
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return std::nullopt;
    return kBackspace;
  }
  const QString text = TypedText(key);
  if (text.size() != 1) return std::nullopt;
  return text.at(0).unicode();
}

// The list a typed key searches: a list of a screen or a dialog, not a drop-down's own list
// (which chooses at Enter). A cell being edited has an editor of its own, which takes the keys.
QAbstractItemView* TypeAheadList(QWidget* widget) {
  auto* list = qobject_cast<QAbstractItemView*>(widget);
  if (!list || list->window()->windowType() == Qt::Popup) return nullptr;
  return list;
}

// The rule itself: an application event filter, so it hears every key, click and focus change
// before the widget they go to and before that widget's own filters.
class WordRule : public QObject {
 public:
  static WordRule* Instance() {
    static QPointer<WordRule> rule;
    if (!rule && qApp) {
      rule = new WordRule(qApp);
      qApp->installEventFilter(rule);
    }
    return rule;
  }

  bool Typing(const QWidget* control) const { return control && word_.control == control; }

  QString Unmatched(const QComboBox& combo) const {
    return signCombo_ == &combo && combo.currentIndex() == signIndex_ ? signWord_ : QString();
  }

  void AfterWord(QWidget& control, std::function<void()> act) {
    if (!Typing(&control)) {
      act();
      return;
    }
    word_.act = std::move(act);
  }

  // How a word ended.
  enum class How { Key, Escape, Mouse, Focus, Gone, Other };

  void End(How how) {
    if (!word_.control) {
      // The control is gone, and with it what its word would have done.
      word_ = Word{};
      return;
    }
    // The word is over before its end does anything: a key that reaches a question it raises
    // is the question's, never more of the word.
    Word ended = std::move(word_);
    word_ = Word{};
    if (ended.control == textCombo_) text_.clear();
    // A word whose window closed unasked goes with it: nothing is chosen on a window put away.
    if (how == How::Gone && !ended.dropDown) return;
    if (auto* combo = qobject_cast<QComboBox*>(ended.control.data()); combo && ended.dropDown) {
      if (how == How::Escape || how == How::Gone) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(ended.began);
        text_.clear();
        if (signCombo_ == combo) ClearSign();
        return;
      }
      // A word that matched nothing keeps its sign past the input that ended it, until the
      // clerk's next one: the clerk who looks then sees why the box kept its entry. That input
      // is still being handled (passed on to the box's parents, or moving the keyboard on as a
      // Tab of the screen's own): the sign waits for an input after it.
      if (signCombo_ == combo)
        QMetaObject::invokeMethod(
            this,
            [this, shown = signShown_] {
              if (signCombo_ && signShown_ == shown) signEnded_ = true;
            },
            Qt::QueuedConnection);
      SignalChoice(*combo, ended.began);
    }
    if (ended.act) ended.act();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        return OnKeyPress(watched, static_cast<QKeyEvent*>(event));
      case QEvent::ShortcutOverride:
        return OnShortcutOverride(watched, static_cast<QKeyEvent*>(event));
      case QEvent::Paint:
        if (!signCombo_ || watched != signCombo_.data()) return false;
        // The box showing another entry (a choice, another record) is no longer the one the
        // word matched nothing beside: the sign goes.
        if (signCombo_->currentIndex() != signIndex_) {
          signCombo_ = nullptr;
          signWord_.clear();
          signEnded_ = false;
          return false;
        }
        PaintUnmatched(*signCombo_, signWord_);
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        if (signEnded_) ClearSign();
        // Heard first at the window, before Qt gives the clicked widget the keyboard.
        if (word_.control && InWordsWindow(watched)) return EndByInput(How::Mouse);
        return false;
      case QEvent::FocusIn:
        // A drop-down's text starts when it takes the keyboard (its own list dropping and
        // closing does not take it away); coming back to a word that waited goes on with it.
        if (watched == textCombo_ && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
            !GoesOn(*textCombo_))
          text_.clear();
        return false;
      case QEvent::FocusOut:
        // The keyboard going to another window (another program's, or a box that something
        // running by itself put up) is not the clerk's end: the word waits for the clerk to come
        // back, and ends at the clerk's own key or click there.
        // A window closed without asking takes its word with it, unchosen.
        if (watched == word_.control.data()) {
          const bool away = static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason;
          if (!away) word_.left = true;
          // Ended once the focus has moved, never inside the move itself: what the end does may
          // show a box, which takes the keyboard in its turn. A key that comes first ends it
          // before it is handled.
          QMetaObject::invokeMethod(
              this,
              [this] {
                if (Closed())
                  End(How::Gone);
                else if (word_.left)
                  End(How::Focus);
              },
              Qt::QueuedConnection);
        }
        return false;
      default:
        return false;
    }
  }

 private:
  explicit WordRule(QObject* parent) : QObject(parent) {}

  // A word being typed.
  struct Word {
    QPointer<QWidget> control;
    bool dropDown = false;
    int began = -1;  // the drop-down's entry when the word began
    bool left = false;  // the control has lost the keyboard
    std::function<void()> act;
  };

  bool OnKeyPress(QObject* watched, QKeyEvent* key) {
    if (spent_ && *spent_ == key->key()) {
      spent_.reset();
      return true;
    }
    if (IsModifierKey(*key)) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget) return false;
    if (signEnded_) ClearSign();
    // A key in another window (a box something running by itself put up) is that window's: the
    // word waits for the clerk's return, unless its window has closed meanwhile.
    if (word_.control && !InWordsWindow(widget)) {
      if (Closed()) End(How::Gone);
      return false;
    }
    if (const std::optional<char16_t> typed = TypedCode(*key)) {
      auto* combo = qobject_cast<QComboBox*>(widget);
      if (combo && !combo->isEditable() && !OpensList(*combo, *typed)) return TypeIntoDropDown(*combo, *typed);
      if (QAbstractItemView* list = TypeAheadList(widget); list && *typed != kBackspace) {
        Continue(*list, false);
        return false;
      }
    }
    // Any other key ends what was typed into a drop-down, and the word.
    if (widget == textCombo_) text_.clear();
    if (!word_.control) return false;
    return EndByInput(key->key() == Qt::Key_Escape ? How::Escape : How::Key);
  }

  // A key with Ctrl, Alt or Meta may be a command's shortcut, which Qt runs before any key
  // press: the word ends first. A plain key ends it at its press.
  bool OnShortcutOverride(QObject* watched, QKeyEvent* key) {
    if (!word_.control || IsModifierKey(*key) || !InWordsWindow(watched)) return false;
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) return false;
    const uint64_t asked = PromptsShown();
    End(How::Key);
    if (PromptsShown() == asked) return false;
    // Taken as the focus widget's own key, so no command runs, and then spent at its press.
    key->accept();
    spent_ = key->key();
    QMetaObject::invokeMethod(this, [this] { spent_.reset(); }, Qt::QueuedConnection);
    return true;
  }

  // Ends the word at the clerk's key or click, and answers whether that input is spent: when the
  // end put a question before the clerk (the question never takes it), or when the end moved the
  // keyboard. The end then did what the input would have done from where it came had the choice
  // been made before it (a group's choice hands its loaded list the keyboard, as Enter or Tab
  // from the drop-down would); sent on, it would act a second time, on what the clerk never
  // aimed it at (a row of the list just loaded).
  bool EndByInput(How how) {
    const uint64_t asked = PromptsShown();
    const QPointer<QWidget> had = QApplication::focusWidget();
    End(how);
    return PromptsShown() != asked || QApplication::focusWidget() != had.data();
  }

  // Whether the window of the word being typed has closed.
  bool Closed() const { return word_.control && !word_.control->window()->isVisible(); }

  // Whether `watched` is in the window of the word being typed (a key or a click elsewhere is
  // not the clerk's end of it).
  bool InWordsWindow(QObject* watched) const {
    if (!word_.control) return false;
    QWidget* window = word_.control->window();
    if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == window;
    // A click is heard first at the window the display sends it to.
    if (auto* shown = qobject_cast<QWindow*>(watched)) return shown == window->windowHandle();
    return false;
  }

  // Whether the word being typed is `control`'s and the next key typed there goes on with it.
  bool GoesOn(const QWidget& control) const { return word_.control == &control && !word_.left; }

  // Starts a word in `control`, ending any word in another, or goes on with the one there.
  void Continue(QWidget& control, bool dropDown) {
    if (GoesOn(control)) return;
    End(word_.left ? How::Focus : How::Other);
    word_ = Word{};
    word_.control = &control;
    word_.dropDown = dropDown;
    if (auto* combo = qobject_cast<QComboBox*>(&control)) word_.began = combo->currentIndex();
  }

  // A blank that would begin the text of a drop-down none of whose entries begins with one is
  // no typing: it drops the list, as the drop-down's own blank does.
  bool OpensList(const QComboBox& combo, char16_t c) const {
    if (c != u' ') return false;
    const bool paused = typedAt_.isValid() && typedAt_.elapsed() > QApplication::keyboardInputInterval();
    const bool begins = textCombo_ != &combo || text_.isEmpty() || !GoesOn(combo) ||
                        (paused && ComboTypedEntry(combo, text_ + u' ') < 0);
    return begins && ComboTypedEntry(combo, QStringLiteral(" ")) < 0;
  }

  bool TypeIntoDropDown(QComboBox& combo, char16_t c) {
    // A new word starts a new text.
    const bool fresh = textCombo_ != &combo || !GoesOn(combo);
    Continue(combo, true);
    if (fresh) {
      textCombo_ = &combo;
      text_.clear();
      typedAt_.invalidate();
    }
    const bool paused = typedAt_.isValid() && typedAt_.elapsed() > QApplication::keyboardInputInterval();
    typedAt_.start();
    if (c == kBackspace) {
      // Nothing typed: Backspace leaves the entry shown.
      if (text_.isEmpty()) return true;
      text_.chop(1);
    } else {
      const QString name = combo.objectName();
      if (!clsGeneric::DropDownTakes(name.isEmpty() ? QChar() : name.at(0).toUpper(), c)) return true;
      QString longer = text_ + QChar(c);
      // A pause goes on with the text while it still chooses an entry; after one, a key with
      // which the text would choose nothing starts the text anew. The word goes on either way.
      if (paused && ComboTypedEntry(combo, longer) < 0) longer = QString(QChar(c));
      text_ = longer;
    }
    // A text that no entry starts with chooses nothing: the box keeps the entry it held when
    // the word began, and says that nothing matched.
    const int row = ComboTypedEntry(combo, text_);
    const int shown = row >= 0 ? row : word_.began;
    if (shown != combo.currentIndex()) {
      const QSignalBlocker quiet(&combo);
      combo.setCurrentIndex(shown);
    }
    if (row < 0 && !text_.isEmpty())
      ShowSign(combo, text_);
    else if (signCombo_ == &combo)
      ClearSign();
    return true;
  }

  void ShowSign(QComboBox& combo, const QString& word) {
    if (signCombo_ && signCombo_ != &combo) ClearSign();
    signCombo_ = &combo;
    signWord_ = word;
    signIndex_ = combo.currentIndex();
    signEnded_ = false;
    ++signShown_;
    combo.update();
  }

  void ClearSign() {
    if (signCombo_) signCombo_->update();
    signCombo_ = nullptr;
    signWord_.clear();
    signEnded_ = false;
  }

  // The end of a word in a drop-down that shows another entry than the word began on: the
  // choice, signalled once as the drop-down's own choices are.
  static void SignalChoice(QComboBox& box, int began) {
    QPointer<QComboBox> combo = &box;
    const int chosen = combo->currentIndex();
    if (chosen == began) return;
    {
      const QSignalBlocker quiet(combo.data());
      combo->setCurrentIndex(began);
    }
    combo->setProperty(kChoiceBegan, began);
    combo->setCurrentIndex(chosen);
    // Showing no entry chooses nothing.
    if (combo && chosen >= 0 && combo->currentIndex() == chosen) {
      emit combo->activated(chosen);
      if (combo) emit combo->textActivated(combo->itemText(chosen));
    }
    if (combo) combo->setProperty(kChoiceBegan, QVariant());
  }

  Word word_;
  std::optional<int> spent_;  // a key whose press is spent
  // What has been typed into the drop-down that last took typing, and when its last key came.
  QPointer<QComboBox> textCombo_;
  QString text_;
  QElapsedTimer typedAt_;
  // The drop-down that shows the sign of a word that matched nothing, the word, the entry it
  // shows it beside (another entry shown takes the sign away), and whether the word has ended.
  QPointer<QComboBox> signCombo_;
  QString signWord_;
  int signIndex_ = -1;
  bool signEnded_ = false;
  uint64_t signShown_ = 0;  // counts the signs shown, so that a word's end arms only its own
};

void InstallOnStart() { WordRule::Instance(); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallOnStart)

void TypedWord::Install() { WordRule::Instance(); }

bool TypedWord::Typing(const QWidget* control) {
  WordRule* rule = WordRule::Instance();
  return rule && rule->Typing(control);
}

void TypedWord::AfterWord(QWidget& control, std::function<void()> act) {
  if (WordRule* rule = WordRule::Instance()) rule->AfterWord(control, std::move(act));
  else act();
}

void TypedWord::End() {
  if (WordRule* rule = WordRule::Instance()) rule->End(WordRule::How::Other);
}

QString TypedWord::Unmatched(const QComboBox& combo) {
  WordRule* rule = WordRule::Instance();
  return rule ? rule->Unmatched(combo) : QString();
}

std::optional<int> TypedWord::ChoiceBegan(const QComboBox& combo) {
  const QVariant began = combo.property(kChoiceBegan);
  if (!began.isValid()) return std::nullopt;
  return began.toInt();
}

}  // namespace tw
