// The embedded database's folder: made the owner's alone when it is missing or this account's
// own, and nothing else under its name (a file, a named pipe, a device, a link, another
// account's folder) has its mode changed or is waited on.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "desktop/shell/core/EmbeddedDatabase.h"
#include "platform/settings/tests/SettingsEnvironment.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

class EmbeddedDatabaseTest : public test::SettingsEnvironment {};

// The mode bits of what is under the name, links not followed.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(EmbeddedDatabaseTest, OnlyAFolderOfThisAccountIsMadePrivateAndNothingElseIsChanged) {
  const struct Case {
    const char* name;
    // Puts what is under the name in place (false: this machine cannot, and the row is left).
    std::function<bool(const fs::path&)> make;
    // The mode the name has after the folder's making; the error it gives (0 for none).
    mode_t after;
    int error;
  } cases[] = {
      {"nothing there", [](const fs::path&) { return true; }, 0700, 0},
      {"a folder of this account open to all",
       [](const fs::path& at) { return ::mkdir(at.c_str(), 0777) == 0 && ::chmod(at.c_str(), 0777) == 0; }, 0700, 0},
      {"a file",
       [](const fs::path& at) {
         std::ofstream(at) << "notes";
         return ::chmod(at.c_str(), 0664) == 0;
       },
       0664, ENOTDIR},
      {"a named pipe", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0666) == 0 && ::chmod(at.c_str(), 0666) == 0; },
       0666, ENOTDIR},
      {"a device node",
       [](const fs::path& at) { return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 && ::chmod(at.c_str(), 0666) == 0; },
       0666, ENOTDIR},
      {"a link to a device",
       [](const fs::path& at) {
         const fs::path node = at.parent_path() / (at.filename().string() + "-target");
         return ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 && ::chmod(node.c_str(), 0666) == 0 &&
                ::symlink(node.c_str(), at.c_str()) == 0;
       },
       0777, ENOTDIR},
      {"a link to a folder open to all",
       [](const fs::path& at) {
         const fs::path target = at.parent_path() / (at.filename().string() + "-target");
         return ::mkdir(target.c_str(), 0777) == 0 && ::chmod(target.c_str(), 0777) == 0 &&
                ::symlink(target.c_str(), at.c_str()) == 0;
       },
       0777, 0},
      {"another account's folder",
       [](const fs::path& at) {
         return ::mkdir(at.c_str(), 0755) == 0 && ::chmod(at.c_str(), 0755) == 0 && ::chown(at.c_str(), 64001, 64000) == 0;
       },
       0755, 0},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = temp / ("data" + std::to_string(++index));
    fs::create_directories(temp.path());
    if (!c.make(at)) {
      // Making device nodes and giving folders away take the superuser.
      EXPECT_NE(::geteuid(), 0u) << "could not make " << c.name;
      continue;
    }
    Set("TARNWICK_DATA_DIR", at.string());
    std::error_code ec;
    const std::string connection = EmbeddedConnection(ec);
    EXPECT_EQ(ec.value(), c.error) << ec.message();
    EXPECT_NE(connection.find((at / "tarnwick.db").string()), std::string::npos) << connection;
    EXPECT_EQ(ModeOf(at), c.after);
    // What a link leads to keeps its mode.
    const fs::path target = temp / ("data" + std::to_string(index) + "-target");
    if (fs::is_symlink(at)) EXPECT_EQ(ModeOf(target), fs::is_directory(target) ? 0777u : 0666u);
  }
}

}  // namespace
}  // namespace tw
