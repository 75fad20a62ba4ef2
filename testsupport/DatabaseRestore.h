// The two ways an administrator puts a backup copy in the embedded database's place while a
// program may still hold the old file: the README's restore (a new file renamed over the name)
// and a copy written into the file itself (`cp`), for the tests that check nothing a program
// still holds reaches the restored file.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

#include "testsupport/CommandOutput.h"

namespace tw::test {

/// A way to restore, as shell commands on $DB (the database) and $COPY (the backup).
struct DatabaseRestore {
  const char* name;
  const char* commands;
};
inline void PrintTo(const DatabaseRestore& how, std::ostream* os) { *os << how.name; }

/// The README's restore: the copy made a new file beside the database, given the database's
/// owner and group (step 2's chown) and mode 0660, the side files removed, then the new file
/// renamed over the name.
inline constexpr DatabaseRestore kReadmeRestore{
    "ReadmeRestore",
    "cp \"$COPY\" \"$DB.restored\" && chown --reference=\"$DB\" \"$DB.restored\" && chmod 0660 \"$DB.restored\" && "
    "rm -f \"$DB-wal\" \"$DB-shm\" && mv \"$DB.restored\" \"$DB\""};
/// The side files removed and the copy written into the database file itself: the file a
/// program holds is then the restored one.
inline constexpr DatabaseRestore kCopiedIntoPlace{"CopiedIntoPlace",
                                                  "rm -f \"$DB-wal\" \"$DB-shm\" && cp \"$COPY\" \"$DB\""};
inline constexpr DatabaseRestore kDatabaseRestores[] = {kReadmeRestore, kCopiedIntoPlace};

/// Restores `copy` over `database` as `how` says; false when a command failed.
inline bool Restore(const DatabaseRestore& how, const std::filesystem::path& database,
                    const std::filesystem::path& copy) {
  return CommandOutput("DB='" + database.string() + "' COPY='" + copy.string() + "' sh -c '" + how.commands +
                       "' && echo restored") == "restored";
}

/// Makes `copy` a backup of `database` with SQLite's own backup, as the README makes one.
inline bool BackUp(const std::filesystem::path& database, const std::filesystem::path& copy) {
  return CommandOutput("sqlite3 '" + database.string() + "' \".backup " + copy.string() + "\" && echo made") ==
         "made";
}

/// Every byte of a file; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// SQLite's own check of the file, read by a program of its own ("ok" when sound).
inline std::string IntegrityCheck(const std::filesystem::path& database) {
  return CommandOutput("sqlite3 '" + database.string() + "' 'PRAGMA integrity_check'");
}

}  // namespace tw::test
