// Plays a clerk's steps on a timer, each once the program is where the step expects it.
#include "testsupport/StepPlayer.h"

#include <utility>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "ui/QuestionGuard.h"

namespace tw::test {

QDialog* ShownDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) return d;
  return nullptr;
}

StepPlayer::StepPlayer(int stepMsecs, std::function<std::string()> onScreen)
    : stepMsecs_(stepMsecs), onScreen_(std::move(onScreen)) {}

std::string StepPlayer::Play(std::vector<Step> steps) {
  steps_ = std::move(steps);
  at_ = 0;
  failed_.clear();
  failedBefore_ = ::testing::Test::HasFatalFailure();
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
  clock_.start();
  timer.start();
  const bool ended =
      QTest::qWaitFor([this] { return at_ >= steps_.size() && (failed_.empty() || !ShownDialog()); }, 10 * 60 * 1000);
  timer.stop();
  if (!ended && failed_.empty())
    failed_ = (at_ < steps_.size() ? steps_[at_].name : std::string("the boxes left open")) +
              ": still waiting after ten minutes" + onScreen_();
  return failed_;
}

void StepPlayer::Tick() {
  if (busy_) return;
  busy_ = true;
  if (!failed_.empty()) {
    if (QDialog* open = ShownDialog()) open->reject();
  } else if (at_ < steps_.size()) {
    // A clerk reads a question before doing anything on it: while one is open that would not
    // hear a key yet, the clerk's step waits (its check, which may press keys, not asked
    // meanwhile).
    if ((!steps_[at_].clerks || QuestionHearsKeys()) && steps_[at_].ready()) {
      if (steps_[at_].act) steps_[at_].act();
      if (!failedBefore_ && ::testing::Test::HasFatalFailure()) {
        // What the clerk does failed (a key that could not be typed): the steps after it
        // would wait for what it never did.
        failed_ = steps_[at_].name + ": what the clerk does then failed (above)" + onScreen_();
        at_ = steps_.size();
      } else {
        ++at_;
        clock_.restart();
      }
    } else if (clock_.elapsed() > stepMsecs_) {
      failed_ = steps_[at_].name + onScreen_();
      at_ = steps_.size();
    }
  }
  busy_ = false;
}

}  // namespace tw::test
