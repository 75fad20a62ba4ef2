// The gate in front of every question, dialog and print job: while the program's database
// transaction is open nothing may wait for a clerk, so a question or a print job asked for
// then is a programming error, and a box with OK only waits until the transaction ends.
#pragma once

#include <cstdint>
#include <string>

namespace tw {

/// What the gate asks of the owner of the database transaction (the data broker), installed
/// by the program at start-up. Without one the gate is always open.
struct TransactionGate {
  /// Whether the transaction is open on this thread.
  bool (*isOpen)() = nullptr;
  /// Keeps an OK-only box and shows it once the transaction has ended.
  void (*keepBox)(const std::string& prompt, int32_t style, const std::string& title) = nullptr;
};

/// Installs the gate and answers the one it replaces.
TransactionGate SetTransactionGate(TransactionGate gate);

/// True while the installed gate says the database transaction is open.
bool InDatabaseTransaction();

/// True while a question that decides how the transaction itself goes may be asked inside it
/// (an AllowQuestionsInTransaction is alive on this thread).
bool QuestionsAllowedInTransaction();

/// Lets a question through inside the transaction while it lives: only for a question whose
/// answer decides what the transaction does next (the schema upgrade's Abort/Retry/Ignore).
class AllowQuestionsInTransaction {
 public:
  AllowQuestionsInTransaction();
  ~AllowQuestionsInTransaction();
  AllowQuestionsInTransaction(const AllowQuestionsInTransaction&) = delete;
  AllowQuestionsInTransaction& operator=(const AllowQuestionsInTransaction&) = delete;
};

/// Hands an OK-only box to the gate's keeper; false when no keeper is installed (the caller
/// then shows it at once).
bool KeepBoxUntilTransactionEnds(const std::string& prompt, int32_t style, const std::string& title);

/// Who hears of a refused prompt before it is raised: the tests' scripted user fails the
/// running test. Answers the reporter it replaces.
using RefusalReporter = void (*)(const std::string& what);
RefusalReporter SetRefusalReporter(RefusalReporter reporter);

/// Refuses `what` (a question, a dialog, a print job) asked for inside the transaction:
/// tells the reporter, then raises tw::Error 5 whose description names it, so the
/// transaction unwinds and rolls back instead of waiting for a clerk.
[[noreturn]] void RefuseInsideTransaction(const std::string& what, const std::string& source);

}  // namespace tw
