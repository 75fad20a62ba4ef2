// Dialect: the few SQL forms that differ between database backends, one object per
// backend, chosen from the connection. Handlers and report classes ask it instead of
// testing the backend themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/AdoTypes.h"

namespace ado {
class Connection;
}

namespace tw {
class Error;
}

namespace tw::schema {
class SchemaDialect;
}

namespace tw {

/// The SQL forms of one backend.
class Dialect {
 public:
  virtual ~Dialect() = default;

  /// The backend's name as people know it ("SQLite").
  virtual std::string_view Name() const = 0;
  /// The backend this dialect writes for.
  virtual ado::Backend backend() const = 0;

  /// The schema steps' SQL forms for this backend (tables, indexes, data hooks).
  virtual const schema::SchemaDialect& Schema() const = 0;
  /// Whether a failed statement's error says that a table it reads does not exist.
  virtual bool IsMissingTable(const Error& error) const = 0;

  // Date arithmetic on SQL expressions. Dates that are "now" or "today" never come from
  // the database's clock: handlers write Clock's value as a literal (SqlDate).

  /// The date expression `date` plus `days` whole days (an expression); Null when either is.
  std::string AddDays(std::string_view date, std::string_view days) const;
  /// The number of midnights from `from` to `to` (negative when `to` is earlier), as a
  /// whole number; Null when either is Null.
  virtual std::string DaysBetween(std::string_view from, std::string_view to) const = 0;
  /// The date part of a date expression, at midnight.
  virtual std::string DateOnly(std::string_view date) const = 0;
  /// The year, month or day of a date expression as a whole number; `part` is "year",
  /// "month" or "day".
  virtual std::string DatePart(std::string_view part, std::string_view date) const = 0;

  // Time of day, for times stored on day 0 or as part of a date.

  /// The hour (0-23) or minute (0-59) of a date-time expression as a whole number; `part`
  /// is "hour" or "minute"; Null when the expression is.
  virtual std::string TimePart(std::string_view part, std::string_view time) const = 0;
  /// The number of minute boundaries from `from` to `to` (negative when `to` is earlier), as
  /// a whole number counted from the days and the hours and minutes, so that it is exact for
  /// every minute of any day, day 0 included; Null when either is Null.
  std::string MinutesBetween(std::string_view from, std::string_view to) const;

  // Serialising work that reads rows and then writes what it read.

  /// A statement that, run inside a transaction, holds the lock named `key` until that
  /// transaction ends: another transaction running it with the same key waits until then.
  /// Empty where the backend lets one writing transaction run at a time anyway.
  virtual std::string TransactionLockSql(int64_t key) const = 0;

  /// The dialect of `backend`; raises 438 for a backend that has none.
  static const Dialect& For(ado::Backend backend);
  /// The dialect of the database an open connection speaks to.
  static const Dialect& For(const ado::Connection& connection);
};

}  // namespace tw
