// Choosing the provider a connection string names.
#include "platform/ado/Provider.h"

#include <cctype>
#include <utility>

#include "platform/ado/AdoError.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Names.h"
#include "platform/ado/PostgreSQLProvider.h"
#include "platform/ado/SQLiteProvider.h"
#include "platform/ado/StoredBeforeWait.h"

namespace ado {

namespace {

// What is left of the work once a wait has ended: nothing of a save is stored, nothing of a
// read reaches the screen.
const char* NothingOf(WaitedWork work) {
  return work == WaitedWork::Read ? "nothing was read or shown" : "nothing was saved";
}

bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The words of `sql` outside its quoted names and literals and its comments, upper-cased.
std::vector<std::string> WordsOf(std::string_view sql) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '\'' || c == '"') {
      const size_t close = sql.find(c, i + 1);
      i = close == std::string_view::npos ? sql.size() : close + 1;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t close = sql.find('\n', i);
      i = close == std::string_view::npos ? sql.size() : close + 1;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? sql.size() : close + 2;
    } else if (c == ';') {
      words.emplace_back(";");
      ++i;
    } else if (IsWordChar(c)) {
      std::string word;
      while (i < sql.size() && IsWordChar(sql[i]))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++])));
      words.push_back(std::move(word));
    } else {
      ++i;
    }
  }
  while (!words.empty() && words.back() == ";") words.pop_back();
  return words;
}

}  // namespace

bool IsPlainRead(std::string_view sql) {
  const std::vector<std::string> words = WordsOf(sql);
  if (words.empty()) return false;
  const std::string& first = words.front();
  if (first != "SELECT" && first != "VALUES" && first != "WITH") return false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A second statement, a change inside a WITH, a SELECT INTO, or rows locked as read.
    if (word == ";" || word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "MERGE" ||
        word == "INTO")
      return false;
    if (word == "FOR" && i + 1 < words.size() &&
        (words[i + 1] == "SHARE" || words[i + 1] == "NO" || words[i + 1] == "KEY"))
      return false;
  }
  return true;
}

WaitedWork WorkOf(std::string_view sql, bool inTransaction) {
  return !inTransaction && IsPlainRead(sql) ? WaitedWork::Read : WaitedWork::Save;
}

namespace {

StoredBeforeWait*& InnermostStoredBeforeWait() {
  thread_local StoredBeforeWait* innermost = nullptr;
  return innermost;
}

}  // namespace

StoredBeforeWait::StoredBeforeWait(std::string told, std::string retry, std::string title)
    : told_(std::move(told)), retry_(std::move(retry)), title_(std::move(title)), outer_(InnermostStoredBeforeWait()) {
  InnermostStoredBeforeWait() = this;
}

StoredBeforeWait::~StoredBeforeWait() { InnermostStoredBeforeWait() = outer_; }

const StoredBeforeWait* StoredBeforeWait::Current() { return InnermostStoredBeforeWait(); }

namespace {

// What follows a wait's first part: what is left of the work, and what to do. A step after
// stored work says what is stored and what it left undone; trying "again" would repeat the
// stored work.
std::string LeftOf(WaitedWork work, const char* tryAgain) {
  if (const StoredBeforeWait* stored = StoredBeforeWait::Current()) return "; " + stored->told() + ".";
  return std::string("; ") + NothingOf(work) + ". " + tryAgain;
}

}  // namespace

std::string LockWaitRanOutWords(int32_t seconds, WaitedWork work) {
  return "Another program kept the database busy for longer than " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds") + LeftOf(work, "Try again when it has finished.");
}

std::string LockWaitStoppedWords(WaitedWork work, bool known) {
  if (!known) return "You stopped waiting for the database to answer" + LeftOf(work, "Try again in a moment.");
  return "You stopped waiting for another program that kept the database busy" +
         LeftOf(work, "Try again when it has finished.");
}

bool IsLockWaitEnd(const std::exception& error) {
  const auto* database = dynamic_cast<const DatabaseError*>(&error);
  if (!database) return false;
  const std::string& state = database->sqlState();
  // PostgreSQL's lock_not_available: its lock time-out, or a NOWAIT refused.
  return state == kLockWaitRanOut || state == kLockWaitStopped || state == "55P03";
}

bool IsLockWaitStopped(const std::exception& error) {
  const auto* database = dynamic_cast<const DatabaseError*>(&error);
  return database && database->sqlState() == kLockWaitStopped;
}

bool IsReadWaitEnd(const std::exception& error) {
  if (!IsLockWaitEnd(error)) return false;
  // Its words are the only place that tells what the statement was part of.
  return static_cast<const DatabaseError&>(error).description().find(NothingOf(WaitedWork::Read)) !=
         std::string::npos;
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
