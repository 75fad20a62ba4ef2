// The one rule for questions: keys pressed before the clerk could see a question do nothing.
#include "ui/QuestionGuard.h"

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace tw {
namespace {

uint64_t& SwallowedCount() {
  static uint64_t count = 0;
  return count;
}

qint64 Interval() { return QApplication::keyboardInputInterval(); }

bool IsKey(QEvent::Type type) {
  return type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride ||
         type == QEvent::Shortcut;
}

// The state of one guarded question; a child of it, so it ends with it.
class Guard : public QObject {
 public:
  explicit Guard(QWidget& question) : QObject(&question), question_(&question) {}

  QWidget* question() const { return question_; }

  // Whether the clerk can see the question now: shown, on the screen and holding the keyboard.
  // The first moment it is so starts the interval.
  bool Seen() {
    if (seen_.isValid()) return true;
    if (!question_ || !question_->isVisible()) return false;
    const QWindow* handle = question_->windowHandle();
    if (!handle || !handle->isExposed()) return false;
    if (QApplication::activeWindow() != question_) return false;
    seen_.start();
    return true;
  }

  // Whether a key that comes now would reach the question.
  bool HearsNow() {
    if (open_) return true;
    if (!Seen() || seen_.elapsed() < Interval()) return false;
    return !lastSwallowed_.isValid() || lastSwallowed_.elapsed() >= Interval();
  }

  // Decides a key that comes now (to the question, or to any window while it is open above
  // them): answers true to swallow it.
  bool Swallows(const QEvent* event) {
    if (open_) return false;
    // A release belongs to a press: one pressed before the question opened to the clerk does
    // nothing, and a release never answers a question by itself.
    if (event->type() == QEvent::KeyRelease) return true;
    const bool early = !Seen() || seen_.elapsed() < Interval();
    if (early || (lastSwallowed_.isValid() && SinceSwallowed(event) < Interval())) {
      lastSwallowed_.start();
      lastStamp_ = Stamp(event);
      return true;
    }
    // The clerk's first key after a pause: from here on the question hears every key.
    open_ = true;
    return false;
  }

 private:
  // When the display pressed the key, in its own milliseconds; 0 when unknown (a key that a
  // program sent, a shortcut).
  static quint64 Stamp(const QEvent* event) {
    if (event->type() == QEvent::Shortcut) return 0;
    return static_cast<const QInputEvent*>(event)->timestamp();
  }

  // Milliseconds since the last key swallowed: by the display's own times when both keys have
  // them (keys held back by a busy program keep their gaps), else by when they came here.
  qint64 SinceSwallowed(const QEvent* event) const {
    const quint64 stamp = Stamp(event);
    if (stamp && lastStamp_ && stamp >= lastStamp_) return static_cast<qint64>(stamp - lastStamp_);
    return lastSwallowed_.elapsed();
  }

  QPointer<QWidget> question_;
  QElapsedTimer seen_;
  QElapsedTimer lastSwallowed_;
  quint64 lastStamp_ = 0;
  bool open_ = false;
};

std::vector<QPointer<Guard>>& Guards() {
  static std::vector<QPointer<Guard>> guards;
  return guards;
}

Guard* GuardOf(const QWidget* question) {
  if (!question) return nullptr;
  auto& guards = Guards();
  guards.erase(std::remove_if(guards.begin(), guards.end(), [](const QPointer<Guard>& g) { return !g || !g->question(); }),
               guards.end());
  for (const QPointer<Guard>& g : guards)
    if (g->question() == question) return g;
  return nullptr;
}

// The guarded question that `receiver` belongs to: a widget in it, or its window on the display.
Guard* GuardOfReceiver(QObject* receiver) {
  if (Guards().empty() || !receiver) return nullptr;
  if (receiver->isWidgetType()) return GuardOf(static_cast<QWidget*>(receiver)->window());
  if (auto* window = qobject_cast<QWindow*>(receiver)) {
    for (const QPointer<Guard>& g : Guards())
      if (g && g->question() && g->question()->windowHandle() == window) return g;
  }
  return nullptr;
}

// The guarded question open above every other window of the program, if any.
Guard* OpenAbove() {
  if (Guards().empty()) return nullptr;
  if (Guard* modal = GuardOf(QApplication::activeModalWidget())) return modal;
  return nullptr;
}

}  // namespace

void GuardQuestion(QWidget& question) {
  if (GuardOf(&question)) return;
  Guards().emplace_back(new Guard(question));
}

bool IsGuardedQuestion(const QWidget* question) { return GuardOf(question) != nullptr; }

bool QuestionHearsKeys(const QWidget* question) {
  Guard* guard = GuardOf(question);
  return !guard || guard->HearsNow();
}

bool QuestionHearsKeys() {
  if (Guard* modal = OpenAbove()) return modal->HearsNow();
  // A question shown without blocking the program's windows matters only while it has the
  // keyboard.
  if (Guard* active = GuardOf(QApplication::activeWindow())) return active->HearsNow();
  return true;
}

uint64_t KeysSwallowedByQuestions() { return SwallowedCount(); }

bool SwallowedByQuestionRule(QObject* receiver, QEvent* event) {
  if (!IsKey(event->type()) || Guards().empty()) return false;
  Guard* guard = GuardOfReceiver(receiver);
  // While a question that the clerk cannot have read yet is open above the program's windows,
  // a key meant for them does nothing either.
  if (!guard) guard = OpenAbove();
  if (!guard || !guard->Swallows(event)) return false;
  ++SwallowedCount();
  // Accepted: a shortcut override so taken keeps the key from any shortcut, and a key from
  // being passed on to a parent.
  event->accept();
  return true;
}

void NoteQuestionShown(QObject* receiver, const QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Expose:
    case QEvent::WindowActivate:
    case QEvent::ActivationChange:
    case QEvent::FocusIn:
    case QEvent::Paint:
    case QEvent::UpdateRequest:
      break;
    default:
      return;
  }
  if (Guard* guard = GuardOfReceiver(receiver)) guard->Seen();
}

}  // namespace tw
