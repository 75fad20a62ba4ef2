// Tests of the folders and stores chosen by the environment, the per-user application
// settings, and class registration.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/Error.h"
#include "platform/settings/ClassRegistration.h"
#include "platform/settings/Settings.h"
#include "platform/settings/tests/SettingsEnvironment.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class SettingsTest : public test::SettingsEnvironment {};

// For each of the two kinds, the rows check that the program's own variable wins when it is
// non-empty, that an empty one counts as unset, and that a relative XDG folder is passed over.
// Every row sets or unsets both variables, so no row depends on what the row before it left
// behind.
TEST_F(SettingsTest, FoldersFollowTheEnvironment) {
  struct Kind {
    const char* own;
    const char* xdg;
    // ConfigFolder or DataFolder. It is called afresh for each row, so each answer reflects the
    // environment as that row just set it.
    fs::path (*folder)();
    fs::path fallback;
  };
  const fs::path home = temp / "home";
  const Kind kinds[] = {
      {"TARNWICK_CONFIG_DIR", "XDG_CONFIG_HOME", &ConfigFolder, home / ".config" / "tarnwick"},
      {"TARNWICK_DATA_DIR", "XDG_DATA_HOME", &DataFolder, home / ".local" / "share" / "tarnwick"},
  };
  struct Row {
    const char* own;  // nullptr: unset
    const char* xdg;
    fs::path expected;  // empty: the fallback under the home folder
  };
  // As an example, the second row leaves the own variable unset and sets the XDG one to
  // "/srv/xdg", which yields "/srv/xdg/tarnwick". The last two rows expect the fallback under the
  // fixture's home folder.
  const Row rows[] = {
      {"/srv/own", "/srv/xdg", "/srv/own"},
      {nullptr, "/srv/xdg", "/srv/xdg/tarnwick"},
      {"", "/srv/xdg", "/srv/xdg/tarnwick"},
      {nullptr, "relative/xdg", {}},  // relative XDG folders are ignored
      {nullptr, nullptr, {}},
  };
  for (const Kind& kind : kinds) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind.own) + "=" + (row.own ? row.own : "(unset)") + " " + kind.xdg + "=" +
                   (row.xdg ? row.xdg : "(unset)"));
      // Set and Unset both return void, so the conditional expression here only picks which one to
      // call.
      row.own ? Set(kind.own, row.own) : Unset(kind.own);
      row.xdg ? Set(kind.xdg, row.xdg) : Unset(kind.xdg);
      // An empty expected path stands for the kind's fallback, for instance
      // temp/home/.config/tarnwick.
      EXPECT_EQ(kind.folder(), row.expected.empty() ? kind.fallback : row.expected);
    }
  }
  // The fixture only names the home folder and never creates it, so its absence shows that looking
  // up the folders made no folder.
  EXPECT_FALSE(fs::exists(home));  // asking creates nothing
}

TEST_F(SettingsTest, StoresFollowTheEnvironmentAtEveryCall) {
  const fs::path config = temp / "config";
  // The fixture points TARNWICK_CONFIG_DIR at temp/config, so with no override both stores sit
  // there.
  EXPECT_EQ(MachineStore().file(), config / "machine.ini");
  EXPECT_EQ(UserStore().file(), config / "user.ini");

  // This reference is taken before the overrides are set. The check at 451 shows that the override
  // made a new store object rather than changing this one.
  SettingsStore& before = UserStore();
  Set("TARNWICK_USER_SETTINGS", (temp / "elsewhere" / "u.ini").string());
  Set("TARNWICK_MACHINE_SETTINGS", (temp / "elsewhere" / "m.ini").string());
  EXPECT_EQ(UserStore().file(), temp / "elsewhere" / "u.ini");
  EXPECT_EQ(MachineStore().file(), temp / "elsewhere" / "m.ini");
  EXPECT_EQ(before.file(), config / "user.ini");  // a reference taken earlier stays valid

  MachineStore().SetValue("Software\\Quobel, Inc.\\Tarnwick\\Database", "Connection", "Provider=SQLite");
  EXPECT_TRUE(fs::exists(temp / "elsewhere" / "m.ini"));
  // The config folder was never made, so the write went only to the overriding file.
  EXPECT_FALSE(fs::exists(config));
}

TEST_F(SettingsTest, ApplicationSettingsLiveInTheUserStore) {
  EXPECT_EQ(GetSetting("Tarnwick", "Login", "UserID"), "");
  EXPECT_EQ(GetSetting("Tarnwick", "ReportPaperBin", "REPORT", "7"), "7");
  EXPECT_TRUE(GetAllSettings("Tarnwick", "Login").empty());

  SaveSetting("Tarnwick", "Login", "UserID", "1234");
  SaveSetting("Tarnwick", "Login", "SavePassword", "0");
  // Names are matched without regard to case, so this save replaces the "1234" saved at 463 under
  // the same value.
  SaveSetting("TARNWICK", "LOGIN", "userid", "5678");
  SaveSetting("Tarnwick", "Files", "3", "/home/clerk/dmv.txt");
  SaveSetting("Other", "Login", "UserID", "9");

  EXPECT_EQ(GetSetting("tarnwick", "login", "USERID", "none"), "5678");
  EXPECT_EQ(UserStore().GetValue("Software\\VB and VBA Program Settings\\Tarnwick\\Login", "UserID"), "5678");
  // The value keeps its first spelling, "UserID", and its place before SavePassword, even though
  // the last save spelled it "userid".
  EXPECT_EQ(GetAllSettings("Tarnwick", "Login"), (Pairs{{"UserID", "5678"}, {"SavePassword", "0"}}));

  DeleteSetting("Tarnwick", "login", "USERID");
  EXPECT_EQ(GetSetting("Tarnwick", "Login", "UserID", "gone"), "gone");
  EXPECT_EQ(GetAllSettings("Tarnwick", "Login"), (Pairs{{"SavePassword", "0"}}));
  DeleteSetting("Tarnwick", "Login", "SavePassword");
  EXPECT_TRUE(GetAllSettings("Tarnwick", "Login").empty());

  SaveSetting("Tarnwick", "Login", "UserID", "1");
  // Deleting a whole section also ignores case. It leaves the application's other sections and
  // every other application's settings in place.
  DeleteSetting("Tarnwick", "LOGIN");
  EXPECT_TRUE(GetAllSettings("Tarnwick", "Login").empty());
  EXPECT_EQ(GetSetting("Tarnwick", "Files", "3"), "/home/clerk/dmv.txt");
  EXPECT_EQ(GetSetting("Other", "Login", "UserID"), "9");

  // Deleting a section or a value that does not exist is not an error.
  EXPECT_NO_THROW(DeleteSetting("Tarnwick", "Missing"));
  EXPECT_NO_THROW(DeleteSetting("Tarnwick", "Missing", "Key"));
  // None of the calls above touches the machine store.
  EXPECT_FALSE(fs::exists(MachineStore().file()));
}

TEST_F(SettingsTest, AStoreThatCannotBeWrittenRaisesUnlessAHandlerKeepsTheChangesInMemory) {
  // The store's folder would lie below a plain file.
  fs::create_directories(temp.path());
  { std::ofstream(temp / "blocker") << "not a folder"; }
  const fs::path file = temp / "blocker" / "user.ini";
  Set("TARNWICK_USER_SETTINGS", file.string());
  // With no handler set, the failed write reaches the caller as an Error.
  EXPECT_THROW(SaveSetting("Tarnwick", "Login", "UserID", "1234"), Error);

  std::vector<std::string> told;
  SetSettingsFailureHandler([&](const Error& error) { told.push_back(error.description()); });
  SaveSetting("Tarnwick", "Login", "UserID", "1234");
  SaveSetting("Tarnwick", "Login", "SavePassword", "0");
  SaveSetting("Tarnwick", "Files", "3", "/home/clerk/dmv.txt");
  DeleteSetting("Tarnwick", "Login", "SavePassword");
  DeleteSetting("Tarnwick", "Files");
  // Each of the five changes is reported once, and the first report names the file that could not
  // be written.
  ASSERT_EQ(told.size(), 5u);
  EXPECT_NE(told[0].find(file.string()), std::string::npos) << told[0];
  EXPECT_EQ(GetSetting("Tarnwick", "Login", "UserID"), "1234");
  EXPECT_EQ(GetAllSettings("Tarnwick", "Login"), (Pairs{{"UserID", "1234"}}));
  EXPECT_EQ(GetSetting("Tarnwick", "Files", "3", "gone"), "gone");

  // Once the store can be written again, the next change saves the kept ones with it.
  fs::remove(temp / "blocker");
  // The file can now be made, and this save writes it with no new report to the handler.
  SaveSetting("Tarnwick", "Login", "SavePassword", "1");
  EXPECT_EQ(told.size(), 5u);
  EXPECT_EQ(UserStore().Values(SettingsKey("Tarnwick", "Login")), (Pairs{{"UserID", "1234"}, {"SavePassword", "1"}}));

  // Without the handler, the store raises again and nothing kept is left.
  SetSettingsFailureHandler(nullptr);
  // The blocker is made again, so the write fails once more.
  fs::remove_all(temp / "blocker");
  { std::ofstream(temp / "blocker") << "not a folder"; }
  EXPECT_THROW(SaveSetting("Tarnwick", "Login", "UserID", "5"), Error);
  // Clearing the handler also dropped the UserID value kept in memory.
  EXPECT_EQ(GetSetting("Tarnwick", "Login", "UserID", "absent"), "absent");
}

// Each class is recorded in the machine store under Software\Classes\<library>.<class>. Lookups
// ignore case in both parts of the name.
TEST_F(SettingsTest, ClassRegistrationRecordsAndRemovesEachClass) {
  const fs::path db = temp / "bin" / "libTarnwickDB.so";
  const fs::path rpt = temp / "bin" / "libTarnwickRpt.so";
  const std::vector<std::string> dbClasses = {"Broker", "ObjVal", "clsDocPath"};
  RegisterClasses("TarnwickDB", dbClasses, db);
  RegisterClasses("TarnwickRpt", {"RptEngine"}, rpt);

  EXPECT_EQ(RegisteredLibrary("TarnwickDB.Broker"), db);
  EXPECT_EQ(RegisteredLibrary("tarnwickdb.CLSDOCPATH"), db);
  EXPECT_EQ(RegisteredLibrary("TarnwickRpt.RptEngine"), rpt);
  // A class is found only under the library it was registered with.
  EXPECT_EQ(RegisteredLibrary("TarnwickDB.RptEngine"), std::nullopt);
  EXPECT_EQ(MachineStore().GetValue("Software\\Classes\\TarnwickDB.ObjVal", "Class"), "ObjVal");
  EXPECT_EQ(MachineStore().GetValue("Software\\Classes\\TarnwickDB.ObjVal", "Library"), db.string());

  UnregisterClasses("TarnwickDB", dbClasses);
  for (const std::string& name : dbClasses) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RegisteredLibrary("TarnwickDB." + name), std::nullopt);
    EXPECT_FALSE(MachineStore().KeyExists("Software\\Classes\\TarnwickDB." + name));
  }
  EXPECT_EQ(RegisteredLibrary("TarnwickRpt.RptEngine"), rpt);
  // Registration writes nothing to the user store.
  EXPECT_FALSE(fs::exists(UserStore().file()));

  // A relative file is recorded as the absolute path it meant when registering.
  const fs::path cwd = fs::current_path();
  fs::current_path(temp.path());
  // The relative path is resolved against the working folder at registration time, which gives
  // canonical(temp)/lib/libTarnwickRpt.so. The working folder is restored before the check so that
  // it does not leak into later tests.
  RegisterClasses("TarnwickRpt", {"RptEngine"}, "bin/../lib/libTarnwickRpt.so");
  fs::current_path(cwd);
  EXPECT_EQ(RegisteredLibrary("TarnwickRpt.RptEngine"), fs::canonical(temp.path()) / "lib" / "libTarnwickRpt.so");
}

// This function exists only so that its address lies in the test program's own code.
void CodeInThisProgram() {}

TEST_F(SettingsTest, ModuleFileFindsTheFileHoldingTheCode) {
  // On Linux, /proc/self/exe links to the running executable.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  EXPECT_EQ(ModuleFile(reinterpret_cast<const void*>(&CodeInThisProgram)), self);
  // RegisterClasses lives in the settings shared library, not in the test executable.
  EXPECT_EQ(ModuleFile(reinterpret_cast<const void*>(&RegisterClasses)).filename(), "libtw_settings.so");

  // getpid comes from the C library, so the answer must be a different, existing, absolute file.
  const fs::path libc = ModuleFile(reinterpret_cast<const void*>(&::getpid));
  EXPECT_TRUE(libc.is_absolute()) << libc;
  EXPECT_TRUE(fs::exists(libc)) << libc;
  EXPECT_NE(libc, self);
}

}  // namespace
}  // namespace tw
