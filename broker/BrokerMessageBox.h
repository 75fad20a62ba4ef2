// The broker library's message boxes: shown through the program's box handler, or kept
// while the broker's transaction is open so that no box waiting for a clerk holds the
// database's write lock.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "common/MessageBox.h"

namespace tw {

/// The library's title: the caption of every box that has none of its own.
inline constexpr const char* kBrokerTitle = "TarnwickDB";

/// When a box raised inside the broker's transaction is shown.
enum class BoxTiming {
  /// Kept and shown, in order, after the outermost transaction has ended.
  AfterTransaction,
  /// Shown at once even inside a transaction (a box whose answer decides what happens next).
  Now,
};

/// Shows a box through the program's handler (tw::MsgBox). While a broker transaction is
/// open a box with AfterTransaction timing is kept instead and answers its default button.
int32_t BrokerMsgBox(const std::string& prompt, int32_t style = vbOKOnly,
                     const std::string& title = kBrokerTitle,
                     BoxTiming timing = BoxTiming::AfterTransaction);

/// The text a box shows for an error: a tw::Error's description, else what().
std::string ErrorDescription(const std::exception& e);

/// Shows the kept boxes in the order they were raised and forgets them; the broker's
/// transaction calls it after the outermost transaction ends.
void ShowKeptBoxes();

}  // namespace tw
