// Broker: the data broker's one object. It answers numbered requests (tRequests) with a
// recordset, a value object, the connection, Nothing or Empty, announces every request to
// its listener, and shows every failure itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"

namespace tw {

class BrokerEvents;
class BrokerTransaction;

/// The broker. Create one per thread with Create(); the library keeps it alive as its
/// CurrentBroker until the library's state is released.
///
/// Results of Request (a Variant):
/// - a recordset (std::shared_ptr<ado::Recordset>) opened on the shared connection, which
///   the caller may edit and update in place;
/// - an ObjVal holding the answer;
/// - the shared ado::Connection;
/// - Nothing: the request failed and the broker has already shown why, or it answers nothing;
/// - Empty: the code has no handler or does nothing.
class Broker : public Object {
 public:
  /// A new Broker, made the thread's CurrentBroker (replacing any earlier one); sets the
  /// library's ShowStatus flag to True.
  static std::shared_ptr<Broker> Create();
  ~Broker() override;
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  std::string TypeName() const override { return "Broker"; }

  /// Sends one request. `key` is an array Variant whose element n is key n (Empty for a
  /// request that reads no key). Raises StatusNotify (1, "Please Wait...", 0) before and
  /// (0, "", 0) after, converts the keys the code reads, runs its handler and answers its
  /// result. Never throws: a failure is shown in a box and answers Nothing (the one
  /// exception: inside a transaction that asked to wait only briefly for rows,
  /// BrokerTransaction::WaitBrieflyForLocks, a lock time-out and any other end of a wait for
  /// another program's lock, the clerk's stop included, is raised to its owner, whose words
  /// say what its work left stored). While a
  /// BrokerTransaction is open the request runs as a savepoint of its own, so that its
  /// failure takes back only its own work and the transaction can still commit.
  Variant Request(int32_t request, const Variant& key);
  /// The same with the keys listed in place: Request(bkrDB_Query, {sql}).
  Variant Request(int32_t request, std::initializer_list<Variant> keys = {});
  /// The same with the keys in a vector.
  Variant Request(int32_t request, const std::vector<Variant>& keys);

  /// The library-wide ShowStatus flag. Every request raises its events whatever its value.
  bool ShowStatus() const;
  void setShowStatus(bool show);

  /// Checks a user name and password against the officer table (no request, no events).
  /// Answers true and sets `UserLevel` when they are valid; sets `ErrMsg` to
  /// "Invalid Credentials" when not; `Database` and `Provider` are not read.
  bool TestCredentials(std::string& UserName, std::string& Password, std::string& Database,
                       std::string& Provider, std::string& ErrMsg, int32_t& UserLevel);
  /// The outcome of the last TestCredentials that ended without an error.
  bool LoggedOn() const { return loggedOn_; }

  /// The agency's word for a term (eVernacular), read once per run from list 100.
  std::string Vernacular(int32_t Term);
  /// The template file of a document type (eDocTypes), read once per run from list 116.
  std::string DocPath(int32_t Term);

  /// The listener of StatusNotify and TransactionNotify (not owned; nullptr for none).
  void SetListener(BrokerEvents* listener) { listener_ = listener; }
  BrokerEvents* Listener() const { return listener_; }

 private:
  Broker() = default;
  void RaiseStatusNotify(int16_t state, std::string message);
  void RaiseTransactionNotify(bool open);
  friend class BrokerTransaction;

  BrokerEvents* listener_ = nullptr;
  bool loggedOn_ = false;
};

}  // namespace tw
