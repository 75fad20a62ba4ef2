// Dialect: the few SQL forms that differ between database backends, one object per
// backend, chosen from the connection. Handlers and report classes ask it instead of
// testing the backend themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "common/Variant.h"
#include "platform/ado/AdoTypes.h"

namespace ado {
class Connection;
}

namespace tw::schema {
class SchemaDialect;
}

namespace tw {

/// A lock that outlasts the transactions of its session: held until the object goes, or
/// until the process that holds it ends, whatever becomes of it.
class SessionLock {
 public:
  virtual ~SessionLock() = default;
};

/// What TrySessionLock raises when the lock cannot be taken at all, as opposed to being
/// held by another session: the work it would guard must not run unguarded. Its
/// description names what is wrong and what to do about it.
class SessionLockUnavailable : public Error {
 public:
  using Error::Error;
};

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
  /// What a select ends with so that, run inside a transaction, the rows it reads stay
  /// locked against other writers until that transaction ends. Empty where the backend's
  /// transaction holds the write lock from its start anyway.
  virtual std::string RowLockSuffix() const = 0;
  /// A statement that, run inside a transaction, makes each later statement of it that waits
  /// for another transaction's lock (a row another change holds) longer than `milliseconds`
  /// fail with an error IsLockTimeout answers, until that transaction ends: a caller that
  /// may not hang in a statement then waits in short tries of its own. Empty where a
  /// writing transaction holds the whole database's write lock from its start, so that its
  /// statements wait for no lock.
  virtual std::string TransactionLockWaitSql(int32_t milliseconds) const = 0;
  /// Takes, inside the transaction open on `connection`, the lock named `key` that every
  /// session honours until that transaction ends, without waiting: false when another
  /// transaction holds it. True at once where a writing transaction holds the whole
  /// database's write lock from its start.
  virtual bool TryTransactionLock(ado::Connection& connection, int64_t key) const = 0;
  /// Takes, on `connection`, the lock named `key` across its transactions, without waiting:
  /// nullptr when another session holds it (in a transaction, as TryTransactionLock takes
  /// it, or across them). While it is held, another session's TransactionLockSql and
  /// TryTransactionLock with the key wait or fail; the session that holds it takes them.
  /// A database only this program reaches (one in memory) answers a lock that holds nothing;
  /// a lock that cannot be taken for any other reason (a database file this account may
  /// not write, a file system that refuses locks) raises SessionLockUnavailable and is never
  /// answered as held. The schema upgrade holds one across its pass, an export across its
  /// run.
  virtual std::unique_ptr<SessionLock> TrySessionLock(ado::Connection& connection, int64_t key) const = 0;
  /// Whether `error` says that a transaction could not begin, or a statement could not
  /// run, because another session held the lock it needed past the time-out.
  virtual bool IsLockTimeout(const Error& error) const = 0;


  // Many rows in one statement.

  /// A list of whole numbers as the text of one parameter, for NumbersFromParameter.
  virtual std::string NumberList(const std::vector<int32_t>& numbers) const = 0;
  /// A row source for a FROM clause, named `alias`, with one row per number of the list
  /// that the parameter `?` holds, in its column `value`: one statement then writes rows for
  /// thousands of numbers where a text per group of them would be parsed again and again.
  virtual std::string NumbersFromParameter(std::string_view alias) const = 0;
  /// A condition true where `column` is one of the numbers of the list that the parameter
  /// `?` holds (NumberList), each found through an index that leads with the statement's
  /// other equalities and `column`, whatever the server's statistics say of the table.
  virtual std::string AmongNumbersParameter(std::string_view column) const = 0;

  // Searches for a typed text. Each condition answers exactly the rows of the plain LIKE
  // condition it stands for ("%" and "_" in the text stay wildcards, the text is a value of
  // the statement, trimmed of outer blanks), written so that the search indexes made by the
  // upgrade serve it where they can.

  /// A condition true where `column` of `qualifier` holds `text` anywhere, as
  /// "column like '%' || text || '%'" answers it. `table` names the table of the schema's
  /// searched texts that `qualifier` (its name or alias in the statement) stands for; a
  /// column that is not searched there gets the plain condition.
  virtual std::string ContainsText(std::string_view table, std::string_view qualifier, std::string_view column,
                                   const Variant& text) const = 0;
  /// A condition true where `column` begins with `text`, as "column like 'text%'" answers it.
  virtual std::string StartsWithText(std::string_view column, const Variant& text) const = 0;

  /// The plain forms of the two, which no index serves (every row is read).
  static std::string PlainContainsText(std::string_view column, const Variant& text);
  static std::string PlainStartsWithText(std::string_view column, const Variant& text);

  /// The dialect of `backend`; raises 438 for a backend that has none.
  static const Dialect& For(ado::Backend backend);
  /// The dialect of the database an open connection speaks to.
  static const Dialect& For(const ado::Connection& connection);

 protected:
  /// "1,2,3".
  static std::string JoinNumbers(const std::vector<int32_t>& numbers);
};

}  // namespace tw
