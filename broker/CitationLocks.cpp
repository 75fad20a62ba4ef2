// Locks on citation rows inside the caller's broker transaction.
#include "broker/CitationLocks.h"

#include "broker/BrokerTransaction.h"
#include "broker/CitationSql.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/Error.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

namespace tw {

std::shared_ptr<ado::Recordset> LockCitation(int32_t uniqueId) {
  if (!BrokerTransaction::IsOpen()) {
    throw Error(ado::errors::IllegalOperation, "A citation is locked only inside a transaction", "TarnwickDB");
  }
  // Where the dialect has no row lock, the transaction holds the database's write lock from
  // its start, which serves the same end.
  auto citation = OpenShared(CitationByKeySql(uniqueId) + SharedDialect().RowLockSuffix());
  if (citation->Eof()) return nullptr;
  return citation;
}

bool BookCitationsInUse(int32_t book) {
  if (BrokerTransaction::IsOpen()) {
    if (const std::string lock = SharedDialect().RowLockSuffix(); !lock.empty())
      OpenShared(BookCitationsSql(book) + lock, ado::adOpenForwardOnly, ado::adLockReadOnly)->Close();
  }
  // Read after the lock: a payment committed while this waited is counted.
  auto used = OpenShared(BookCitationsUsedSql(book), ado::adOpenForwardOnly, ado::adLockReadOnly);
  return used->Fields("Used").Value().toLong() != 0;
}

}  // namespace tw
