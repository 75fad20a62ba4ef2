// The database group of requests: bkrDB_Open connects, bkrDB_Create hands the connection
// out, bkrDB_Query runs a statement or a script that the caller wrote, bkrDB_Close does
// nothing. And the look at what a database holds, before the program opens it for its work.
#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/CanonicalNames.h"
#include "broker/DatabaseLockWait.h"
#include "broker/DatabaseContents.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/RequestHandlers.h"
#include "broker/SqlLiterals.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "broker/schema/SchemaDialect.h"

namespace tw {

namespace {

bool StartsWithUpper(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(text[i])) != word[i]) return false;
  return true;
}

Variant DbOpen(Broker&, const std::vector<Variant>& keys) {
  LibraryState& state = LibraryState::Current();
  std::shared_ptr<ado::Connection> connection = ado::Connection::Create();
  try {
    connection->CommandTimeout = 300;
    // Another program's write lock is waited for a bound of its own, shown while it lasts.
    connection->LockTimeout = DatabaseLockWait();
    connection->SetLockWaitWatcher(ListenerLockWaits());
    connection->CursorLocation = ado::adUseClient;
    connection->Open(keys[0].str(), "", "", -1);
  } catch (const std::exception& e) {
    // An open connection stays in place, so that a failed attempt to switch databases
    // does not cut the program off from the one it works on.
    if (!state.SharedConnection || state.SharedConnection->State() != ado::adStateOpen)
      state.SharedConnection = connection;
    auto error = dynamic_cast<const Error*>(&e);
    if (!error || error->number() != ado::errors::CannotOpenFile) BrokerMsgBox(ErrorDescription(e));
    return Variant::Nothing();
  }
  // PostgreSQL answers unquoted names in lower case; the fields of every recordset
  // read the schema's own spelling on every backend.
  connection->SetCanonicalNames(CanonicalNames());
  // The connection replaced is not closed: recordsets opened on it keep it alive.
  state.SharedConnection = connection;
  return Variant(connection);
}

Variant DbCreate(Broker&, const std::vector<Variant>&) {
  const std::shared_ptr<ado::Connection>& connection = LibraryState::Current().SharedConnection;
  return connection ? Variant(connection) : Variant::Nothing();
}

Variant DbClose(Broker&, const std::vector<Variant>&) { return Variant(); }

// One statement: the statements that return no rows by their first word are executed,
// everything else is opened as a recordset (an INSERT runs when it opens).
Variant RunStatement(const std::string& sql) {
  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  if (StartsWithUpper(sql, "DELETE") || StartsWithUpper(sql, "UPDATE") ||
      StartsWithUpper(sql, "CREATE") || StartsWithUpper(sql, "DROP")) {
    connection->Execute(sql, -1);
    return Variant::Nothing();
  }
  return Variant(OpenShared(sql));
}

std::vector<std::string> SplitLines(const std::string& script) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at; (at = script.find("\r\n", from)) != std::string::npos; from = at + 2)
    lines.push_back(script.substr(from, at - from));
  lines.push_back(script.substr(from));
  return lines;
}

// A script: every line but comments and blank lines, all in one transaction. Its failure
// is reported here, after the rollback, with the database's own first error.
Variant RunScript(Broker& broker, const std::string& script) {
  const std::vector<std::string> lines = SplitLines(script);
  BrokerTransaction transaction(broker);
  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  try {
    for (const std::string& line : lines) {
      if (line.find_first_not_of(" \t\v\f\r\n") == std::string::npos) continue;
      if (TrimBlanks(line).front() == '#') continue;
      connection->Execute(line, -1);
    }
    transaction.Commit();
  } catch (const std::exception& e) {
    const std::vector<ado::ErrorItem>& errors = connection->Errors();
    const std::string description = errors.empty() ? ErrorDescription(e) : errors.front().Description;
    transaction.Rollback();
    BrokerMsgBox(description);
  }
  return Variant::Nothing();
}

Variant DbQuery(Broker& broker, const std::vector<Variant>& keys) {
  const std::string& sql = keys[0].str();
  if (sql.find("\r\n") == std::string::npos) return RunStatement(sql);
  return RunScript(broker, sql);
}

/// The rows of a query's first column as text, read on a connection of its own.
std::vector<std::string> FirstColumn(const std::shared_ptr<ado::Connection>& connection, const std::string& sql) {
  std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
  recordset->Open(sql, connection, ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::vector<std::string> values;
  for (; !recordset->Eof(); recordset->MoveNext()) values.push_back(recordset->Fields(0).Value().toText());
  recordset->Close();
  return values;
}

bool IsVersionTable(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "version";
}

}  // namespace

std::optional<DatabaseContents> ReadDatabaseContents(const std::string& connectionString) {
  try {
    ado::ConnectionString readOnly = ado::ConnectionString::Parse(connectionString);
    readOnly.Set("Mode", "Read");
    std::shared_ptr<ado::Connection> connection = ado::Connection::Create();
    connection->CommandTimeout = 300;
    connection->LockTimeout = DatabaseLockWait();
    connection->CursorLocation = ado::adUseClient;
    connection->Open(readOnly.ToString(), "", "", -1);
    const std::vector<std::string> tables =
        FirstColumn(connection, Dialect::For(*connection).Schema().TableNamesSql());
    DatabaseContents contents = DatabaseContents::Nothing;
    if (!tables.empty()) {
      contents = DatabaseContents::OtherTables;
      // The upgrade adds the Version row in one transaction with the first tables it makes:
      // a table of that name without a row, or without those columns, is not ours.
      if (std::ranges::any_of(tables, IsVersionTable)) {
        try {
          if (!FirstColumn(connection, "SELECT Major, Minor, Release FROM Version").empty())
            contents = DatabaseContents::Tarnwick;
        } catch (const std::exception&) {
          // A Version table the search path does not reach, or of another shape.
        }
      }
    }
    connection->Close();
    return contents;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

void RegisterDatabaseRequests(RequestHandlers& handlers) {
  handlers.Set(bkrDB_Open, &DbOpen);
  handlers.Set(bkrDB_Create, &DbCreate);
  handlers.Set(bkrDB_Query, &DbQuery);
  handlers.Set(bkrDB_Close, &DbClose);
}

}  // namespace tw
