// A clerk's keys at a clerk's pace, through the event loop.
#include "testsupport/PacedKeys.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "testsupport/KeyTyping.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

// What takes a key, by name: a combo's or spin box's edit part as its owner, a message box as
// "question".
QString TargetName(QWidget* target) {
  if (!target) return QString();
  if (qobject_cast<QMessageBox*>(target->window())) return QStringLiteral("question");
  for (QWidget* owner = target->parentWidget(); owner && !owner->isWindow(); owner = owner->parentWidget())
    if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) return owner->objectName();
  return target->objectName();
}

}  // namespace

qint64 MonotonicMsecs() {
  QElapsedTimer now;
  now.start();
  return now.msecsSinceReference();
}

PacedKeys::PacedKeys() = default;
PacedKeys::~PacedKeys() = default;

PacedKeys::Step PacedKeys::Key(const QString& key, int msecs) {
  return {key.toStdString(), [msecs](qint64 since) { return since >= msecs; },
          [this, key] {
            Pressed pressed;
            pressed.key = key;
            pressed.target = TargetName(KeyTarget());
            pressed.gap = lastKey_.isValid() ? lastKey_.restart() : 0;
            pressed.at = MonotonicMsecs();
            pressed.stamp = KeyClockNow();
            if (!lastKey_.isValid()) lastKey_.start();
            pressed_.push_back(pressed);
            const size_t at = pressed_.size() - 1;
            const uint64_t swallowed = KeysSwallowedByQuestions();
            // Recorded before the press: the press may open a question that waits for keys.
            PressKey(key);
            // Only a key that went to a question is told apart: one that opened a question
            // returns after the keys swallowed while it was open.
            if (pressed_[at].target == QLatin1String("question"))
              pressed_[at].heard = KeysSwallowedByQuestions() == swallowed;
          },
          10000, true, msecs};
}

std::vector<PacedKeys::Step> PacedKeys::Word(const QString& word, int msecs) {
  std::vector<Step> steps;
  for (qsizetype i = 0; i < word.size(); ++i) {
    const QString key = word[i] == QLatin1Char(' ') ? QStringLiteral("Space") : QString(word[i]);
    const int wait = i == 0 && SlowTyping() ? std::max(msecs, QApplication::keyboardInputInterval() + 100) : msecs;
    steps.push_back(Key(key, wait));
  }
  return steps;
}

qint64 PacedKeys::LongestGap(size_t from, size_t to) const {
  qint64 longest = 0;
  for (size_t i = from + 1; i < to && i < pressed_.size(); ++i)
    longest = std::max(longest, pressed_[i].at - pressed_[i - 1].at);
  return longest;
}

QString PacedKeys::KeysTo(const QString& target) const {
  QStringList keys;
  for (const Pressed& p : pressed_)
    if (p.target == target) keys << p.key;
  return keys.join(QStringLiteral(", "));
}

QString PacedKeys::KeysHeardBy(const QString& target) const {
  QStringList keys;
  for (const Pressed& p : pressed_)
    if (p.target == target && p.heard) keys << p.key;
  return keys.join(QStringLiteral(", "));
}

std::string PacedKeys::Play(std::vector<Step> steps) {
  steps_ = std::move(steps);
  timers_.clear();
  begun_.assign(steps_.size(), QElapsedTimer());
  pressed_.clear();
  lastKey_.invalidate();
  acted_ = 0;
  failed_.clear();
  int bound = 0;
  for (size_t i = 0; i < steps_.size(); ++i) {
    bound += steps_[i].boundMsecs;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(2);
    QObject::connect(timer.get(), &QTimer::timeout, [this, i] { Tick(i); });
    timers_.push_back(std::move(timer));
  }
  if (steps_.empty()) return failed_;
  clock_ = static_cast<quint64>(MonotonicMsecs());
  clockRuns_ = true;
  clockSince_.start();
  keyBefore_ = false;
  SetKeyClock([this] { return ClockNow(); });
  Arm(0);
  const bool ended = QTest::qWaitFor([this] { return acted_ >= steps_.size() || !failed_.empty(); }, bound + 60000);
  for (auto& timer : timers_) timer->stop();
  SetKeyClock({});
  if (!ended && failed_.empty()) failed_ = "the steps did not end";
  return failed_;
}

quint64 PacedKeys::ClockNow() const {
  return clockRuns_ ? clock_ + static_cast<quint64>(clockSince_.elapsed()) : clock_;
}

void PacedKeys::Arm(size_t step) {
  begun_[step].start();
  timers_[step]->start();
}

void PacedKeys::Tick(size_t step) {
  if (!failed_.empty()) {
    timers_[step]->stop();
    return;
  }
  const qint64 since = begun_[step].elapsed();
  const bool answer = steps_[step].key && (step == 0 || !steps_[step - 1].key);
  if (!steps_[step].ready(since) || (answer && !QuestionHearsKeys())) {
    if (since > steps_[step].boundMsecs) {
      timers_[step]->stop();
      failed_ = steps_[step].name + ": waited in vain";
      // A question left open would hold the play's end until its own bound.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    }
    return;
  }
  timers_[step]->stop();
  // A key typed on comes its gap after the key before on the key clock; a key after a look,
  // now. The clock then stands until the next key, or runs while the program is awaited.
  const bool next = step + 1 < steps_.size();
  if (steps_[step].key) {
    clock_ = keyBefore_ ? clock_ + static_cast<quint64>(steps_[step].gap) : ClockNow();
    clockRuns_ = !(next && steps_[step + 1].key);
    clockSince_.restart();
    keyBefore_ = true;
    KeyClockMoved();
  } else {
    keyBefore_ = false;
  }
  // The next step's clock starts before this one acts, so that it goes on inside any event
  // loop the act opens.
  if (next) Arm(step + 1);
  if (steps_[step].act) steps_[step].act();
  ++acted_;
}

}  // namespace tw::test
