// A message-box recorder for tests.
#include "testsupport/RecordedBoxes.h"

#include <gtest/gtest.h>

namespace tw::test {

// The answers go into a deque so that Show can take them from the front, in the order the test
// gave them.
RecordedBoxes::RecordedBoxes(std::vector<int32_t> answers) : answers_(answers.begin(), answers.end()) {
  // The lambda captures `this`, so the handler works only while this object lives. The destructor
  // puts the previous handler back before the object goes away.
  previous_ = SetMessageBoxHandler(
      [this](const std::string& prompt, int32_t style, const std::string& title) {
        return Show(prompt, style, title);
      });
}

RecordedBoxes::~RecordedBoxes() { SetMessageBoxHandler(std::move(previous_)); }

const RecordedBoxes::Box& RecordedBoxes::shown(size_t i) const {
  // The placeholder is static, so the reference handed back after a failure stays valid.
  // ADD_FAILURE fails the test without stopping it, and the test carries on reading "(no such
  // box)".
  static const Box none{"(no such box)", 0, ""};
  if (i >= boxes_.size()) {
    ADD_FAILURE() << "box " << i << " was not shown; " << boxes_.size() << " shown";
    return none;
  }
  return boxes_[i];
}

std::vector<std::string> RecordedBoxes::prompts() const {
  std::vector<std::string> prompts;
  for (const Box& box : boxes_) prompts.push_back(box.prompt);
  return prompts;
}

int32_t RecordedBoxes::Show(const std::string& prompt, int32_t style, const std::string& title) {
  boxes_.push_back({prompt, style, title});
  // Each box is recorded before it is answered. Once the queue runs dry, a box gets
  // DefaultButton(style), as if its default button had been pressed.
  if (answers_.empty()) return DefaultButton(style);
  int32_t answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace tw::test
