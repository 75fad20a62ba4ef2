// Choosing the provider a connection string names.
#include "platform/ado/Provider.h"

#include "platform/ado/AdoError.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Names.h"
#include "platform/ado/PostgreSQLProvider.h"
#include "platform/ado/SQLiteProvider.h"

namespace ado {

std::string LockWaitRanOutWords(int32_t seconds) {
  return "Another program kept the database busy for longer than " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds") + "; nothing was saved. Try again when it has finished.";
}

std::string LockWaitStoppedWords() {
  return "You stopped waiting for another program that kept the database busy; nothing was saved. Try again "
         "when it has finished.";
}

bool IsLockWaitEnd(const std::exception& error) {
  const auto* database = dynamic_cast<const DatabaseError*>(&error);
  if (!database) return false;
  const std::string& state = database->sqlState();
  // PostgreSQL's lock_not_available: its lock time-out, or a NOWAIT refused.
  return state == kLockWaitRanOut || state == kLockWaitStopped || state == "55P03";
}

std::unique_ptr<Provider> CreateProvider(const ConnectionString& connection) {
  std::string name = connection.Get("Provider", "");
  std::string lower = FoldedName(name);
  while (!lower.empty() && lower.back() == ' ') lower.pop_back();
  if (lower.empty() || lower == "sqlite" || lower == "sqlite3") return std::make_unique<SQLiteProvider>();
  if (lower == "postgresql" || lower == "postgres" || lower == "pgsql") return std::make_unique<PostgreSQLProvider>();
  if (lower.find("jet") != std::string::npos || lower.find("ace.oledb") != std::string::npos)
    Raise(errors::ProviderNotFound, "ADODB.Connection",
          "The Access database engine (" + name +
              ") is not available here. Use Provider=SQLite (Data Source=FILE) or "
              "Provider=PostgreSQL in the connection string.");
  Raise(errors::ProviderNotFound, "ADODB.Connection");
}

int32_t FindColumn(const std::vector<ColumnInfo>& columns, std::string_view name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (SameName(columns[i].name, name)) return static_cast<int32_t>(i);
  return -1;
}

std::string Provider::sameMoment(std::string_view column) const {
  return std::string(column) + std::string(nullSafeEquals()) + "?";
}

std::string QuoteIdentifier(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 2);
  out += '"';
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace ado
