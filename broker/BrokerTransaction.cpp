// BrokerTransaction: the broker's transaction helper.
#include "broker/BrokerTransaction.h"

#include <algorithm>
#include <string>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/Error.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"

namespace tw {

namespace {

// The open transactions of this thread, the innermost last (the library's state is per
// thread too).
std::vector<BrokerTransaction*>& OpenTransactions() {
  thread_local std::vector<BrokerTransaction*> open;
  return open;
}

}  // namespace

BrokerTransaction::BrokerTransaction(Broker& broker)
    : broker_(broker), connection_(LibraryState::Current().RequireConnection()) {
  level_ = connection_->BeginTrans();
  active_ = true;
  OpenTransactions().push_back(this);
  if (++LibraryState::Current().transactionDepth == 1) {
    try {
      broker_.RaiseTransactionNotify(true);
    } catch (...) {
      // A listener that fails must not leave the transaction half begun.
    }
  }
}

BrokerTransaction::~BrokerTransaction() {
  if (!active_) return;
  active_ = false;
  try {
    if (connection_->TransactionLevel() >= level_) connection_->RollbackTrans();
  } catch (...) {
    // Nothing better to do while unwinding: the database drops the transaction anyway
    // when the connection closes.
  }
  End();
}

void BrokerTransaction::Commit() {
  if (!active_) {
    throw Error(ado::errors::IllegalOperation, "The transaction has already ended", "TarnwickDB");
  }
  try {
    connection_->CommitTrans();
  } catch (...) {
    try {
      Rollback();
    } catch (...) {
      // The commit's error is the one to report.
    }
    throw;
  }
  active_ = false;
  if (requestFailed_) {
    // The failed request's leftovers are now part of the transaction around this one.
    std::vector<BrokerTransaction*>& open = OpenTransactions();
    auto self = std::find(open.begin(), open.end(), this);
    if (self != open.end() && self != open.begin()) {
      BrokerTransaction& outer = **(self - 1);
      if (!outer.requestFailed_) {
        outer.requestFailure_ = requestFailure_;
        outer.failureBox_ = failureBox_;
      }
      outer.requestFailed_ = true;
    }
  }
  End();
}

void BrokerTransaction::Rollback() {
  if (!active_) return;
  active_ = false;
  try {
    if (connection_->TransactionLevel() >= level_) connection_->RollbackTrans();
  } catch (...) {
    End();
    throw;
  }
  End();
}

void BrokerTransaction::WaitBrieflyForLocks(int32_t milliseconds) {
  const std::string wait = Dialect::For(*connection_).TransactionLockWaitSql(milliseconds);
  if (wait.empty()) return;
  connection_->Execute(wait);
  raisesLockWaits_ = true;
}

bool BrokerTransaction::RaisesLockWaits() {
  const std::vector<BrokerTransaction*>& open = OpenTransactions();
  return std::any_of(open.begin(), open.end(), [](const BrokerTransaction* t) { return t->raisesLockWaits_; });
}

bool BrokerTransaction::IsOpen() { return LibraryState::Current().transactionDepth > 0; }

void BrokerTransaction::NoteRequestFailed(const std::string& words, size_t keptBox) {
  std::vector<BrokerTransaction*>& open = OpenTransactions();
  if (open.empty()) return;
  BrokerTransaction& innermost = *open.back();
  if (!innermost.requestFailed_) {
    innermost.requestFailure_ = words;
    innermost.failureBox_ = keptBox;
  }
  innermost.requestFailed_ = true;
}

std::string BrokerTransaction::TakeRequestFailure() {
  if (!requestFailed_) return {};
  std::vector<KeptBox>& kept = LibraryState::Current().keptBoxes;
  if (failureBox_ < kept.size() && kept[failureBox_].prompt == requestFailure_) kept[failureBox_].withdrawn = true;
  // Raised to this owner already, it is now the owner's to tell.
  AlreadyTold(requestFailure_);
  return requestFailure_;
}

void BrokerTransaction::End() noexcept {
  std::vector<BrokerTransaction*>& open = OpenTransactions();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  if (--LibraryState::Current().transactionDepth > 0) return;
  try {
    broker_.RaiseTransactionNotify(false);
    ShowKeptBoxes();
  } catch (...) {
    // Listeners and box handlers must not throw; a destructor cannot pass it on.
  }
}

}  // namespace tw
