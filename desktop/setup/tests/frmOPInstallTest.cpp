// Tests of the handheld units screen (mode 17) in the program's main window on each backend:
// the list of units, the status of the PC, registering the conduit, installing units, and a
// unit's way from its first HotSync to its citations in the database.
#include <gtest/gtest.h>

#include <utime.h>

#include <ctime>
#include <algorithm>
#include <fstream>
#include <iostream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "broker/DatabaseLockWait.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "conduit/ConduitConfig.h"
#include "desktop/setup/HandheldScreens.h"
#include "desktop/setup/frmOPInstall.h"
#include "desktop/setup/tests/HandheldScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/Registry.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PalmDesktop.h"
#include "platform/settings/Settings.h"
#include "testsupport/BindMount.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/HandheldGenerator.h"
#include "testsupport/ScreenTest.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

const std::string kApplication = std::string(palm::kPalmDesktopKey) + "\\Application";

// Sets a file's last change to a local date and time.
void Touch(const fs::path& file, int year, int month, int day) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = 10;
  local.tm_isdst = -1;
  const std::time_t moment = std::mktime(&local);
  const utimbuf times{moment, moment};
  ASSERT_EQ(::utime(file.c_str(), &times), 0) << file;
}

class frmOPInstallTest : public ScreenTest {
 protected:
  frmOPInstallTest() { AddHandheldScreens(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    pc = std::make_unique<HandheldPC>(temp.path());
    pc->WriteUnitFiles();
    Touch(pc->program / "TARNWICKPT.PRC", 2004, 8, 20);
    Touch(pc->program / "TarnwickCNodbc.so", 2004, 7, 4);
  }
  void TearDown() override {
    pc.reset();
    ScreenTest::TearDown();
  }

  frmOPInstall* Form() const { return Screen<frmOPInstall>(17); }
  QTreeWidget* List() const { return Form()->findChild<QTreeWidget*>(QStringLiteral("lvHandHelds")); }
  QPushButton* Button(const char* name) const { return Form()->findChild<QPushButton*>(QString::fromLatin1(name)); }
  std::string Status() const {
    return Form()->findChild<QPlainTextEdit*>(QStringLiteral("cConduitStatus"))->toPlainText().toStdString();
  }
  // Each row of the list: its four texts joined by "|".
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = List()->topLevelItem(i);
      rows.push_back(QStringList{item->text(0), item->text(1), item->text(2), item->text(3)}.join(u'|').toStdString());
    }
    return rows;
  }
  void Tick(const std::string& name) {
    const auto found = List()->findItems(QString::fromStdString(name), Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1) << name;
    found.front()->setCheckState(0, Qt::Checked);
  }
  void Enter() {
    if (Modes().CurrentMode() == 1) ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(17));
  }
  int32_t AddRow(const std::string& name, int16_t deleted = 0, const Variant& lastSync = Variant::Null()) {
    auto rs = ado::Recordset::Create();
    rs->Open("select * from handheld where 1 = 0", db(), ado::adOpenStatic, ado::adLockOptimistic);
    rs->AddNew();
    rs->Fields("HandheldID").setValue(Variant(name));
    rs->Fields("DeletedRecord").setValue(Variant(deleted));
    rs->Fields("LastSyncDate").setValue(lastSync);
    rs->Update();
    return rs->Fields("UniqueID").Value().toLong();
  }
  int32_t Count(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Fields(0).Value().toLong();
  }
  static std::string Setting(const char* section, const std::string& name, const char* missing = "(none)") {
    return GetSetting("TarnwickDT", section, name, missing);
  }
  std::string StatusHead() const {
    return "Palm Desktop software in " + pc->desktop.string() + "\nHotSync Version 1.2.57.0\n" +
           "Current Tarnwick Conduit Version 1.2.57.0\n";
  }

  std::unique_ptr<HandheldPC> pc;
  MessagesSeen seen;
};

TEST_P(frmOPInstallTest, WithoutAPalmDesktopTheStatusSaysSoAndNothingIsListed) {
  UserStore().DeleteValue(palm::kPalmDesktopCoreKey, "Path");
  ASSERT_NO_FATAL_FAILURE(Enter());
  EXPECT_EQ(Status(), "Palm Desktop NOT INSTALLLED!!!!");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_EQ(List()->columnCount(), 4);
  EXPECT_EQ(List()->headerItem()->text(0), "HandHeld ID");
  EXPECT_EQ(List()->headerItem()->text(3), "Last HotSync");

  // A Palm Desktop folder that cannot be read: its description once on entering, again from
  // each button, and nothing changes.
  fs::remove_all(pc->desktop);
  UserStore().SetValue(palm::kPalmDesktopCoreKey, "Path", pc->desktop.string());
  const std::string why = "The Palm Desktop folder " + pc->desktop.string() + " does not exist";
  ScriptedUser user{{why, vbOK}, {why, vbOK}, {why, vbOK}};
  ASSERT_TRUE(ChangeMode(17));
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  QTest::mouseClick(Button("btnInstallConduit"), Qt::LeftButton);
  QTest::mouseClick(Button("btnInstallUnit"), Qt::LeftButton);
  EXPECT_EQ(user.size(), 3u);
  EXPECT_TRUE(palm::RegisteredConduits().empty());
  EXPECT_EQ(Count("select count(*) from handheld"), 0);
}

TEST_P(frmOPInstallTest, EachUnitShowsItsLastInstallVersionAndHotSync) {
  pc->AddUsers({"Officer Lee", "Officer Kim", "Officer Bob", "Officer Ann", "O'NEIL"});
  AddRow("Officer Lee", 0, Variant::Date(DateSerial(2004, 9, 1) + TimeSerial(14, 5, 6)));
  AddRow("Officer Kim");                                                     // never synchronised
  AddRow("Officer Ann", 1, Variant::Date(DateSerial(2004, 1, 2)));           // marked deleted
  AddRow("O'NEIL", 0, Variant::Date(DateSerial(2004, 12, 24) + TimeSerial(8, 0, 0)));
  SaveSetting("TarnwickDT", "UNITINSTALL", "Officer Lee", "08/30/04");
  SaveSetting("TarnwickDT", "UNITVERSION", "Officer Lee", "040820");
  SaveSetting("TarnwickDT", "UNITHOTSYNC", "Officer Bob", "by hand");
  ASSERT_NO_FATAL_FAILURE(Enter());
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "Officer Lee|08/30/04|040820| 9/1/2004 14:05:06",
                        "Officer Kim|Unknown|Unknown| ",
                        "Officer Bob|Unknown|Unknown|by hand",
                        "Officer Ann|Unknown|Unknown|Unknown",
                        "O'NEIL|Unknown|Unknown|12/24/2004 08:00:00",
                    }));
  for (int i = 0; i < List()->topLevelItemCount(); ++i) EXPECT_EQ(List()->topLevelItem(i)->checkState(0), Qt::Unchecked);
  EXPECT_TRUE(List()->allColumnsShowFocus());
  EXPECT_EQ(List()->topLevelItem(0)->textAlignment(1) & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(Status(), StatusHead() + "Conduit is not yet installed\nCurrent Tarnwick Unit Date 040704");
}

TEST_P(frmOPInstallTest, TheStatusComparesTheRegisteredConduitWithTheProgramsOwn) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  {
    ScriptedUser user{seen.Answer()};
    QTest::mouseClick(Button("btnInstallConduit"), Qt::LeftButton);
  }
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"Conduit Installed"}));
  EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kApplication + "1", "Creator"), "1364478807");  // a number, as the Palm Desktop keeps it
  EXPECT_EQ(UserStore().GetValue(kApplication + "1", "Conduit"), (pc->program / "TarnwickCNodbc.so").string());
  EXPECT_EQ(Status(), StatusHead() + "Current Tarnwick Unit Date 040704");

  struct Case {
    const char* name;
    std::string registered;
    std::string lines;  // between the head and the unit date
  };
  const fs::path copy = temp / "other" / "TarnwickCNodbc.so";
  fs::create_directories(copy.parent_path());
  std::ofstream(copy) << "not the program's";
  fs::create_directory_symlink(pc->program, temp / "linked");
  fs::create_directory(temp / "mounted");
  const BindMount mounted(pc->program, temp / "mounted");
  std::vector<Case> cases = {
      {"the file name in another letter case", (pc->program / "TARNWICKCNODBC.SO").string(), ""},
      {"the program's folder through a link", (temp / "linked" / "TarnwickCNodbc.so").string(), ""},
      {"a copy in another folder", copy.string(),
       "WARNING: registered conduit is not the one in this application's directory\nRegistered conduit is " +
           copy.string() + "         Version: Not Found\n"},
      {"the folder in another letter case", (temp / "PROGRAM" / "TarnwickCNodbc.so").string(),
       "WARNING: registered conduit is not the one in this application's directory\nRegistered conduit is " +
           (temp / "PROGRAM" / "TarnwickCNodbc.so").string() + "         Version: Not Found\n"},
  };
  if (mounted.refused.empty())
    cases.push_back({"the program's folder through a bind mount", (temp / "mounted" / "TarnwickCNodbc.so").string(), ""});
  else
    std::cout << "[ SKIPPED  ] the bind mount's case: " << mounted.refused << "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserStore().SetValue(kApplication + "1", "Conduit", c.registered);
    ASSERT_TRUE(ChangeMode(17));
    EXPECT_EQ(Status(), StatusHead() + c.lines + "Current Tarnwick Unit Date 040704");
  }

  // A name without a folder is the file beside the hotsync the Palm Desktop links to, as the
  // HotSync Manager takes it: the program's own when hotsync stands beside the program.
  const fs::path hotsync = pc->desktop / "hotsync";
  const fs::path builtHotSync = fs::read_symlink(hotsync);
  const std::string elsewhere = "WARNING: registered conduit is not the one in this application's directory\n"
                                "Registered conduit is " + (builtHotSync.parent_path() / "TarnwickCNodbc.so").string() +
                                "         Version: 1.2.57.0\n";
  for (const bool beside : {false, true}) {
    SCOPED_TRACE(beside ? "hotsync beside the program" : "hotsync in its build folder");
    if (beside) {
      // A copy, not a link: hotsync looks beside its own file, links resolved.
      fs::copy_file(builtHotSync, pc->program / "hotsync");
      fs::remove(hotsync);
      fs::create_symlink(pc->program / "hotsync", hotsync);
    }
    for (const char* bare : {"TarnwickCNodbc.so", "tarnwickcnodbc.so"}) {
      SCOPED_TRACE(bare);
      UserStore().SetValue(kApplication + "1", "Conduit", bare);
      ASSERT_TRUE(ChangeMode(17));
      EXPECT_EQ(Status(), StatusHead() + (beside ? std::string() : elsewhere) + "Current Tarnwick Unit Date 040704");
    }
  }
  UserStore().SetValue(kApplication + "1", "Conduit", (temp / "PROGRAM" / "TarnwickCNodbc.so").string());

  // The program's conduit is missing: the warning, then the status built on.
  fs::remove(pc->program / "TarnwickCNodbc.so");
  seen.texts.clear();
  {
    ScriptedUser user{seen.Answer()};
    ASSERT_TRUE(ChangeMode(17));
  }
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"Warning: TarnwickCNodbc.so\n(Tarnwick Conduit)\n is missing from " +
                                                  pc->program.string()}));
  EXPECT_EQ(Status(), "Palm Desktop software in " + pc->desktop.string() +
                          "\nHotSync Version 1.2.57.0\nCurrent Tarnwick Conduit Version Not Found\n"
                          "WARNING: registered conduit is not the one in this application's directory\n"
                          "Registered conduit is " + (temp / "PROGRAM" / "TarnwickCNodbc.so").string() +
                          "         Version: Not Found\nCurrent Tarnwick Unit Date 991230");

  // Install Conduit clears what the status warns of: the other conduit's registration gives
  // way to the program's own. Registering that again is refused: the creator holds its key.
  pc->WriteHandheldFile(pc->program, "TarnwickCNodbc.so");
  Touch(pc->program / "TarnwickCNodbc.so", 2004, 7, 4);
  for (const char* answer : {"Conduit Installed", "Conduit is already installed"}) {
    SCOPED_TRACE(answer);
    seen.texts.clear();
    {
      ScriptedUser user{seen.Answer()};
      QTest::mouseClick(Button("btnInstallConduit"), Qt::LeftButton);
    }
    EXPECT_EQ(seen.texts, (std::vector<std::string>{answer}));
    EXPECT_EQ(palm::RegisteredConduits().size(), 1u);
    EXPECT_EQ(UserStore().GetValue(kApplication + "1", "Conduit"), (pc->program / "TarnwickCNodbc.so").string());
    EXPECT_EQ(Status().find("WARNING"), std::string::npos) << Status();
  }
}

// The screen, Install Conduit and the HotSync Manager read a registration alike: each form a
// creator is kept in is the program's conduit to all three, a registration that is not the
// program's is not taken for it, and whatever the status warns of, Install Conduit clears.
TEST_P(frmOPInstallTest, TheStatusInstallConduitAndHotSyncReadARegistrationAlike) {
  const fs::path own = pc->program / "TarnwickCNodbc.so";
  const fs::path other = temp / "other" / "TarnwickCNodbc.so";
  fs::create_directories(other.parent_path());
  fs::copy_file(own, other);
  palm::HandheldFolder handheld{temp / "handheld"};
  handheld.setUser("Officer Lee", 4711);
  // How often a HotSync loads the program's own conduit.
  auto ownLoads = [&] {
    hotsync::HotSyncOptions options;
    options.handheld = handheld.folder();
    options.echoProgress = false;
    const hotsync::HotSyncReport report = hotsync::RunHotSync(options);
    return std::count_if(report.conduits.begin(), report.conduits.end(),
                         [&](const hotsync::ConduitRun& run) { return run.loaded && run.conduit == own; });
  };
  auto text = [](int slot, const std::string& name, const std::string& value) {
    return [=](SettingsData& hive) { hive.SetValue(kApplication + std::to_string(slot), name, value); };
  };
  auto dword = [](int slot, uint32_t number) {
    return [=](SettingsData& hive) { hive.SetDwordValue(kApplication + std::to_string(slot), "Creator", number); };
  };
  const std::string otherWarning =
      "WARNING: registered conduit is not the one in this application's directory\nRegistered conduit is " +
      other.string() + "         Version: 1.2.57.0\n";
  using Write = std::function<void(SettingsData&)>;
  struct Case {
    const char* name;
    std::vector<Write> registration;
    std::string lines;   // the status between its head and the unit date
    const char* answer;  // of Install Conduit
    long loads;          // of the program's conduit by a HotSync, before the command
  };
  const Case cases[] = {
      {"a DWORD, as Install Conduit writes it", {dword(1, 0x51544b57), text(1, "Conduit", own.string())}, "",
       "Conduit is already installed", 1},
      {"the decimal text", {text(1, "Creator", "1364478807"), text(1, "Conduit", own.string())}, "",
       "Conduit is already installed", 1},
      {"the four characters", {text(1, "Creator", "QTKW"), text(1, "Conduit", own.string())}, "",
       "Conduit is already installed", 1},
      {"nothing registered", {}, "Conduit is not yet installed\n", "Conduit Installed", 0},
      {"another creator's conduit", {dword(1, 0x6D656D6F), text(1, "Conduit", other.string())},
       "Conduit is not yet installed\n", "Conduit Installed", 0},
      {"the creator in lower case", {text(1, "Creator", "qtkw"), text(1, "Conduit", other.string())},
       "Conduit is not yet installed\n", "Conduit Installed", 0},
      {"a creator in none of the forms", {text(1, "Creator", "QTK"), text(1, "Conduit", own.string())},
       "Conduit is not yet installed\n", "Conduit Installed", 0},
      {"the program's creator without a conduit", {text(1, "Creator", "QTKW")}, "Conduit is not yet installed\n",
       "Conduit Installed", 0},
      {"the program's creator for another conduit",
       {text(1, "Creator", "1364478807"), text(1, "Conduit", other.string())}, otherWarning, "Conduit Installed", 0},
      {"the program's conduit and another for the same creator",
       {dword(1, 0x51544b57), text(1, "Conduit", own.string()), text(2, "Creator", "QTKW"),
        text(2, "Conduit", other.string())},
       otherWarning, "Conduit Installed", 1},
  };
  ASSERT_NO_FATAL_FAILURE(Enter());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserStore().Edit([&](SettingsData& hive) {
      for (int slot = 1; slot <= 3; ++slot) hive.DeleteKey(kApplication + std::to_string(slot));
      for (const Write& write : c.registration) write(hive);
    });
    ASSERT_TRUE(ChangeMode(17));
    EXPECT_EQ(Status(), StatusHead() + c.lines + "Current Tarnwick Unit Date 040704");
    EXPECT_EQ(ownLoads(), c.loads);

    // The command answers as the status told, and the status is clear after it; the next
    // HotSync runs the program's conduit once, and pressing again changes nothing.
    for (const char* answer : {c.answer, "Conduit is already installed"}) {
      seen.texts.clear();
      {
        ScriptedUser user{seen.Answer()};
        QTest::mouseClick(Button("btnInstallConduit"), Qt::LeftButton);
      }
      EXPECT_EQ(seen.texts, (std::vector<std::string>{answer}));
      EXPECT_EQ(Status(), StatusHead() + "Current Tarnwick Unit Date 040704");
    }
    const auto registered = palm::RegisteredConduits();
    EXPECT_EQ(std::count_if(registered.begin(), registered.end(), [](const auto& r) { return r.creator == "QTKW"; }),
              1);
    EXPECT_EQ(ownLoads(), 1);
  }

  // The status's one warning that is no registration's: no Palm Desktop, which is put right
  // where the README says, by `hotsync --palm-desktop`.
  UserStore().DeleteValue(palm::kPalmDesktopCoreKey, "Path");
  ASSERT_TRUE(ChangeMode(17));
  EXPECT_EQ(Status(), "Palm Desktop NOT INSTALLLED!!!!");
  hotsync::SetUpPalmDesktop(pc->desktop);
  ASSERT_TRUE(ChangeMode(17));
  EXPECT_EQ(Status(), StatusHead() + "Current Tarnwick Unit Date 040704");
}

TEST_P(frmOPInstallTest, InstallUnitsWritesTheRowsQueuesTheFilesAndKeepsTheSettings) {
  const std::string longName(21, 'L');
  const std::string odd = "A=B\\C";
  pc->AddUsers({"Officer Lee", "Officer Kim", "O'NEIL", longName, odd, "Officer Bob"});
  const int32_t lee = AddRow("Officer Lee");
  AddRow("Officer Kim", 1);  // marked deleted: gets a new live row
  SetNow(2004, 9, 3, 17, 30);
  ASSERT_NO_FATAL_FAILURE(Enter());

  // Nothing ticked.
  {
    ScriptedUser user{seen.Answer()};
    QTest::mouseClick(Button("btnInstallUnit"), Qt::LeftButton);
  }
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"No units were selected"}));
  EXPECT_EQ(Count("select count(*) from handheld"), 2);

  for (const std::string& name : {"Officer Lee", "Officer Kim", "O'NEIL", longName.c_str(), odd.c_str()}) Tick(name);
  seen.texts.clear();
  {
    ScriptedUser user{{"Unit " + longName + " was not installed: its HotSync user name is longer than 20 characters.",
                       vbOK},
                      seen.Answer()};
    QTest::mouseClick(Button("btnInstallUnit"), Qt::LeftButton);
  }
  EXPECT_EQ(seen.texts, (std::vector<std::string>{
                            "Application will be installed during the next \n HotSync session for those selected units."}));

  std::vector<std::string> sixteen;
  for (const QString& file : frmOPInstall::UnitFiles()) sixteen.push_back(file.toStdString());
  std::sort(sixteen.begin(), sixteen.end());
  for (const std::string& name : {std::string("Officer Lee"), std::string("Officer Kim"), std::string("O'NEIL"), odd}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(pc->Queued(name), sixteen);
    EXPECT_EQ(Setting("UNITINSTALL", name), "09/03/04");
    EXPECT_EQ(Setting("UNITVERSION", name), "040820");
    EXPECT_EQ(Count("select count(*) from handheld where DeletedRecord = 0 and HandheldID = '" +
                    (name == "O'NEIL" ? std::string("O''NEIL") : name) + "'"),
              1);
  }
  EXPECT_EQ(Count("select UniqueID from handheld where DeletedRecord = 0 and HandheldID = 'Officer Lee'"), lee);
  EXPECT_EQ(Count("select count(*) from handheld where HandheldID = 'Officer Kim'"), 2);
  // The long name and the unticked unit: no row, no files, no settings.
  for (const std::string& name : {longName, std::string("Officer Bob")}) {
    EXPECT_TRUE(pc->Queued(name).empty()) << name;
    EXPECT_EQ(Setting("UNITINSTALL", name), "(none)") << name;
  }
  EXPECT_EQ(Count("select count(*) from handheld"), 5);
  // The list was filled afresh, ticks gone, settings shown.
  EXPECT_EQ(Rows().at(0), "Officer Lee|09/03/04|040820| ");
  EXPECT_EQ(Rows().at(4), odd + "|09/03/04|040820|Unknown");
  EXPECT_EQ(List()->topLevelItem(0)->checkState(0), Qt::Unchecked);

  // Without the handheld application: UNITVERSION empty, its box, the rest goes on.
  fs::remove(pc->program / "TARNWICKPT.PRC");
  SetNow(2004, 9, 6);
  ASSERT_NO_FATAL_FAILURE(Tick("Officer Bob"));
  seen.texts.clear();
  {
    ScriptedUser user{{"Application not found in " + pc->program.string() + ": TARNWICKPT.PRC", vbOK},
                      seen.Answer()};
    QTest::mouseClick(Button("btnInstallUnit"), Qt::LeftButton);
  }
  EXPECT_EQ(pc->Queued("Officer Bob").size(), 15u);
  EXPECT_EQ(Setting("UNITVERSION", "Officer Bob"), "");
  EXPECT_EQ(Setting("UNITINSTALL", "Officer Bob"), "09/06/04");
  EXPECT_EQ(Count("select count(*) from handheld where DeletedRecord = 0 and HandheldID = 'Officer Bob'"), 1);
}

// Each unit's row is committed on its own before its files are queued, so a later unit that
// waits for another program in vain follows stored work. While the box of a name too long shows,
// another program takes the handhelds' table (on a server, locked whole; on SQLite, the
// database's write lock); the next unit's row waits until its wait runs out. Its one box says
// which units are installed and which are not, never that nothing was saved, the pass ends
// there, and no word says the application will go to the selected units.
TEST_P(frmOPInstallTest, ALaterUnitsWaitSaysWhichUnitsAreInstalled) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  const std::string longName(21, 'L');
  pc->AddUsers({"Officer Lee", "Officer Ray", longName, "Officer Kim", "Officer Bob"});
  AddRow("Officer Lee");
  SetNow(2004, 9, 3, 17, 30);
  ASSERT_NO_FATAL_FAILURE(Enter());
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  const int32_t bound = SetDatabaseLockWait(1);
  const int32_t timeout = std::exchange(shared->LockTimeout, 1);
  const std::string waited = "Another program kept the database busy for longer than 1 second; unit ";
  const struct {
    const char* name;
    std::string installed;
    std::vector<std::string> ticked;
    std::string words;
  } cases[] = {
      {"units ticked after the one that waits", "Officer Lee", {"Officer Lee", longName, "Officer Kim", "Officer Bob"},
       waited + "Officer Lee is installed for the next HotSync, but unit Officer Kim and the units ticked after it "
                "were not installed."},
      {"the last unit ticked waits", "Officer Ray", {"Officer Ray", longName, "Officer Kim"},
       waited + "Officer Ray is installed for the next HotSync, but unit Officer Kim was not installed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ChangeMode(17));
    for (const std::string& name : c.ticked) ASSERT_NO_FATAL_FAILURE(Tick(name));
    auto other = database.open();
    std::vector<std::string> said;
    int messages = 0;
    ScriptedUser user;
    ScriptedUser::Unscripted clerk;
    clerk.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt.text);
      if (prompt.text.find("longer than 20 characters") != std::string::npos) {
        other->BeginTrans();
        other->Execute(sqlite ? "UPDATE handheld SET DeletedRecord = DeletedRecord"
                              : "LOCK TABLE handheld IN EXCLUSIVE MODE");
      }
      return vbOK;
    };
    clerk.dialog = [&](QDialog&) {
      ++messages;
      return int(QDialog::Accepted);
    };
    user.AnswerUnscripted(clerk);
    QTest::mouseClick(Button("btnInstallUnit"), Qt::LeftButton);
    user.FailUnscripted();
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    ASSERT_EQ(said.size(), 2u) << (said.empty() ? std::string() : said.front());
    EXPECT_EQ(said[1], c.words);
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(Setting("UNITINSTALL", c.installed), "09/03/04");
    EXPECT_FALSE(pc->Queued(c.installed).empty());
    EXPECT_EQ(Count("select count(*) from handheld where DeletedRecord = 0 and HandheldID = '" + c.installed + "'"), 1);
    for (const char* name : {"Officer Kim", "Officer Bob"}) {
      EXPECT_TRUE(pc->Queued(name).empty()) << name;
      EXPECT_EQ(Setting("UNITINSTALL", name), "(none)") << name;
      EXPECT_EQ(Count(std::string("select count(*) from handheld where HandheldID = '") + name + "'"), 0) << name;
    }
  }
  shared->LockTimeout = timeout;
  SetDatabaseLockWait(bound);
}

TEST_P(frmOPInstallTest, UnitsAreTickedAndInstalledFromTheKeyboard) {
  pc->AddUsers({"Officer Lee", "Officer Kim"});
  ASSERT_NO_FATAL_FAILURE(Enter());
  List()->setFocus();
  List()->setCurrentItem(List()->topLevelItem(1));
  QTest::keyClick(List(), Qt::Key_Space);
  EXPECT_EQ(List()->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(List()->topLevelItem(0)->checkState(0), Qt::Unchecked);
  // Enter in the list does nothing; Tab goes on to the buttons.
  QTest::keyClick(List(), Qt::Key_Return);
  EXPECT_EQ(List()->topLevelItem(1)->checkState(0), Qt::Checked);
  QTest::keyClick(List(), Qt::Key_Tab);
  EXPECT_TRUE(Button("btnInstallConduit")->hasFocus());
  QTest::keyClick(Button("btnInstallConduit"), Qt::Key_Tab);
  ASSERT_TRUE(Button("btnInstallUnit")->hasFocus());
  {
    ScriptedUser user{seen.Answer()};
    QTest::keyClick(Button("btnInstallUnit"), Qt::Key_Space);
  }
  EXPECT_EQ(pc->Queued("Officer Kim").size(), 16u);
  EXPECT_TRUE(pc->Queued("Officer Lee").empty());
}

// A run of Enters from where the screen opens installs nothing: the screen opens on the list,
// whose Enter does nothing, and the buttons are reached only by Tab.
TEST_P(frmOPInstallTest, EntersFromTheOpeningFocusInstallNothing) {
  pc->AddUsers({"Officer Lee"});
  ASSERT_NO_FATAL_FAILURE(Enter());
  EXPECT_EQ(tw::test::FocusName(), "lvHandHelds");
  ScriptedUser user;
  for (int press = 0; press < 4; ++press) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(tw::test::FocusName(), "lvHandHelds");
  EXPECT_TRUE(user.prompts().empty());
  EXPECT_TRUE(tw::palm::RegisteredConduits().empty());
  EXPECT_EQ(Setting("UNITINSTALL", "Officer Lee"), "(none)");
  EXPECT_TRUE(pc->Queued("Officer Lee").empty());
}

TEST_P(frmOPInstallTest, ANewHandheldIsInstalledFromTheScreenAndItsNextHotSyncBringsItsCitations) {
  PointTheConduitAt(database);
  db()->Execute("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
                "DeletedRecord) values (9001, 1, 50, 0, 0, 0, 0, 0), (9002, 51, 100, 0, 0, 0, 0, 0)");
  std::vector<HandheldCitation> citations;
  for (int i = 0; i < 3; ++i) citations.push_back(SampleCitation(i));
  const fs::path handheld = temp / "handheld";
  WriteHandheld(handheld, "Officer Lee", 4711, citations, {}, {});
  hotsync::HotSyncOptions options;
  options.handheld = handheld;
  options.echoProgress = false;

  // The first HotSync: the Palm Desktop learns the handheld's user; no conduit yet.
  hotsync::HotSyncReport first = hotsync::RunHotSync(options);
  auto user = palm::FindPalmUser("Officer Lee");
  ASSERT_TRUE(user);
  EXPECT_EQ(user->id, 4711u);
  EXPECT_TRUE(first.conduits.empty());

  // Not installed yet, the conduit refuses the handheld.
  options.conduits = {BuiltFolder() / "TarnwickCNodbc.so"};
  EXPECT_EQ(hotsync::RunHotSync(options).exitStatus(), hotsync::kExitNotConfigured);
  options.conduits.clear();

  // Mode 17: register the conduit, tick the unit and install it.
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_EQ(Rows(), (std::vector<std::string>{"Officer Lee|Unknown|Unknown|Unknown"}));
  {
    ScriptedUser asked{seen.Answer(), seen.Answer()};
    QTest::mouseClick(Button("btnInstallConduit"), Qt::LeftButton);
    Tick("Officer Lee");
    QTest::mouseClick(Button("btnInstallUnit"), Qt::LeftButton);
  }
  ASSERT_EQ(seen.texts.size(), 2u);
  EXPECT_EQ(seen.texts[0], "Conduit Installed");
  EXPECT_EQ(pc->Queued("Officer Lee").size(), 16u);

  // The next HotSync loads the registered conduit, installs the files and imports the citations.
  const hotsync::HotSyncReport report = hotsync::RunHotSync(options);
  ASSERT_EQ(report.conduits.size(), 1u);
  EXPECT_EQ(report.conduits[0].conduit, pc->program / "TarnwickCNodbc.so");
  EXPECT_EQ(report.exitStatus(), hotsync::kExitDone) << report.resultLine();
  EXPECT_EQ(report.installed.size(), 16u);
  EXPECT_TRUE(pc->Queued("Officer Lee").empty());
  EXPECT_TRUE(fs::exists(handheld / "TARNWICKPT.prc"));
  EXPECT_TRUE(fs::exists(handheld / "BPMSeiko.prc"));
  EXPECT_EQ(Count("select count(*) from citation"), 3);

  // Its row now carries the HotSync, which the screen shows.
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(17));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Officer Lee|09/03/04|040820| 9/3/2004 17:30:00"}));
}

TARNWICK_SCREEN_BACKENDS(frmOPInstallTest);

}  // namespace
}  // namespace tw::test
