// The events a Broker raises to the program that holds it: the status of every request
// and the opening and closing of the broker's transaction.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

/// Listener of a Broker's events. The program shows the status text and, while a
/// transaction is open, repaints but takes no user input. Handlers must not throw.
class BrokerEvents {
 public:
  virtual ~BrokerEvents() = default;
  /// Raised before (State 1, "Please Wait...") and after (State 0, "") every request;
  /// Percentage is always 0. The broker reads nothing back from the arguments.
  virtual void StatusNotify(int16_t& State, std::string& Message, float& Percentage) = 0;
  /// Raised with true when the broker's outermost transaction begins and with false after
  /// it has ended (committed or rolled back).
  virtual void TransactionNotify(bool open) {}
};

}  // namespace tw
