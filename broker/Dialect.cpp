// Dialect: choosing the SQL forms of a backend.
#include "broker/Dialect.h"

#include "broker/PostgresDialect.h"
#include "broker/SqliteDialect.h"
#include "broker/SqlLiterals.h"
#include "broker/schema/SchemaDialect.h"
#include "common/Error.h"
#include "platform/ado/Connection.h"

namespace tw {

const Dialect& Dialect::For(ado::Backend backend) {
  static const SqliteDialect sqlite;
  static const PostgresDialect postgres;
  switch (backend) {
    case ado::Backend::SQLite: return sqlite;
    case ado::Backend::PostgreSQL: return postgres;
  }
  throw Error(err::NotSupported, "The broker has no SQL dialect for this database", "TarnwickDB");
}

// Built from whole numbers only: a fraction of a day times 1440 is not exact for every
// minute, and seconds since 1970 truncate toward zero before it, where times of day live.
std::string Dialect::MinutesBetween(std::string_view from, std::string_view to) const {
  const auto minuteOfDay = [this](std::string_view t) {
    return "(" + TimePart("hour", t) + " * 60 + " + TimePart("minute", t) + ")";
  };
  return "(" + DaysBetween(from, to) + " * 1440 + " + minuteOfDay(to) + " - " + minuteOfDay(from) + ")";
}

std::string Dialect::JoinNumbers(const std::vector<int32_t>& numbers) {
  std::string text;
  text.reserve(numbers.size() * 8);
  for (int32_t number : numbers) {
    if (!text.empty()) text += ',';
    text += std::to_string(number);
  }
  return text;
}

std::string Dialect::AddDays(std::string_view date, std::string_view days) const {
  return Schema().AddDaysExpression(date, days);
}

std::string Dialect::PlainContainsText(std::string_view column, const Variant& text) {
  return SubstituteParms(std::string(column) + " like '%' || ? || '%'", {text});
}

std::string Dialect::PlainStartsWithText(std::string_view column, const Variant& text) {
  return std::string(column) + " like" + SqlLike(text);
}

const Dialect& Dialect::For(const ado::Connection& connection) { return For(connection.backend()); }

}  // namespace tw
