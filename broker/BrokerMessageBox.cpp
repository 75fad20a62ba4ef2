// The broker library's message boxes.
#include "broker/BrokerMessageBox.h"

#include <utility>
#include <vector>

#include "broker/LibraryState.h"
#include "common/Error.h"

namespace tw {

// Every box counts in boxesRaised and becomes lastBox, whether it is kept or shown. A box is kept
// only when its timing is AfterTransaction and transactionDepth is above 0. Its index in keptBoxes
// is the keptBox number that BrokerTransaction::NoteRequestFailed records.
int32_t BrokerMsgBox(const std::string& prompt, int32_t style, const std::string& title,
                     BoxTiming timing) {
  LibraryState& state = LibraryState::Current();
  ++state.boxesRaised;
  state.lastBox = prompt;
  if (timing == BoxTiming::AfterTransaction && state.transactionDepth > 0) {
    state.keptBoxes.push_back({prompt, style, title});
    // The caller gets the style's default button at once and goes on without waiting for a clerk.
    return DefaultButton(style);
  }
  return MsgBox(prompt, style, title);
}

std::string ErrorDescription(const std::exception& e) {
  if (auto error = dynamic_cast<const Error*>(&e)) return error->description();
  return e.what();
}

void ShowKeptBoxes() {
  // Taken out first: a box's handler may run further requests that keep boxes of their own.
  std::vector<KeptBox> boxes = std::move(LibraryState::Current().keptBoxes);
  // A moved-from vector is valid but unspecified, so clearing it makes sure boxes kept while these
  // show start a fresh list.
  LibraryState::Current().keptBoxes.clear();
  // Boxes withdrawn by BrokerTransaction::TakeRequestFailure are skipped.
  for (const KeptBox& box : boxes)
    if (!box.withdrawn) MsgBox(box.prompt, box.style, box.title);
}

const std::string& LastRequestFailure() { return LibraryState::Current().lastRequestFailure; }

RequestWaitEnd LastRequestWaitEnd() {
  return static_cast<RequestWaitEnd>(LibraryState::Current().lastRequestWaitEnd);
}

void RaiseRequestFailure(const std::string& unsaid, const std::string& source) {
  LibraryState& state = LibraryState::Current();
  // No failure words are recorded, so the caller's own words are raised as err::ObjectRequired.
  if (state.lastRequestFailure.empty()) throw Error(err::ObjectRequired, unsaid, source);
  // This arms AlreadyTold to match these exact words once.
  state.toldFailure = state.lastRequestFailure;
  throw Error(kFailureTold, state.lastRequestFailure, source);
}

bool AlreadyTold(const std::exception& error) {
  const auto* own = dynamic_cast<const Error*>(&error);
  return own && own->number() == kFailureTold && AlreadyTold(own->description());
}

bool AlreadyTold(const std::string& words) {
  std::string& told = LibraryState::Current().toldFailure;
  // Clearing makes a match count once: a second call with the same words answers false until
  // RaiseRequestFailure arms it again.
  if (told.empty() || told != words) return false;
  told.clear();
  return true;
}

}  // namespace tw
