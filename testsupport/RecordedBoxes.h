// A message-box recorder for tests: while it lives, every box of the libraries is
// recorded (prompt, style, title) and answered from a queue instead of being shown.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/MessageBox.h"

namespace tw::test {

/// Installs itself as the message-box handler and puts the previous handler back on
/// destruction. A box with no queued answer answers its default button.
class RecordedBoxes {
 public:
  /// One box as it was shown.
  struct Box {
    std::string prompt;
    int32_t style = 0;
    std::string title;
  };

  explicit RecordedBoxes(std::vector<int32_t> answers = {});
  ~RecordedBoxes();
  RecordedBoxes(const RecordedBoxes&) = delete;
  RecordedBoxes& operator=(const RecordedBoxes&) = delete;

  /// Queues the answer of the next box that has none yet.
  void Answer(int32_t button) { answers_.push_back(button); }
  /// Every box shown so far, in order.
  const std::vector<Box>& boxes() const { return boxes_; }
  size_t size() const { return boxes_.size(); }
  bool empty() const { return boxes_.empty(); }
  /// Box i (0 first); fails the test when there is none.
  const Box& shown(size_t i) const;
  /// The prompts alone, in order.
  std::vector<std::string> prompts() const;
  /// Forgets the boxes recorded so far.
  void clear() { boxes_.clear(); }

 private:
  int32_t Show(const std::string& prompt, int32_t style, const std::string& title);

  std::deque<int32_t> answers_;
  std::vector<Box> boxes_;
  MessageBoxHandler previous_;
};

}  // namespace tw::test
