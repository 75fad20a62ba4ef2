// What the handheld administration's tests run on: a program folder of the test's own holding
// a copy of the built conduit and generated handheld files, a Palm Desktop folder set up as
// `hotsync --palm-desktop` sets it up, and the message form answered and recorded.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QString>

#include "testsupport/ScriptedUser.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestDatabase.h"

namespace tw::test {

/// The surroundings of the handheld screen, made in a temporary folder; the program's
/// folder (AppPath) points at `program` while the object lives.
class HandheldPC {
 public:
  /// `root` holds everything; the Palm Desktop's Path is set (the settings folders must be
  /// the test's already).
  explicit HandheldPC(const std::filesystem::path& root);
  ~HandheldPC();

  /// Writes a handheld file (a Palm database whose name is the file's name without its
  /// extension) into `folder`.
  static void WriteHandheldFile(const std::filesystem::path& folder, const std::string& file);
  /// The sixteen files of a unit, written into `folder` (the program's folder unless given).
  void WriteUnitFiles(const std::filesystem::path& folder = {});
  /// Adds Palm Desktop users, in order.
  void AddUsers(const std::vector<std::string>& names);
  /// The names of the files queued for a user, in name order.
  std::vector<std::string> Queued(const std::string& user) const;

  std::filesystem::path program;  ///< the program's folder, with TarnwickCNodbc.so
  std::filesystem::path desktop;  ///< the Palm Desktop folder
};

/// Answers the program's message form with OK and records each text shown.
struct MessagesSeen {
  std::vector<std::string> texts;
  ScriptedUser::Step Answer();
};

/// The folder of the test program: the built binaries.
std::filesystem::path BuiltFolder();

/// Points the conduit's settings at the test's database through its ODBC driver.
void PointTheConduitAt(const TestDatabase& database);

}  // namespace tw::test
