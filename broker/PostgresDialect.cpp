// PostgresDialect: the SQL forms of PostgreSQL.
#include "broker/PostgresDialect.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "broker/SqlLiterals.h"
#include "broker/schema/PostgresSchemaDialect.h"
#include "common/Error.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

namespace tw {

const schema::SchemaDialect& PostgresDialect::Schema() const {
  static const schema::PostgresSchemaDialect schema;
  return schema;
}

bool PostgresDialect::IsMissingTable(const Error& error) const {
  const auto* database = dynamic_cast<const ado::DatabaseError*>(&error);
  return database && database->sqlState() == "42P01";
}

std::string PostgresDialect::DaysBetween(std::string_view from, std::string_view to) const {
  return "(CAST(" + std::string(to) + " AS date) - CAST(" + std::string(from) + " AS date))";
}

std::string PostgresDialect::DateOnly(std::string_view date) const {
  return "date_trunc('day', " + std::string(date) + ")";
}

std::string PostgresDialect::DatePart(std::string_view part, std::string_view date) const {
  const char* field = part == "year" ? "YEAR" : part == "month" ? "MONTH" : "DAY";
  return "CAST(EXTRACT(" + std::string(field) + " FROM " + std::string(date) + ") AS INTEGER)";
}

std::string PostgresDialect::TimePart(std::string_view part, std::string_view time) const {
  const char* field = part == "hour" ? "HOUR" : "MINUTE";
  return "CAST(EXTRACT(" + std::string(field) + " FROM " + std::string(time) + ") AS INTEGER)";
}

std::string PostgresDialect::RowLockSuffix() const { return " FOR UPDATE"; }

std::string PostgresDialect::TransactionLockWaitSql(int32_t milliseconds) const {
  // Milliseconds; 0 would mean no limit at all.
  return "SET LOCAL lock_timeout = " + std::to_string(std::max(milliseconds, 1));
}

std::string PostgresDialect::NumberList(const std::vector<int32_t>& numbers) const {
  return "{" + JoinNumbers(numbers) + "}";
}

std::string PostgresDialect::NumbersFromParameter(std::string_view alias) const {
  return "unnest(cast(? as integer[])) as " + std::string(alias) + "(value)";
}

std::string PostgresDialect::AmongNumbersParameter(std::string_view column) const {
  // An array the index scan takes whole: a row source joined to the table is planned from
  // the table's statistics, which a table filled within the transaction does not have.
  return std::string(column) + " = any(cast(? as integer[]))";
}

std::string PostgresDialect::TransactionLockSql(int64_t key) const {
  // Released by the server at commit or rollback; nothing can leave it held.
  return "SELECT pg_advisory_xact_lock(" + std::to_string(key) + ")";
}

bool PostgresDialect::TryTransactionLock(ado::Connection& connection, int64_t key) const {
  auto rows = ado::Recordset::Create();
  rows->Open("SELECT pg_try_advisory_xact_lock(" + std::to_string(key) + ")", connection.shared_from_this(),
             ado::adOpenForwardOnly, ado::adLockReadOnly);
  const bool taken = rows->Fields(0).Value().toBool();
  rows->Close();
  return taken;
}

namespace {

// The session's advisory lock of a key, given back when it goes; a session that has ended
// has given it back already.
class AdvisoryLock final : public SessionLock {
 public:
  AdvisoryLock(std::shared_ptr<ado::Connection> connection, int64_t key)
      : connection_(std::move(connection)), key_(key) {}
  ~AdvisoryLock() override {
    try {
      if (connection_->State() == ado::adStateOpen)
        connection_->Execute("SELECT pg_advisory_unlock(" + std::to_string(key_) + ")");
    } catch (...) {
      // A session that cannot be reached holds nothing either once the server drops it.
    }
  }

 private:
  std::shared_ptr<ado::Connection> connection_;
  int64_t key_;
};

}  // namespace

std::unique_ptr<SessionLock> PostgresDialect::TrySessionLock(ado::Connection& connection, int64_t key) const {
  auto rows = ado::Recordset::Create();
  rows->Open("SELECT pg_try_advisory_lock(" + std::to_string(key) + ")", connection.shared_from_this(),
             ado::adOpenForwardOnly, ado::adLockReadOnly);
  const bool taken = rows->Fields(0).Value().toBool();
  rows->Close();
  if (!taken) return nullptr;
  return std::make_unique<AdvisoryLock>(connection.shared_from_this(), key);
}

bool PostgresDialect::IsLockTimeout(const Error& error) const {
  const auto* database = dynamic_cast<const ado::DatabaseError*>(&error);
  return database && database->sqlState() == "55P03";
}

namespace {

// Whether the text holds three characters in a row that are no LIKE wildcard.
bool HasTrigram(std::string_view text) {
  int run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '%' || c == '_') run = 0;
    else if ((c & 0xC0) != 0x80 && ++run >= 3) return true;  // counts characters, not bytes
  }
  return false;
}

}  // namespace

std::string PostgresDialect::ContainsText(std::string_view, std::string_view qualifier, std::string_view column,
                                          const Variant& text) const {
  const std::string reference = std::string(qualifier) + "." + std::string(column);
  if (!HasTrigram(TrimBlanks(text.toText()))) return PlainContainsText(reference, text);
  return SubstituteParms(reference + "::text ILIKE '%' || ? || '%'", {text});
}

std::string PostgresDialect::StartsWithText(std::string_view column, const Variant& text) const {
  return "lower(" + std::string(column) + "::text) LIKE lower(" + SqlLike(text) + ")";
}

}  // namespace tw
