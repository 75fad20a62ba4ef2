// What differs between the database backends in a test's own SQL: how to declare a
// column of each kind, how to make a test database ready for those declarations, and
// the database's words for a few failures. A suite that runs over both backends asks
// its backend's context instead of writing one dialect.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"

namespace tw::test {

/// The differences between the backends that tests need, one object per backend.
///
/// A table without a primary key is written the same on both ("CREATE TABLE t (a INT,
/// b ...)"); the data-access layer finds its rows by all their columns.
class BackendContext {
 public:
  /// The context of a backend.
  static const BackendContext& Of(ado::Backend backend);
  virtual ~BackendContext() = default;

  virtual ado::Backend backend() const = 0;
  /// The declaration of an integer primary key that the database numbers itself:
  /// "id " + identityKey(). An explicit value may still be given.
  virtual std::string identityKey() const = 0;
  /// A case-insensitive text of at most `width` characters (1 to 255).
  virtual std::string text(int32_t width) const = 0;
  /// A case-insensitive text of `width` characters (1 to 255).
  virtual std::string fixedText(int32_t width) const = 0;
  /// A case-insensitive text without a limit.
  virtual std::string longText() const = 0;
  /// A date with a time of day in whole seconds.
  virtual std::string date() const = 0;
  /// A true/false column (TRUE and FALSE are literals on both backends).
  virtual std::string boolean() const = 0;
  /// Makes the text types above usable in a database: on PostgreSQL the citext
  /// extension and the civarcharN / cicharN domains (N up to 255) that the schema
  /// declares too; nothing on SQLite.
  virtual void declareTextTypes(ado::Connection& connection) const = 0;
  /// Words of the database's message when a unique key refuses a row.
  virtual std::string duplicateKeyWords() const = 0;
  /// The database's message for a table that does not exist.
  virtual std::string noSuchTable(std::string_view table) const = 0;
};

}  // namespace tw::test
