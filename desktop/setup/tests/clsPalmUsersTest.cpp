// Tests of the handheld administration's classes: the Palm Desktop's users (clsPalmUsers),
// registration and the install queue with their messages (clsInstaller), and file versions
// (clsFileVersion), on a program folder and Palm Desktop folder of the test's own.
#include <gtest/gtest.h>

#include <fstream>

#include "common/Error.h"
#include "desktop/setup/clsFileVersion.h"
#include "desktop/setup/clsInstaller.h"
#include "desktop/setup/clsPalmUsers.h"
#include "desktop/setup/tests/HandheldScreenFixture.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/PalmDesktop.h"
#include "platform/settings/Settings.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

class HandheldClassesTest : public ShellCoreEnvironment {
 protected:
  HandheldPC pc{temp.path()};
};

TEST_F(HandheldClassesTest, PalmUsersAreCachedAndLookedUpByPositionOrName) {
  EXPECT_EQ(clsPalmUsers().UserCount(), 0);
  QString name = QStringLiteral("keep"), folder = QStringLiteral("this");
  clsPalmUsers().GetUserData(1, name, folder);
  EXPECT_EQ(name, "keep");

  pc.AddUsers({"Officer Lee", "../X"});
  const clsPalmUsers users;
  pc.AddUsers({"Officer Kim"});  // the cache stays as it was read
  ASSERT_EQ(users.UserCount(), 2);
  struct Case {
    int32_t index;
    QString asked;
    QString name;
    QString folder;
  };
  const QString lee = QString::fromStdString((pc.desktop / "user-1").string());
  const QString x = QString::fromStdString((pc.desktop / "user-2").string());
  const QString kim = QString::fromStdString((pc.desktop / "user-3").string());
  const Case cases[] = {
      {1, "", "Officer Lee", lee},
      {2, "", "../X", x},  // the folder is the list's, never the name's
      {0, "officer KIM", "Officer Kim", kim},  // by name, asked afresh, another letter case
      {0, "Nobody", "Nobody", "unchanged"},
      {3, "", "", "unchanged"},
      {-1, "", "", "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    QString name = c.asked, folder = QStringLiteral("unchanged");
    users.GetUserData(c.index, name, folder);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(folder, c.folder);
  }

  QString text = QString::fromUtf8("Lee\0   ", 7);
  EXPECT_EQ(clsPalmUsers::CleanZ(text), "Lee");
  EXPECT_EQ(text, "Lee");
  QString plain = QStringLiteral("no NUL ");
  EXPECT_EQ(clsPalmUsers::CleanZ(plain), "no NUL ");
  EXPECT_EQ(clsInstaller().UserNames(), (QStringList{"Officer Lee", "../X", "Officer Kim"}));
  EXPECT_EQ(clsInstaller().UserCount(), 3);

  // A user list that cannot be read: the object cannot be made.
  fs::remove(pc.desktop / "users.ini");
  fs::create_directory(pc.desktop / "users.ini");
  EXPECT_THROW(clsPalmUsers(), Error);
}

TEST_F(HandheldClassesTest, PrcQueuesAFileAndReportsEachProblemInABox) {
  pc.WriteUnitFiles();
  const fs::path named = temp / "handheld files";
  HandheldPC::WriteHandheldFile(named, "TARNWICKPT.PRC");
  HandheldPC::WriteHandheldFile(temp / "elsewhere", "Extra.pdb");
  clsInstaller installer;

  // A bare name is found in the program's folder in another letter case, and the user added.
  EXPECT_EQ(installer.PRC("Officer Lee", "BPMCONFIG.PRC"), 0);
  EXPECT_EQ(pc.Queued("Officer Lee"), (std::vector<std::string>{"BPMConfig.Prc"}));
  // A name holding "/" is the path it is.
  EXPECT_EQ(installer.PRC("Officer Lee", QString::fromStdString((temp / "elsewhere" / "Extra.pdb").string())), 0);

  // The same file again: the box, and the installation counts as done.
  {
    ScriptedUser user{{"Application (bpmconfig.prc) is already scheduled to be installed during next HotSync operation.",
                       vbOK}};
    EXPECT_EQ(installer.PRC("Officer Lee", "bpmconfig.prc"), 0);
    EXPECT_EQ(user.shown(0).title, "");
    EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
  }
  // A missing file: the box names the handheld files folder.
  {
    const std::string folder = pc.program.string();
    ScriptedUser user{{"Application not found in " + folder + ": Missing.prc", vbOK}};
    EXPECT_EQ(installer.PRC("Officer Lee", "Missing.prc"), -513);
  }
  // The machine store names another handheld files folder.
  MachineStore().SetValue(kHandheldsKey, kHandheldFilesValue, named.string());
  EXPECT_EQ(clsInstaller::HandheldFilesFolder().toStdString(), named.string());
  EXPECT_EQ(installer.PRC("Officer Kim", "tarnwickpt.prc"), 0);
  {
    ScriptedUser user{{"Application not found in " + named.string() + ": IRMgr.Prc", vbOK}};
    EXPECT_EQ(installer.PRC("Officer Kim", "IRMgr.Prc"), -513);
  }
  EXPECT_EQ(pc.Queued("Officer Kim"), (std::vector<std::string>{"TARNWICKPT.PRC"}));

  EXPECT_EQ(installer.RemovePRC("Officer Kim", "TarnwickPT.prc"), 0);
  EXPECT_EQ(installer.RemovePRC("Officer Kim", "TarnwickPT.prc"), -513);  // no box
  EXPECT_TRUE(pc.Queued("Officer Kim").empty());
}

TEST_F(HandheldClassesTest, ConduitShowsEveryOutcomeInTheMessageForm) {
  MessagesSeen seen;
  clsInstaller installer;
  {
    ScriptedUser user{seen.Answer(), seen.Answer()};
    EXPECT_EQ(installer.Conduit("QTKW", "TARNWICKCNodbc.so", "Tarnwick Conduit", "Tarnwick Conduit by the Tarnwick project"),
              0);
    EXPECT_EQ(installer.Conduit("QTKW", "TARNWICKCNodbc.so", "Tarnwick Conduit", "x"), -1005);
  }
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"Conduit Installed", "Conduit is already installed"}));
  auto registered = palm::RegisteredConduits();
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].conduit, pc.program / "TarnwickCNodbc.so");

  fs::remove(pc.program / "TarnwickCNodbc.so");
  palm::RemoveConduit("QTKW");
  seen.texts.clear();
  {
    ScriptedUser user{seen.Answer()};
    EXPECT_EQ(installer.Conduit("QTKW", "TARNWICKCNodbc.so", "Tarnwick Conduit", "x"), -1204);
  }
  EXPECT_EQ(seen.texts, (std::vector<std::string>{"Conduit not found"}));
}

TEST_F(HandheldClassesTest, FileVersionsComeFromTheBuildsNote) {
  std::ofstream(temp / "plain.so") << "no note here";
  const struct {
    fs::path file;
    const char* version;
  } cases[] = {
      {pc.program / "TarnwickCNodbc.so", "1.2.57.0"},
      {BuiltFolder() / "hotsync", "1.2.57.0"},
      {BuiltFolder() / "TarnwickDT", "1.2.57.0"},
      {BuiltFolder() / "VersionProbe.so", "1.40000.2.65535"},
      {temp / "plain.so", "Not Found"},
      {BuiltFolder() / "libtw_palm.so", "Not Found"},
      {temp / "missing.so", "Not Found"},
  };
  clsFileVersion versions;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.string());
    EXPECT_EQ(versions.GetVersion(QString::fromStdString(c.file.string())).toStdString(), c.version);
  }
}

}  // namespace
}  // namespace tw::test
