// Message boxes of the libraries.
#include "common/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace tw {
namespace {
// The handler lives in a function-local static, built on first use; until SetMessageBoxHandler
// installs one it is an empty function, and MsgBox then writes to standard error instead.
MessageBoxHandler& Handler() {
  static MessageBoxHandler handler;
  return handler;
}

// Atomic, so boxes shown from any thread are counted without a race.
std::atomic<uint64_t> shownBoxes{0};
}  // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
  // The old handler is handed back to the caller, so a test can put it back when it is done.
  MessageBoxHandler previous = std::move(Handler());
  Handler() = std::move(handler);
  return previous;
}

int32_t DefaultButton(int32_t style) {
  static constexpr int32_t buttons[][3] = {
      {vbOK, vbOK, vbOK},           {vbOK, vbCancel, vbCancel},   {vbAbort, vbRetry, vbIgnore},
      {vbYes, vbNo, vbCancel},      {vbYes, vbNo, vbNo},          {vbRetry, vbCancel, vbCancel},
  };
  // The low four bits pick the row of buttons, and a set above 5 falls back to OK only; bits 8 to
  // 11 pick the column. For example, vbYesNoCancel + vbDefaultButton2 = 259 gives set 3 and which
  // 1, so the answer is vbNo.
  int32_t set = style & 0xF;
  if (set > 5) set = 0;
  int32_t which = (style & 0xF00) >> 8;
  if (which > 2) which = 0;
  return buttons[set][which];
}

int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title) {
  // The count goes up before the box is shown, whether a handler shows it or standard error does.
  ++shownBoxes;
  if (Handler()) return Handler()(prompt, style, title);
  std::fprintf(stderr, "[%s] %s\n", title.c_str(), prompt.c_str());
  return DefaultButton(style);
}

uint64_t MsgBoxCount() { return shownBoxes.load(); }

}  // namespace tw
