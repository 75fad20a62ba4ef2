// Tests of the Palm Desktop calls: the user list, the install queue, conduit registration and
// the version note of the system's binaries.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/FileVersion.h"
#include "platform/palm/PalmDesktop.h"
#include "platform/settings/Settings.h"
#include "platform/settings/tests/SettingsEnvironment.h"

namespace tw::palm {
namespace {

namespace fs = std::filesystem;

// Conduit keys are this prefix followed by a number, so kApplication + "2" names slot 2; the tests
// below fill slots up to 99.
const std::string kApplication = std::string(kPalmDesktopKey) + "\\Application";

// Each test runs on the settings store and temp folder of SettingsEnvironment; the fixture adds a
// Palm Desktop folder on top of them.
class PalmDesktopTest : public tw::test::SettingsEnvironment {
 protected:
  // Every test starts in the installed state, with the folder present and the core key's Path
  // naming it, so a test that wants another state must overwrite or delete that value itself.
  void SetUp() override {
    fs::create_directories(desktop);
    UserStore().SetValue(kPalmDesktopCoreKey, "Path", desktop.string());
  }
  // Reads the running executable's link under /proc, so the built binaries that the version test
  // checks are looked up beside the test program.
  static fs::path BinFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }
  // Creates any missing parent folders first and returns the path, so a call can sit inside an
  // expression, as the case tables below do.
  fs::path Write(const fs::path& file, const std::string& text = "bytes") {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
    return file;
  }
  // Only the file names are compared, so the assertions do not depend on where the queue folder
  // lies.
  std::vector<std::string> QueuedNames(const std::string& user) {
    std::vector<std::string> names;
    for (const fs::path& file : QueuedFiles(user)) names.push_back(file.filename().string());
    return names;
  }

  // A default member initializer runs after the base class is constructed, so temp is already set
  // here.
  fs::path desktop = temp / "Palm Desktop";
};

TEST_F(PalmDesktopTest, TheFolderIsThePathOfTheCoreKey) {
  // The fixture's value is read back unchanged, and a fresh folder has no users yet.
  EXPECT_EQ(PalmDesktopFolder(), desktop);
  EXPECT_EQ(UmGetUserCount(), 0);

  struct Case {
    const char* name;
    std::string path;
    // Tells whether the input is an error; the empty Path is the only case that does not raise,
    // and it stands for Palm Desktop not installed.
    bool raises;
  };
  const Case cases[] = {
      {"empty: not installed", "", false},
      {"a relative path", "Palm", true},
      {"a folder that does not exist", (temp / "gone").string(), true},
      {"a plain file", Write(temp / "file").string(), true},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE adds the case name to any failure message from the loop body.
    SCOPED_TRACE(c.name);
    UserStore().SetValue(kPalmDesktopCoreKey, "Path", c.path);
    // A Path that is set but unusable is an error for both calls. An empty one gives an empty
    // folder and a count of zero, yet adding a user still throws, since there is no folder to put
    // the user in.
    if (c.raises) {
      EXPECT_THROW(PalmDesktopFolder(), Error);
      EXPECT_THROW(UmGetUserCount(), Error);
    } else {
      EXPECT_EQ(PalmDesktopFolder(), fs::path());
      EXPECT_EQ(UmGetUserCount(), 0);
      EXPECT_THROW(UmAddUser("Officer Lee", 0), Error);
    }
  }
  // With the key gone entirely, the count is again 0, the same as with an empty Path.
  UserStore().DeleteKey(kPalmDesktopCoreKey);
  EXPECT_EQ(UmGetUserCount(), 0);
}

TEST_F(PalmDesktopTest, UsersAreListedInOrderWithFoldersNamedByTheList) {
  // An id of 0 asks for a free id, so the first user gets 1.
  const PalmUser lee = UmAddUser("Officer Lee", 0);
  const PalmUser bob = UmAddUser("../X", 17);  // the id a handheld gives
  EXPECT_EQ(lee.id, 1u);
  EXPECT_EQ(bob.id, 17u);
  // Another letter case is the same user; a taken id is replaced by a free one.
  EXPECT_EQ(UmAddUser("OFFICER LEE", 0).id, 1u);
  // Id 17 is taken by the second user, so a free id is given instead; with 1 and 17 in use, the
  // result is 2.
  const PalmUser kim = UmAddUser("Officer Kim", 17);
  EXPECT_EQ(kim.id, 2u);
  // An empty name is refused.
  EXPECT_THROW(UmAddUser("", 0), Error);

  // The duplicate in another letter case added no entry, so three users remain.
  ASSERT_EQ(UmGetUserCount(), 3);
  std::vector<std::string> names;
  for (const PalmUser& user : PalmUsers()) {
    names.push_back(user.name);
    // Whatever the name holds, the folder is one level inside the Palm Desktop folder.
    EXPECT_EQ(user.folder.parent_path(), desktop) << user.name;
    EXPECT_TRUE(fs::is_directory(user.folder)) << user.name;
  }
  // The list keeps the order in which users were added, and the name "../X" is stored as given.
  EXPECT_EQ(names, (std::vector<std::string>{"Officer Lee", "../X", "Officer Kim"}));
  // desktop is temp/"Palm Desktop", so "../X" used as a plain path would have made temp/X; its
  // absence shows the name is not used as a path.
  EXPECT_FALSE(fs::exists(temp / "X"));

  // UmGetUserID takes a position in the list, not an id: position 1 is the second user, whose id
  // is 17.
  uint32_t id = 99;
  EXPECT_EQ(UmGetUserID(1, id), 0);
  EXPECT_EQ(id, 17u);
  // Positions 3 and -1 lie outside the three users. They answer -1 and leave id as it was, still
  // 17 from the last good call.
  EXPECT_EQ(UmGetUserID(3, id), -1);
  EXPECT_EQ(UmGetUserID(-1, id), -1);
  EXPECT_EQ(id, 17u);
  // A name is written into the caller's buffer with its NUL; a long one grows the buffer.
  std::string buffer(50, ' ');
  // UmGetUserName and UmGetUserDirectory take an id, not a position.
  EXPECT_EQ(UmGetUserName(17, buffer), 0);
  EXPECT_EQ(buffer.substr(0, 5), std::string("../X\0", 5));
  // A buffer that is already large enough keeps its size; only the name and its NUL are written at
  // the start.
  EXPECT_EQ(buffer.size(), 50u);
  // Three characters are too few for the folder path, so the buffer is resized to exactly the path
  // plus one NUL.
  std::string small(3, ' ');
  EXPECT_EQ(UmGetUserDirectory(17, small), 0);
  EXPECT_EQ(small, bob.folder.string() + '\0');
  // No user has the id 5.
  EXPECT_EQ(UmGetUserName(5, buffer), -1);
  // Lookup by name ignores letter case, as adding does.
  EXPECT_EQ(UmGetIDFromName("officer kim", id), 0);
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(UmGetIDFromName("Nobody", id), -1);

  // A list that cannot be read is an error, not an empty list.
  fs::remove(desktop / "users.ini");
  // A folder put where the list file should be makes reading fail.
  fs::create_directory(desktop / "users.ini");
  EXPECT_THROW(PalmUsers(), Error);
}

TEST_F(PalmDesktopTest, TheInstallQueueHoldsOneCopyOfEachName) {
  const PalmUser lee = UmAddUser("Officer Lee", 0);
  const fs::path app = Write(temp / "files" / "TarnwickPT.prc", "application");
  const fs::path db = Write(temp / "files" / "Lists.PDB");

  // The user is found whatever the letter case of the name given.
  EXPECT_EQ(PltInstallFile("officer lee", app), kInstallDone);
  EXPECT_EQ(PltInstallFile("Officer Lee", db), kInstallDone);
  // The queue holds a copy with the source's contents, under the source's file name.
  std::ifstream copy(InstallQueueFolder(lee) / "TarnwickPT.prc");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "application");
  // The copy carries only owner read and write, whatever the source's mode; masking with
  // perms::all drops any bits outside the permission set.
  EXPECT_EQ(fs::status(InstallQueueFolder(lee) / "TarnwickPT.prc").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The same name in another letter case is queued already; a missing file is not found.
  EXPECT_EQ(PltInstallFile("Officer Lee", Write(temp / "other" / "TARNWICKPT.PRC")), kInstallAlreadyQueued);
  // A source path that does not exist is answered with a result code, not an exception.
  EXPECT_EQ(PltInstallFile("Officer Lee", temp / "files" / "Missing.prc"), kInstallFileNotFound);
  // An unknown user, by contrast, throws when installing.
  EXPECT_THROW(PltInstallFile("Nobody", app), Error);
  // Names come back in name order, not in the order queued (the application went in first), and
  // the user name again ignores case.
  EXPECT_EQ(QueuedNames("OFFICER LEE"), (std::vector<std::string>{"Lists.PDB", "TarnwickPT.prc"}));

  // Removal matches the queued name without regard to case; once the file is gone, the same name
  // is not found.
  EXPECT_EQ(PltRemoveInstallFile("Officer Lee", "tarnwickpt.prc"), kInstallDone);
  EXPECT_EQ(PltRemoveInstallFile("Officer Lee", "tarnwickpt.prc"), kInstallFileNotFound);
  // A name that climbs out of the queue folder matches nothing, so no file outside the queue is
  // touched.
  EXPECT_EQ(PltRemoveInstallFile("Officer Lee", "../Officer Lee/Install"), kInstallFileNotFound);
  // For removal, an unknown user is simply not found, unlike installing, which throws.
  EXPECT_EQ(PltRemoveInstallFile("Nobody", "Lists.PDB"), kInstallFileNotFound);
  EXPECT_EQ(QueuedNames("Officer Lee"), (std::vector<std::string>{"Lists.PDB"}));
  // An unknown user has an empty queue rather than an error.
  EXPECT_TRUE(QueuedFiles("Nobody").empty());
}

// Fixes every argument except the folder, file, creator and reason pointer, so each call below
// differs only in those; the folder string is passed in two argument positions.
int32_t Install(const fs::path& folder, const std::string& file, const std::string& creator = "QTKW",
                std::string* why = nullptr) {
  return InstallConduit(folder.string(), creator, folder.string(), file, "", "", "", "Tarnwick Conduit", 2,
                        "Tarnwick Conduit by the Tarnwick project", why);
}

TEST_F(PalmDesktopTest, AConduitIsRegisteredOnceInTheFirstFreeKey) {
  const fs::path program = temp / "program";
  // Only this conduit file exists in the program folder.
  Write(program / "TarnwickCNodbc.so");
  UserStore().SetValue(kApplication + "1", "Creator", "1684108385");  // "data", another conduit
  // With slot 1 taken by a conduit with a different creator, the first free slot is 2.
  UserStore().SetValue(kApplication + "1", "Conduit", "/opt/data.so");

  // The file is asked for in another letter case and still found; the path stored below uses the
  // name as it is on disk.
  EXPECT_EQ(Install(program, "TARNWICKCNodbc.so"), kConduitInstalled);
  // The four letters are stored as a DWORD; 0x51544b57 is 1364478807 in decimal, and the typed
  // value carries both its text form and the number.
  EXPECT_EQ(UserStore().GetTypedValue(kApplication + "2", "Creator"),
            (TypedValue{ValueType::Dword, "dword:51544b57", 1364478807}));
  EXPECT_EQ(UserStore().GetValue(kApplication + "2", "Conduit"), (program / "TarnwickCNodbc.so").string());
  EXPECT_EQ(UserStore().GetValue(kApplication + "2", "Information"), "Tarnwick Conduit by the Tarnwick project");
  // Slot 1 and the new slot 2 are both listed, in slot order.
  auto registered = RegisteredConduits();
  ASSERT_EQ(registered.size(), 2u);
  EXPECT_EQ(registered[1].creator, "QTKW");

  // A key holding the creator in any form means it is installed: nothing is written.
  struct Form {
    const char* name;
    std::function<void(SettingsData&)> write;
  };
  // Each form rewrites slot 2's Creator before the install is tried again; the first form writes
  // nothing and keeps what the installer stored.
  const Form forms[] = {
      {"decimal text", [](SettingsData&) {}},
      {"four letters", [](SettingsData& h) { h.SetValue(kApplication + "2", "Creator", "QTKW"); }},
      {"a DWORD", [](SettingsData& h) { h.SetDwordValue(kApplication + "2", "Creator", 1364478807); }},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    UserStore().Edit(f.write);
    // The whole store is captured as text, so the check after the call covers every key, not just
    // slot 2.
    const std::string before = UserStore().Read().ToText();
    EXPECT_EQ(Install(program, "TarnwickCNodbc.so"), kConduitAlreadyInstalled);
    EXPECT_EQ(UserStore().Read().ToText(), before);
  }

  std::string why;
  // The reason is filled in through the last argument and names the missing file.
  EXPECT_EQ(Install(program, "TarnwickCN.so", "QTKW", &why), kConduitNotFound);
  EXPECT_NE(why.find("TarnwickCN.so does not exist"), std::string::npos) << why;
  // A creator of three letters is refused.
  EXPECT_EQ(Install(program, "TarnwickCNodbc.so", "QTK", &why), kConduitBaseError);
  // Slots 3 to 99 get creators, so together with 1 and 2 every slot up to 99 is taken and a new
  // creator has nowhere to go.
  UserStore().Edit([](SettingsData& hive) {
    for (int n = 3; n <= 99; ++n) hive.SetValue(kApplication + std::to_string(n), "Creator", std::to_string(n));
  });
  EXPECT_EQ(Install(program, "TarnwickCNodbc.so", "ABCD", &why), kConduitBaseError);
  EXPECT_NE(why.find("Every conduit key"), std::string::npos) << why;

  // A store that cannot be written is a failure that says why.
  UserStore().DeleteKey(kPalmDesktopKey);
  // The settings file is placed beneath a plain file, so its folder cannot be created and the
  // write fails.
  Set("TARNWICK_USER_SETTINGS", Write(temp / "blocker").string() + "/user.ini");
  // why still holds the earlier reason, so it is cleared before checking that this failure sets
  // one.
  why.clear();
  EXPECT_EQ(Install(program, "TarnwickCNodbc.so", "QTKW", &why), kConduitBaseError);
  EXPECT_FALSE(why.empty());
}

// Every reader of a registration (the HotSync Manager, the handheld screen, the installer)
// takes its creator from one reading: each form a creator is kept in, and nothing else.
TEST_F(PalmDesktopTest, ARegistrationIsReadAlikeInEachFormItsCreatorIsKeptIn) {
  const fs::path program = temp / "program";
  Write(program / "TarnwickCNodbc.so");
  struct Case {
    const char* name;
    std::function<void(SettingsData&)> creator;  // written into Application1
    // The creator as a 32-bit number, or nullopt when the stored value cannot be read as one.
    std::optional<uint32_t> number;
    std::string creatorText;  // as the registration names it
  };
  // Builds a writer that stores value as text in slot 1's Creator; value is captured by copy, so
  // the lambda outlives the call.
  auto text = [](std::string value) {
    return [value](SettingsData& h) { h.SetValue(kApplication + "1", "Creator", value); };
  };
  // Only three cases give the program's number: the DWORD, its decimal text and the same four
  // letters. Lower-case letters are another creator, and three letters, 2^32 or a sentence give no
  // number but keep their text.
  const Case cases[] = {
      {"a DWORD", [](SettingsData& h) { h.SetDwordValue(kApplication + "1", "Creator", 0x51544b57); }, 0x51544b57,
       "QTKW"},
      {"the decimal text", text("1364478807"), 0x51544b57, "QTKW"},
      {"the four characters", text("QTKW"), 0x51544b57, "QTKW"},
      {"four other characters", text("qtkw"), 0x71746b77, "qtkw"},
      {"three characters", text("QTK"), std::nullopt, "QTK"},
      {"a number too large", text("4294967296"), std::nullopt, "4294967296"},
      {"a sentence", text("odd creator"), std::nullopt, "odd creator"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with slots 1 and 2 cleared, so an install made in an earlier case does not
    // count.
    UserStore().Edit([&](SettingsData& hive) {
      hive.DeleteKey(kApplication + "1");
      hive.DeleteKey(kApplication + "2");
      c.creator(hive);
      // A Conduit value is what makes the key a registration, as the end of the test shows.
      hive.SetValue(kApplication + "1", "Conduit", "/opt/a.so");
    });
    const auto registration = ReadRegistration(UserStore().Read(), 1);
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->number, c.number);
    EXPECT_EQ(registration->creator, c.creatorText);
    EXPECT_EQ(registration->conduit, fs::path("/opt/a.so"));
    // A registration is for the program only when its number matches; the text alone does not
    // decide it.
    const bool ours = c.number == 0x51544b57u;
    EXPECT_EQ(registration->isFor("QTKW"), ours);
    EXPECT_EQ(RegistrationsOf("QTKW").size(), ours ? 1u : 0u);
    // The installer agrees: installed already, or written into the next key.
    EXPECT_EQ(Install(program, "TarnwickCNodbc.so"), ours ? kConduitAlreadyInstalled : kConduitInstalled);
    // Either way, exactly one registration for the program exists afterwards.
    EXPECT_EQ(RegistrationsOf("QTKW").size(), 1u);
    // Slot 2 gets a Conduit only when slot 1 was not the program's.
    EXPECT_EQ(UserStore().GetValue(kApplication + "2", "Conduit").has_value(), !ours);
  }

  // A key that holds the creator without a conduit is no registration: it is taken for the
  // program's own, in its place.
  UserStore().Edit([](SettingsData& hive) {
    hive.DeleteKey(kApplication + "1");
    hive.DeleteKey(kApplication + "2");
    hive.SetValue(kApplication + "1", "Creator", "QTKW");
    hive.SetDwordValue(kApplication + "2", "Creator", 0x6D656D6F);  // memo, no conduit either
  });
  // Without a Conduit value, slot 1 reads as no registration at all.
  EXPECT_FALSE(ReadRegistration(UserStore().Read(), 1));
  EXPECT_TRUE(RegistrationsOf("QTKW").empty());
  // The installer writes into slot 1, the key already holding its creator, instead of the first
  // free key, and the Creator becomes a DWORD beside the new Conduit.
  EXPECT_EQ(Install(program, "TarnwickCNodbc.so"), kConduitInstalled);
  EXPECT_EQ(UserStore().GetTypedValue(kApplication + "1", "Creator"),
            (TypedValue{ValueType::Dword, "dword:51544b57", 1364478807}));
  EXPECT_EQ(UserStore().GetValue(kApplication + "1", "Conduit"), (program / "TarnwickCNodbc.so").string());
  // Slot 2's unrelated value is left as it was.
  EXPECT_EQ(UserStore().GetTypedValue(kApplication + "2", "Creator")->number, 0x6D656D6Fu);
  // Once completed, slot 1 is a registration, so a repeat install writes nothing.
  EXPECT_EQ(Install(program, "TarnwickCNodbc.so"), kConduitAlreadyInstalled);
}

TEST_F(PalmDesktopTest, TheVersionNoteIsReadFromTheFile) {
  struct Case {
    const char* name;
    fs::path file;
    std::optional<FileVersionNumbers> version;
  };
  // Both built binaries carry 1.2.57.0. The probe's note has 40000 and 65535, values past the
  // signed 16-bit range, to show that each field comes back as written. Every other file gives
  // nullopt, including one that begins with the ELF magic and then stops, as do a missing path and
  // a folder.
  const Case cases[] = {
      {"the built HotSync Manager", BinFolder() / "hotsync", FileVersionNumbers{1, 2, 57, 0}},
      {"the built conduit", BinFolder() / "TarnwickCNodbc.so", FileVersionNumbers{1, 2, 57, 0}},
      {"a file whose note holds 1, 40000, 2, 65535", BinFolder() / "VersionProbe.so",
       FileVersionNumbers{1, 40000, 2, 65535}},
      {"a binary without the note", BinFolder() / "libtw_palm.so", std::nullopt},
      {"a text file", Write(temp / "readme.txt", "\x7f" "ELF but no more"), std::nullopt},
      {"an empty file", Write(temp / "empty", ""), std::nullopt},
      {"a missing file", temp / "missing", std::nullopt},
      {"a folder", temp.path(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case expects a throw, so a file that cannot be read is answered as having no version.
    EXPECT_EQ(ReadFileVersion(c.file), c.version);
  }
}

}  // namespace
}  // namespace tw::palm
