// BrokerTransaction: the broker's transaction helper.
#include "broker/BrokerTransaction.h"

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/LibraryState.h"
#include "common/Error.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"

namespace tw {

BrokerTransaction::BrokerTransaction(Broker& broker)
    : broker_(broker), connection_(LibraryState::Current().RequireConnection()) {
  level_ = connection_->BeginTrans();
  active_ = true;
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
  connection_->CommitTrans();
  active_ = false;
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

bool BrokerTransaction::IsOpen() { return LibraryState::Current().transactionDepth > 0; }

void BrokerTransaction::End() noexcept {
  if (--LibraryState::Current().transactionDepth > 0) return;
  try {
    broker_.RaiseTransactionNotify(false);
    ShowKeptBoxes();
  } catch (...) {
    // Listeners and box handlers must not throw; a destructor cannot pass it on.
  }
}

}  // namespace tw
