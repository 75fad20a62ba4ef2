// Plays a clerk's steps on a timer, each once the program is where the step expects it, so
// that they go on inside the modal boxes' own event loops (the window-manager tests).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QElapsedTimer>

class QDialog;

namespace tw::test {

/// The dialog of the program shown now, if any.
QDialog* ShownDialog();

class StepPlayer {
 public:
  struct Step {
    std::string name;
    std::function<bool()> ready;  // the program is where the step expects it
    std::function<void()> act;    // what the clerk does then (nothing when empty)
    // A clerk's step waits until any question open would hear the clerk; a step of the test's
    // own stage (letting a held window manager go) does not: a question cannot be seen while
    // the manager is held, so waiting for that would leave the manager to its time limit.
    bool clerks = true;
  };

  /// Each step waits at most `stepMsecs` for its moment; `onScreen` says, after the name of
  /// a step that waited in vain, what the program showed then.
  StepPlayer(int stepMsecs, std::function<std::string()> onScreen);

  /// Plays `steps` in order, each once it is ready and, for a clerk's step, any question open
  /// would hear the clerk's key (QuestionGuard.h: a clerk answers a question once it has been
  /// seen). Answers "" when every step ran; else the step that waited in
  /// vain, or whose action failed the test (an assertion in it), and what was on screen,
  /// once every box left open has been closed.
  std::string Play(std::vector<Step> steps);

 private:
  void Tick();

  int stepMsecs_;
  std::function<std::string()> onScreen_;
  std::vector<Step> steps_;
  size_t at_ = 0;
  std::string failed_;
  bool busy_ = false;
  bool failedBefore_ = false;
  QElapsedTimer clock_;
};

}  // namespace tw::test
