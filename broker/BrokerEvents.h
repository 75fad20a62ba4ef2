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
  /// Told again and again (ten times a second) while a request waits for another program to
  /// finish, `what` saying what for as a clerk reads it; told once with an empty text when
  /// the wait is over. Answers true once the clerk has chosen to stop waiting: the request
  /// then gives up without changing anything. A program that shows nothing answers false,
  /// and the request waits on.
  virtual bool StopWaiting(const std::string& what) { return false; }
  /// Told again and again while a statement waits a first moment for another program's lock
  /// (before the wait is shown with StopWaiting): the program repaints its windows and takes
  /// no input meanwhile, which stays queued for the screen.
  virtual void Repaint() {}
};

}  // namespace tw
