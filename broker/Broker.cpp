// Broker: the dispatch of requests to their handlers.
#include "broker/Broker.h"

#include <cmath>
#include <exception>

#include "broker/BrokerEvents.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/RequestHandlers.h"
#include "broker/RequestTable.h"
#include "common/ClerkAction.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Provider.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {

namespace {

// Whole seconds between two clock readings; the small margin absorbs the rounding of
// day serials, which would otherwise turn 3 s into 2.
int64_t WholeSecondsBetween(double start, double end) {
  return static_cast<int64_t>(std::floor((end - start) * 86400.0 + 1e-3));
}

}  // namespace

std::shared_ptr<Broker> Broker::Create() {
  std::shared_ptr<Broker> broker(new Broker());
  LibraryState& state = LibraryState::Current();
  state.ShowStatus = true;
  state.CurrentBroker = broker;
  return broker;
}

// The shared connection belongs to the library's state, which closes it when it is
// released; a Broker replaced by a newer one leaves the connection to its successor.
Broker::~Broker() = default;

Variant Broker::Request(int32_t request, std::initializer_list<Variant> keys) {
  return Request(request, Variant::Array(std::vector<Variant>(keys)));
}

Variant Broker::Request(int32_t request, const std::vector<Variant>& keys) {
  return Request(request, Variant::Array(keys));
}

Variant Broker::Request(int32_t request, const Variant& key) {
  RaiseStatusNotify(1, "Please Wait...");
  const double start = Clock::Now();
  LibraryState& state = LibraryState::Current();
  const size_t keptBefore = state.keptBoxes.size();
  const int64_t raisedBefore = state.boxesRaised;
  state.lastRequestWaitEnd = static_cast<int32_t>(RequestWaitEnd::None);
  // Told already in this action: a read whose wait ended after the action's first such read
  // (ended at once, ListenerLockWaits) shows no box of its own.
  std::string toldInAction;
  Variant result;
  // The failure box names the request, what it had delivered so far and how long it ran.
  auto fail = [&](const std::string& description) {
    BrokerMsgBox(description + "\r\n" + " " + std::to_string(request) + " " + result.TypeName() + " " +
                 std::to_string(WholeSecondsBetween(start, Clock::Now())) + " seconds");
    result = Variant::Nothing();
  };
  for (bool again = true; again;) {
    again = false;
    state.lastRequestWaitEnd = static_cast<int32_t>(RequestWaitEnd::None);
    try {
      const RequestSpec* spec = FindRequestSpec(request);
      RequestHandler handler = spec ? RequestHandlers::Instance().Find(request) : nullptr;
      if (handler) {
        const std::vector<Variant> keys = ConvertKeys(*spec, key);
        if (BrokerTransaction::IsOpen()) {
          // Inside an open transaction the request is a savepoint of its own: its failure
          // undoes its own work and leaves the transaction usable, on every backend.
          BrokerTransaction savepoint(*this);
          result = handler(*this, keys);
          savepoint.Commit();
        } else {
          result = handler(*this, keys);
        }
      } else if (const char* text = UnhandledRequestText(request)) {
        BrokerMsgBox(text + std::to_string(request));
      }
    } catch (const Error& e) {
      // A transaction that waits only briefly for rows undoes itself and tries again: its
      // owner hears of the wait, and the clerk sees no box of it. A wait the clerk stopped, or
      // one that ran out, is that owner's too: it says what its work left stored, which this
      // request cannot know.
      if (BrokerTransaction::RaisesLockWaits() && (SharedDialect().IsLockTimeout(e) || ado::IsLockWaitEnd(e))) {
        state.lastRequestFailure.clear();
        RaiseStatusNotify(0, "");
        throw;
      }
      // Another program's lock waited for in vain, or the clerk's Cancel: the words say all,
      // once in the clerk's action: its later reads have not waited again, and are not told
      // again. A step after stored work that offers Retry (StoredBeforeWait) is sent again on
      // Retry; inside a transaction its box waits for the transaction's end, and nothing is sent
      // again.
      if (ado::IsLockWaitEnd(e)) {
        bool stopped = ado::IsLockWaitStopped(e);
        const bool read = ado::IsReadWaitEnd(e);
        const ado::StoredBeforeWait* stored = ado::StoredBeforeWait::Current();
        if (read && !ClerkAction::ReadWaitEnded().empty()) {
          // Ended at once for the action's first end, and told as that one.
          toldInAction = ClerkAction::ReadWaitEnded();
          stopped = ClerkAction::ReadWaitStopped();
        } else if (stored && !stored->retry().empty() && !BrokerTransaction::IsOpen()) {
          again = BrokerMsgBox(e.description() + "\r\n" + stored->retry(), vbRetryCancel | vbExclamation,
                               stored->title().empty() ? std::string(kBrokerTitle) : stored->title(),
                               BoxTiming::Now) == vbRetry;
        } else {
          BrokerMsgBox(e.description());
          if (read) ClerkAction::NoteReadWaitEnded(e.description(), stopped);
        }
        state.lastRequestWaitEnd = static_cast<int32_t>(stopped ? RequestWaitEnd::Stopped : RequestWaitEnd::RanOut);
        result = Variant::Nothing();
      } else {
        fail(ErrorDescription(e));
      }
    } catch (const std::exception& e) {
      fail(ErrorDescription(e));
    } catch (...) {
      fail("Unknown error");
    }
  }
  // Nothing after a box of this request is its failure, in that box's words: the sender's to
  // record (LastRequestFailure). Inside a transaction every box is kept, and the transaction's
  // owner must hear of the failure before it commits.
  const bool failed = result.isNothing() && state.boxesRaised > raisedBefore;
  const bool kept = failed && state.keptBoxes.size() > keptBefore;
  state.lastRequestFailure = kept     ? state.keptBoxes.back().prompt
                             : failed ? state.lastBox
                                      : toldInAction;
  if (kept) BrokerTransaction::NoteRequestFailed(state.lastRequestFailure, state.keptBoxes.size() - 1);
  RaiseStatusNotify(0, "");
  return result;
}

bool Broker::ShowStatus() const { return LibraryState::Current().ShowStatus; }

void Broker::setShowStatus(bool show) { LibraryState::Current().ShowStatus = show; }

void Broker::RaiseStatusNotify(int16_t state, std::string message) {
  if (!listener_) return;
  float percentage = 0;
  listener_->StatusNotify(state, message, percentage);
}

void Broker::RaiseTransactionNotify(bool open) {
  if (listener_) listener_->TransactionNotify(open);
}

}  // namespace tw
