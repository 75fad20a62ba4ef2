// Plays a clerk's steps on a timer, each once the program is where the step expects it.
#include "testsupport/StepPlayer.h"

#include <utility>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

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
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [this] { Tick(); });
  clock_.start();
  timer.start();
  QTest::qWaitFor([this] { return at_ >= steps_.size() && (failed_.empty() || !ShownDialog()); }, 10 * 60 * 1000);
  timer.stop();
  return failed_;
}

void StepPlayer::Tick() {
  if (busy_) return;
  busy_ = true;
  if (!failed_.empty()) {
    if (QDialog* open = ShownDialog()) open->reject();
  } else if (at_ < steps_.size()) {
    if (steps_[at_].ready()) {
      if (steps_[at_].act) steps_[at_].act();
      ++at_;
      clock_.restart();
    } else if (clock_.elapsed() > stepMsecs_) {
      failed_ = steps_[at_].name + onScreen_();
      at_ = steps_.size();
    }
  }
  busy_ = false;
}

}  // namespace tw::test
