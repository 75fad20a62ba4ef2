// Tests of the settings file: exact round trips, permissions, failed writes, and sharing the
// file with other objects and processes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/Error.h"
#include "platform/settings/SettingsStore.h"
#include "platform/settings/tests/SettingsEnvironment.h"
#include "testsupport/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

std::string FileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

fs::perms Permissions(const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; }

// Every folder and store of the environment is the test's own: a store's read also reads the
// machine store, for the databases it names.
class SettingsStoreTest : public test::SettingsEnvironment {
 protected:
  fs::path file = temp / "machine.ini";
};

TEST_F(SettingsStoreTest, EveryTextRoundTripsExactlyAsValueAndAsName) {
  const std::vector<std::string> texts = {
      "",
      " ",
      "  leading blanks",
      "trailing blanks  ",
      "\ttab at both ends\t",
      "a=b=c",
      "=starts with equals",
      "; looks like a comment",
      "# looks like a comment",
      "[Looks like a section]",
      "]",
      "100%",
      "%41 is not an escape",
      "%%",
      "line one\nline two",
      "cr\r\nlf\n",
      "\r",
      "C:\\Program Files\\Palm\\",
      "\\\\server\\share",
      "Provider=SQLite;Data Source=/var/lib/tarnwick/tarnwick.db",
      std::string("nul\0inside", 10),
      "caf\xC3\xA9 and cp1252 \xE9",
      "\x7F",
  };
  {
    SettingsStore store(file);
    for (size_t i = 0; i < texts.size(); ++i) {
      store.SetValue("Values", "v" + std::to_string(i), texts[i]);
      if (!texts[i].empty()) store.SetValue("Names", texts[i], std::to_string(i));
    }
  }
  SettingsStore reread(file);
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(::testing::PrintToString(texts[i]));
    EXPECT_EQ(reread.GetValue("Values", "v" + std::to_string(i)), texts[i]);
    if (!texts[i].empty()) {
      EXPECT_EQ(reread.GetValue("Names", texts[i]), std::to_string(i));
    }
  }
  // "%%" and "%41 ..." are distinct names, so every non-empty text is one name.
  EXPECT_EQ(reread.ValueNames("Names").size(), texts.size() - 1);
}

TEST_F(SettingsStoreTest, KeyPathsWithAwkwardComponentsRoundTrip) {
  const std::vector<std::string> keys = {
      "Software\\Quobel, Inc.\\Tarnwick\\Database",
      " lead\\trail \\mid dle",
      "[bracketed]\\a]b[c",
      "semi;colon\\equals=sign\\100%",
      "line\nbreak",
  };
  {
    SettingsStore store(file);
    for (const std::string& key : keys) store.SetValue(key, "Name", key);
  }
  SettingsStore reread(file);
  for (const std::string& key : keys) {
    SCOPED_TRACE(::testing::PrintToString(key));
    EXPECT_EQ(reread.GetValue(key, "Name"), key);
  }
}

TEST_F(SettingsStoreTest, FileStaysReadableByPeople) {
  SettingsStore store(file);
  store.SetValue("Software\\Quobel, Inc.\\Tarnwick\\Database", "Connection",
                 "Provider=SQLite;Data Source=/var/lib/tarnwick/tarnwick.db");
  store.SetValue("Software\\U.S. Robotics\\Pilot Desktop\\Core", "Path", "C:\\Palm");
  const std::string text = FileText(file);
  EXPECT_NE(text.find("\n[Software\\Quobel, Inc.\\Tarnwick\\Database]\n"
                      "Connection=Provider=SQLite;Data Source=/var/lib/tarnwick/tarnwick.db\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nPath=C:\\Palm\n"), std::string::npos) << text;
}

TEST_F(SettingsStoreTest, FileIsOwnerOnlyAfterCreateAndAfterRewritingAWiderFile) {
  const fs::path nested = temp / "new" / "folder" / "user.ini";
  SettingsStore store(nested);
  store.SetValue("Key", "Name", "1");
  EXPECT_EQ(Permissions(nested), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(Permissions(temp / "new"), fs::perms::owner_all);
  EXPECT_EQ(Permissions(temp / "new" / "folder"), fs::perms::owner_all);

  fs::permissions(nested, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  store.SetValue("Key", "Name", "2");
  EXPECT_EQ(Permissions(nested), fs::perms::owner_read | fs::perms::owner_write);

  // Nothing but the file and its lock is left in the folder: no temporary files.
  Names names;
  for (const auto& entry : fs::directory_iterator(temp / "new" / "folder")) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"user.ini", "user.ini.lock"}));
}

TEST_F(SettingsStoreTest, AFailedWriteThrowsNamingTheFile) {
  std::ofstream(temp / "plain-file") << "not a folder";
  fs::create_directory(temp / "a-folder");
  const fs::path cases[] = {
      temp / "plain-file" / "machine.ini",               // parent is a regular file
      temp / "plain-file" / "deeper" / "machine.ini",    // a folder above it is a regular file
      temp / "a-folder",                                 // the settings file is a folder
  };
  for (const fs::path& path : cases) {
    SCOPED_TRACE(path.string());
    SettingsStore store(path);
    try {
      store.SetValue("Key", "Name", "value");
      ADD_FAILURE() << "the write was dropped without an error";
    } catch (const Error& e) {
      EXPECT_NE(e.description().find(path.string()), std::string::npos) << e.description();
    }
  }
  // A store whose file cannot exist reads as empty rather than failing.
  EXPECT_EQ(SettingsStore(cases[0]).GetValue("Key", "Name"), std::nullopt);
}

TEST_F(SettingsStoreTest, ChangesMadeThroughAnotherObjectAreSeenAndKept) {
  SettingsStore first(file);
  SettingsStore second(file);
  EXPECT_EQ(first.GetValue("Key", "Name"), std::nullopt);

  second.SetValue("Key", "Name", "from second");
  EXPECT_EQ(first.GetValue("Key", "Name"), "from second");

  // Each write starts from the file, not from what the writer saw before.
  first.SetValue("Key", "Other", "from first");
  second.DeleteValue("Key", "Name");
  EXPECT_EQ(first.Values("Key"), (std::vector<std::pair<std::string, std::string>>{{"Other", "from first"}}));

  // A program that rewrites the file by other means is seen as well.
  std::ofstream(file, std::ios::trunc) << "[Key]\nName=edited\n";
  EXPECT_EQ(first.GetValue("key", "name"), "edited");
}

TEST_F(SettingsStoreTest, WritersInSeveralProcessesLoseNoChange) {
  constexpr int kProcesses = 4;
  constexpr int kWrites = 20;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        SettingsStore store(file);
        for (int w = 0; w < kWrites; ++w) {
          store.SetValue("Shared", "p" + std::to_string(p) + "w" + std::to_string(w), std::to_string(w));
        }
      } catch (...) {
        status = 1;
      }
      ::_exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(SettingsStore(file).ValueNames("Shared").size(), static_cast<size_t>(kProcesses * kWrites));
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What the folder holds beside the file: no temporary file, and the lock only.
Names Beside(const fs::path& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file edited by hand with a line that is no setting: the store cannot tell what was meant,
// so it is neither read nor written back, and says which line.
TEST_F(SettingsStoreTest, AFileWithALineThatIsNoSettingIsNeitherReadNorWrittenBack) {
  const std::string text = "[Software\\Quobel, Inc.\\Tarnwick\\Database]\nConnection=x\nDebug 1\n";
  std::ofstream(file, std::ios::binary) << text;
  SettingsStore store(file);
  try {
    store.Read();
    FAIL() << "read";
  } catch (const NotSettingsFile& error) {
    EXPECT_EQ(error.file(), file);
    EXPECT_EQ(error.description(), "\"" + file.string() +
                                       "\" is not a settings file: it is not settings: line 3 is neither a [section], "
                                       "a name=value line, a comment nor blank");
  }
  EXPECT_THROW(store.SetValue("Software\\Quobel, Inc.\\Tarnwick\\Database", "Debug", "1"), NotSettingsFile);
  EXPECT_THROW(store.DeleteKey(""), NotSettingsFile);
  EXPECT_EQ(FileText(file), text);
  EXPECT_EQ(Beside(temp.path()), (Names{"machine.ini", "machine.ini.lock"}));
}

TEST_F(SettingsStoreTest, ARepeatedConnectionReadsAsTheLastAndIsWrittenBackOnce) {
  std::ofstream(file) << "[Software\\Quobel, Inc.\\Tarnwick\\Database]\n"
                         "Connection=Provider=SQLite;Data Source=/home/clerk/.local/share/tarnwick/tarnwick.db\n"
                         "Connection=Provider=SQLite;Data Source=/srv/tarnwick/tarnwick.db\n";
  SettingsStore store(file);
  const char* key = "Software\\Quobel, Inc.\\Tarnwick\\Database";
  EXPECT_EQ(store.GetValue(key, "Connection"), "Provider=SQLite;Data Source=/srv/tarnwick/tarnwick.db");
  store.SetValue("Software\\Quobel, Inc.\\Tarnwick", "AgencyName", "Tarnwick Parking");
  const std::string written = FileText(file);
  EXPECT_EQ(Count(written, "Connection="), 1u) << written;
  EXPECT_EQ(Count(written, "Connection=Provider=SQLite;Data Source=/srv/tarnwick/tarnwick.db\n"), 1u) << written;
  EXPECT_EQ(store.GetValue(key, "Connection"), "Provider=SQLite;Data Source=/srv/tarnwick/tarnwick.db");
}

// Another file put under the name between the read and the rename (a clerk's copy, the
// database moved there) is the one that stays: the write is refused in words.
TEST_F(SettingsStoreTest, AFilePutUnderTheNameWhileAWriteIsInProgressIsNeverReplaced) {
  struct Row {
    const char* name;
    bool fileBefore;
  };
  for (const Row row : {Row{"over a file read", true}, Row{"where there was none", false}}) {
    SCOPED_TRACE(row.name);
    fs::remove(file);
    if (row.fileBefore) std::ofstream(file) << "[K]\nV=old\n";
    const fs::path other = temp / "other.ini";
    std::ofstream(other) << "[Theirs]\nKept=yes\n";
    SettingsStore store(file);
    try {
      store.Edit([&](SettingsData& data) {
        fs::rename(other, file);
        data.SetValue("K", "V", "new");
      });
      FAIL() << "written";
    } catch (const Error& error) {
      EXPECT_EQ(error.description(), "Cannot write the settings file \"" + file.string() +
                                         "\": another file was put under its name while it was being changed; that "
                                         "file was left as it is");
    }
    EXPECT_EQ(FileText(file), "[Theirs]\nKept=yes\n");
    EXPECT_EQ(Beside(temp.path()), (Names{"machine.ini", "machine.ini.lock"}));
  }
}

// A name where no file is yet, but where SQLite would look for the database or for a file of
// its own, is never made a settings file either.
TEST_F(SettingsStoreTest, ANameWhereTheDatabaseOrItsSideFilesWouldBeIsNeverMadeASettingsFile) {
  const fs::path shared = temp / "shared";
  fs::create_directories(shared);
  std::ofstream(shared / "tarnwick.db", std::ios::binary) << std::string("SQLite format 3\0\x10\0", 18);
  const fs::path machine = temp / "config" / "machine.ini";
  SettingsStore(machine).SetValue("Software\\Quobel, Inc.\\Tarnwick\\Database", "Connection",
                                  "Provider=SQLite;Data Source=" + (shared / "moved.db").string());
  for (const fs::path& name : {shared / "tarnwick.db-wal", shared / "tarnwick.db-journal", shared / "moved.db",
                               shared / "moved.db-shm"}) {
    SCOPED_TRACE(name.string());
    EXPECT_THROW(SettingsStore(name).SetValue("K", "V", "1"), NotSettingsFile);
    EXPECT_FALSE(fs::exists(name));
  }
  SettingsStore(shared / "settings.ini").SetValue("K", "V", "1");
  EXPECT_TRUE(fs::exists(shared / "settings.ini"));
}

// A store named through a symbolic link (a machine store kept with the agency's files)
// changes the file the link leads to; the link stays.
TEST_F(SettingsStoreTest, AStoreNamedByALinkWritesTheFileItLeadsTo) {
  fs::create_directories(temp / "shared");
  const fs::path real = temp / "shared" / "machine.ini";
  fs::create_symlink(real, file);  // the file is not made yet
  SettingsStore(file).SetValue("K", "First", "1");
  SettingsStore(file).SetValue("K", "Second", "2");
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(SettingsStore(real).Values("K"), (std::vector<std::pair<std::string, std::string>>{{"First", "1"},
                                                                                             {"Second", "2"}}));
  EXPECT_EQ(Permissions(real), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace
}  // namespace tw
