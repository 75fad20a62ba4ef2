// Locks that make a change to citations land on the rows as they are now, not as a screen or
// a batch pass read them: a payment takes its citation's row, a book delete the citations of
// its book, each until the caller's broker transaction ends.
#pragma once

#include <cstdint>
#include <memory>

namespace ado {
class Recordset;
}

namespace tw {

/// The citation row `uniqueId` (every column, editable in place), read inside the caller's
/// open broker transaction and locked against every other writer until that transaction
/// ends: another workstation's payment, book delete or batch pass on the citation waits until
/// then and afterwards reads what this transaction wrote. Answers null when no such row
/// exists. Raises 3219 when no broker transaction is open (a lock outside one would end with
/// its statement), or the database's error.
std::shared_ptr<ado::Recordset> LockCitation(int32_t uniqueId);

/// Whether a citation of ticket book `book` has transaction rows or docket lines. Inside an
/// open broker transaction the book's citations are locked first, until that transaction
/// ends, so that none of them gains a payment or a docket line before then and the answer
/// holds for the rest of the transaction. Raises the database's error.
bool BookCitationsInUse(int32_t book);

}  // namespace tw
