// The gate in front of questions, dialogs and print jobs while a database transaction is open.
#include "common/TransactionGate.h"

#include <cstdio>

#include "common/Error.h"

namespace tw {
namespace {
// The installed gate lives in a function-local static, so it is built on first use and every
// caller shares one copy; with both pointers null, the gate stays open.
TransactionGate& Installed() {
  static TransactionGate gate;
  return gate;
}
RefusalReporter& Reporter() {
  static RefusalReporter reporter = nullptr;
  return reporter;
}
// Counts this thread's live AllowQuestionsInTransaction objects, so nested ones stack and
// questions stay allowed until the last of them dies.
thread_local int allowed = 0;
}  // namespace

TransactionGate SetTransactionGate(TransactionGate gate) {
  TransactionGate previous = Installed();
  Installed() = gate;
  return previous;
}

// The pointer is tested before the call, so without an installed isOpen this answers false.
bool InDatabaseTransaction() { return Installed().isOpen && Installed().isOpen(); }

bool QuestionsAllowedInTransaction() { return allowed > 0; }

AllowQuestionsInTransaction::AllowQuestionsInTransaction() { ++allowed; }
AllowQuestionsInTransaction::~AllowQuestionsInTransaction() { --allowed; }

bool KeepBoxUntilTransactionEnds(const std::string& prompt, int32_t style, const std::string& title) {
  if (!Installed().keepBox) return false;
  Installed().keepBox(prompt, style, title);
  return true;
}

RefusalReporter SetRefusalReporter(RefusalReporter reporter) {
  RefusalReporter previous = Reporter();
  Reporter() = reporter;
  return previous;
}

void RefuseInsideTransaction(const std::string& what, const std::string& source) {
  const std::string description = what + " was asked for while a database transaction is open";
  if (Reporter()) {
    Reporter()(description);
  } else {
    std::fprintf(stderr, "Programming error: %s\n", description.c_str());
  }
  // Thrown whether or not a reporter was called, so a reporter that returns cannot stop the
  // unwind.
  throw Error(err::InvalidProcedureCall, description, source);
}

}  // namespace tw
