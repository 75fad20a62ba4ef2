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

/// Shows the kept boxes in the order they were raised (but those their owners took back) and
/// forgets them; the broker's transaction calls it after the outermost transaction ends.
void ShowKeptBoxes();

/// The error number of a request's failure that the request's own box has told (or will tell
/// once the transaction ends): its owner records the words and shows no box of them.
inline constexpr int32_t kFailureTold = -2147220480;  // vbObjectError + 1024

/// The words of a request that answered Nothing without a box (it has no answer to give, or
/// a code without a handler answered Empty), where its sender needed an object.
inline constexpr const char* kRequestAnsweredNothing = "The request answered nothing.";

/// The words of the box with which the request sent last on this thread failed (Broker::Request
/// answered Nothing after it); empty when that request did not fail, or answered without a box.
const std::string& LastRequestFailure();

/// How the wait for another program of the request sent last ended, when it answered Nothing
/// for that reason: a screen tells by it a read it did not get (Nothing) from an empty answer
/// (no rows), and whether the clerk stopped it or it ran out.
enum class RequestWaitEnd { None, Stopped, RanOut };
RequestWaitEnd LastRequestWaitEnd();

/// Raises the failure of the request sent last to the work that sent it, in that request's own
/// words (LastRequestFailure) as Error(kFailureTold, words, source), for the owner to record;
/// the request's box tells it, and AlreadyTold keeps a box of the owner from telling it again.
/// When that request failed without a box, raises `unsaid` (err 424) instead.
[[noreturn]] void RaiseRequestFailure(const std::string& unsaid, const std::string& source = {});

/// Whether `error` (or a box's words) is the request's failure raised last by
/// RaiseRequestFailure, and no owner's box has met it since: answers true once, so that the
/// owner's box of it is left out and the request's own box is the one that tells it.
bool AlreadyTold(const std::exception& error);
bool AlreadyTold(const std::string& words);

}  // namespace tw
