// No export writes to the database the program is using, and no import reads it, by any name
// the clerk gives it: each step and the run dialog refuse it, saying it is the database, before
// anything is written or read; the database stays whole. A server's database has no file here.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "broker/DatabaseFiles.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/LetterProcesses.h"
#include "desktop/processes/frmRunProcess.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

std::string Refusal(const std::string& path) {
  return path + " is the database this program is using. Choose another file.";
}
std::string SideRefusal(const std::string& path, const std::string& database) {
  return path + " is part of the database this program is using (" + database + "). Choose another file.";
}

class DatabaseFileTargetTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    RegisterDmvProcesses();
    RegisterLetterProcesses();
  }
  void TearDown() override {
    for (int32_t major : {eProcDMVQuery, eProcDMVResponse, eProcLetter, eProcCourtQuery}) RegisterProcess(major, nullptr);
    ScreenTest::TearDown();
  }

  std::string Scalar(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Eof() ? std::string() : rows->Fields(0).Value().toText();
  }
  static std::set<std::string> Entries(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
  }
  static ino_t Inode(const std::string& file) {
    struct stat info {};
    ::stat(file.c_str(), &info);
    return info.st_ino;
  }
};

TEST_P(DatabaseFileTargetTest, EveryExportAndImportRefusesTheDatabaseByEveryNameBeforeTouchingIt) {
  const std::string database = OpenDatabaseFile();
  if (GetParam() == ado::Backend::PostgreSQL) {
    EXPECT_EQ(database, "") << "a server's database has no file on this workstation";
    return;
  }
  ASSERT_FALSE(database.empty());
  TempDir elsewhere;
  struct Name {
    const char* how;
    std::string path;
    std::string refusal;
  };
  const Name names[] = {
      {"its name", database, Refusal(database)},
      {"a symbolic link to it", (elsewhere / "DAY.FIL").string(), Refusal((elsewhere / "DAY.FIL").string())},
      {"a hard link to it", (elsewhere / "RESPONSE.TXT").string(), Refusal((elsewhere / "RESPONSE.TXT").string())},
      {"its log's name", database + "-wal", SideRefusal(database + "-wal", database)},
      {"its journal's name, not made", database + "-journal", SideRefusal(database + "-journal", database)},
  };
  struct Step {
    const char* what;
    int32_t major;
    bool import;
  };
  const Step steps[] = {
      {"the DMV query export", eProcDMVQuery, false},
      {"the DMV response import", eProcDMVResponse, true},
      {"the notices' citation export", eProcLetter, false},
      {"the court requests' citation export", eProcCourtQuery, false},
  };
  // Citations each export would send, so that a step let through would write them.
  for (const char* number : {"1", "2"}) {
    db()->Execute(std::string("insert into citation (Book, Citation, Tag, CitDate, Status, archived) values (1, ") +
                  number + ", 'ABC12" + number + "', '2004-08-01', 1, 0)");
  }
  const fs::path folder = fs::path(database).parent_path();
  const std::set<std::string> before = Entries(folder);
  const ino_t inode = Inode(database);
  const std::string citations = Scalar("select count(*) from citation");
  // Made once this program works on the database: no program opens a file of two names.
  fs::create_symlink(database, elsewhere / "DAY.FIL");
  fs::create_hard_link(database, elsewhere / "RESPONSE.TXT");
  for (const Step& step : steps) {
    for (const Name& name : names) {
      SCOPED_TRACE(std::string(step.what) + " to " + name.how);
      user.clear();
      user.Then({name.refusal, vbOK});
      std::unique_ptr<IProcess> process = CreateProcess(step.major);
      ASSERT_TRUE(process);
      process->setFileName(name.path);
      EXPECT_FALSE(step.import ? process->Import() : process->Export());
      EXPECT_FALSE(process->Success());
      EXPECT_EQ(process->Results(), name.refusal);
      EXPECT_NE(process->Log().find(name.refusal + "\r\n"), std::string::npos) << process->Log();
      EXPECT_EQ(process->Affected(), 0);
      ASSERT_EQ(user.size(), 1u);
      EXPECT_EQ(user.shown(0).icon, vbExclamation);
    }
  }
  // Nothing was made beside it, and it is the same file, whole, with what it held.
  EXPECT_EQ(Entries(folder), before);
  EXPECT_EQ(Inode(database), inode);
  EXPECT_EQ(Scalar("pragma integrity_check"), "ok");
  EXPECT_EQ(Scalar("select count(*) from citation"), citations);
  EXPECT_EQ(citations, "2");
}

// The run dialog says so before its replace question (which would offer to replace the
// database), whether the clerk typed the name or chose it with Browse, and runs nothing.
TEST_P(DatabaseFileTargetTest, TheRunDialogRefusesTheDatabaseBeforeItsReplaceQuestion) {
  const std::string database = OpenDatabaseFile();
  TempDir elsewhere;
  // On a server's database a file of any name is an ordinary file: it is only asked about.
  const std::string target = database.empty() ? (elsewhere / "test.db").string() : database;
  if (database.empty()) std::ofstream(target) << "earlier";
  const std::string typed = (elsewhere / "typed.FIL").string();
  const auto pressed = [](QDialog& d, const char* tag) {
    d.findChild<QPushButton*>(QString("btnAction") + tag)->click();
  };
  bool begun = true;
  int32_t affected = -1;
  bool success = true;
  std::string results;
  user.Then({"frmRunProcess", [&](QDialog& d) {
               ActivateForKeys(&d);
               auto* box = d.findChild<QLineEdit*>("xFileName");
               box->setFocus();
               box->selectAll();
               TypeText(QString::fromStdString(target));
               pressed(d, "BEGIN");
               EXPECT_EQ(box->text().toStdString(), target);
               // Browse: the chosen database is not taken into the box.
               box->setFocus();
               box->selectAll();
               TypeText(QString::fromStdString(typed));
               pressed(d, "BROWSE");
               EXPECT_EQ(box->text().toStdString(), database.empty() ? target : typed);
               pressed(d, "CLOSE");
               return QDialog::Rejected;
             }});
  if (database.empty()) {
    user.Then({target + " already exists. Replace it?", vbNo});
    user.Then({"", target});
  } else {
    user.Then({Refusal(database), vbOK});
    user.Then({"", target});
    user.Then({Refusal(database), vbOK});
  }
  begun = RunProcessDialog().Display(eProcDMVQuery, 1, "DMV Query Export", 0, "", affected, success, results);
  EXPECT_FALSE(begun);
  EXPECT_EQ(user.remaining(), 0u);
  if (!database.empty()) {
    EXPECT_EQ(Scalar("pragma integrity_check"), "ok");
  }
}

// While it lives, the program's data folder is a fresh one not made yet, as on a new
// workstation whose database is a server's: a fresh XDG_DATA_HOME, no folder of our own named.
class FreshDataHome {
 public:
  FreshDataHome() {
    for (const char* name : {"TARNWICK_DATA_DIR", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::unsetenv("TARNWICK_DATA_DIR");
    ::setenv("XDG_DATA_HOME", (temp_ / "share").c_str(), 1);
  }
  ~FreshDataHome() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  FreshDataHome(const FreshDataHome&) = delete;
  FreshDataHome& operator=(const FreshDataHome&) = delete;

 private:
  TempDir temp_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The DMV export's default file lies in the data folder; a workstation that never had one
// gets it when the run dialog offers the file, and the export writes there.
TEST_P(DatabaseFileTargetTest, TheDefaultExportFileIsWrittenWhereTheDataFolderWasNotYet) {
  FreshDataHome fresh;
  ASSERT_FALSE(fs::exists(DataFolder()));
  const fs::path expected = DataFolder() / "2004-09-03.FIL";
  std::string offered;
  user.Then({"frmRunProcess", [&](QDialog& d) {
               offered = d.findChild<QLineEdit*>("xFileName")->text().toStdString();
               d.findChild<QPushButton*>("btnActionBEGIN")->click();
               d.findChild<QPushButton*>("btnActionCLOSE")->click();
               return QDialog::Rejected;
             }});
  int32_t affected = -1;
  bool success = false;
  std::string results;
  EXPECT_TRUE(RunProcessDialog().Display(eProcDMVQuery, 1, "DMV Query Export", 0, "", affected, success, results));
  EXPECT_EQ(offered, expected.string());
  EXPECT_EQ(results, "OK");
  EXPECT_TRUE(success);
  EXPECT_TRUE(fs::is_regular_file(expected));
  EXPECT_EQ(fs::status(DataFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(user.size(), 1u) << user.texts().back();
}

TARNWICK_SCREEN_BACKENDS(DatabaseFileTargetTest);

}  // namespace
}  // namespace tw::test
