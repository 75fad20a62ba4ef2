// Message boxes of the libraries: they show through a handler that the program
// installs (its own dialogs), and tests install one that records and answers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tw {

/// Buttons, icon and default button of a box, combined by addition.
enum MsgBoxStyle : int32_t {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  vbDefaultButton1 = 0,
  vbDefaultButton2 = 256,
  vbDefaultButton3 = 512,
};

/// The button a box was closed with.
enum MsgBoxResult : int32_t {
  vbOK = 1,
  vbCancel = 2,
  vbAbort = 3,
  vbRetry = 4,
  vbIgnore = 5,
  vbYes = 6,
  vbNo = 7,
};

/// Shows a box and answers the button chosen.
using MessageBoxHandler =
    std::function<int32_t(const std::string& prompt, int32_t style, const std::string& title)>;

/// Installs the handler every box goes through and answers the one it replaces. Without
/// a handler a box is written to standard error and answered with its default button.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

/// Shows a box through the installed handler.
int32_t MsgBox(const std::string& prompt, int32_t style, const std::string& title);

/// How many boxes MsgBox has shown in this process so far (whichever handler showed them, or
/// none). A caller that must know whether a request it sent already told the user of a
/// failure compares the count before and after the request.
uint64_t MsgBoxCount();

/// The button a box answers when nobody can choose: its default button.
int32_t DefaultButton(int32_t style);

}  // namespace tw
