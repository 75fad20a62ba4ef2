// Tests of the simulated handheld folder: database lookup, user information, preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/Error.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/TempDir.h"

using tw::palm::AppPreference;
using tw::palm::HandheldFolder;
using tw::palm::PdbFile;
using tw::palm::fourCC;

// Names match whatever the case of the name asked for and whatever the case of the file name,
// including an upper-case .PDB extension.
TEST(HandheldFolder, FindsDatabasesWithoutRegardToCase) {
  tw::test::TempDir dir;
  HandheldFolder hh(dir.path());
  PdbFile::create("Citation-Tarnwick", fourCC("DATA"), fourCC("QTKW"), 0).save(dir / "Citation-Tarnwick.pdb");
  PdbFile::create("Book-Tarnwick", fourCC("DATA"), fourCC("QTKW"), 0).save(dir / "BOOK-TARNWICK.PDB");
  // Its stem matches a name asked for below, but a file without the database extension is never
  // found.
  std::ofstream(dir / "Officer-Tarnwick.txt") << "not a database";

  struct Case {
    const char* asked;
    const char* file;  // nullptr: not found
  };
  const Case cases[] = {
      {"Citation-Tarnwick", "Citation-Tarnwick.pdb"},
      {"citation-tarnwick", "Citation-Tarnwick.pdb"},
      {"CITATION-TARNWICK", "Citation-Tarnwick.pdb"},
      {"Book-Tarnwick", "BOOK-TARNWICK.PDB"},
      {"Officer-Tarnwick", nullptr},
      {"Citation", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    auto found = hh.findDatabase(c.asked);
    if (c.file) {
      ASSERT_TRUE(found.has_value());
      EXPECT_EQ(found->filename().string(), c.file);
    } else {
      EXPECT_FALSE(found.has_value());
    }
  }
  // A new database whose name differs only in case reuses the existing file.
  EXPECT_EQ(hh.pathForNewDatabase("book-tarnwick").filename().string(), "BOOK-TARNWICK.PDB");
  // A name with no file yet gets a .pdb file directly in the folder.
  EXPECT_EQ(hh.pathForNewDatabase("Plate-Tarnwick"), dir / "Plate-Tarnwick.pdb");
  // A name that would lead out of the folder throws instead of giving a path.
  EXPECT_THROW(hh.pathForNewDatabase("../escape"), tw::Error);
  // Only database files are listed, by the stem of their file names, so the .txt file is left out.
  EXPECT_EQ(hh.databaseNames(), (std::vector<std::string>{"BOOK-TARNWICK", "Citation-Tarnwick"}));
}

TEST(HandheldFolder, UserInformationRoundTripsAndIsEmptyWhenMissing) {
  tw::test::TempDir dir;
  // The folder does not exist yet; reading the user from it gives an empty name and id 0 rather
  // than an error.
  HandheldFolder hh(dir / "handheld");
  EXPECT_EQ(hh.userName(), "");
  EXPECT_EQ(hh.userId(), 0u);
  hh.setUser("Officer Lee", 4021);
  // A second object on the same folder reads what the first wrote, so the user is kept on disk.
  HandheldFolder again(dir / "handheld");
  EXPECT_EQ(again.userName(), "Officer Lee");
  EXPECT_EQ(again.userId(), 4021u);
}

TEST(HandheldFolder, AUserNameLongerThanAHandheldKeepsIsRefusedNotCut) {
  tw::test::TempDir dir;
  HandheldFolder hh(dir.path());
  const std::string longest(tw::palm::kMaxUserNameBytes, 'n');
  hh.setUser(longest, 1);
  EXPECT_EQ(hh.userName(), longest);

  // Cut to 63 bytes, this name would be the one above.
  const std::string longer = longest + "-2";
  try {
    hh.setUser(longer, 2);
    FAIL() << "a long name was kept";
  } catch (const tw::Error& e) {
    EXPECT_EQ(e.description(),
              "The HotSync user name \"" + longer + "\" is 65 bytes long; a handheld keeps at most 63");
  }
  EXPECT_EQ(hh.userName(), longest) << "the refused name wrote nothing";
  // A file written by hand with the long name is refused on reading too, rather than cut.
  std::ofstream(dir / "user.ini") << "[User]\nName=" << longer << "\nUserID=2\n";
  EXPECT_THROW(hh.userName(), tw::Error);
}

TEST(HandheldFolder, UserNamesThatCannotNameAFolderSaySo) {
  using tw::palm::UserFolderProblem;
  struct Case {
    std::string name;
    const char* problem;
  };
  // An empty problem text means the name can name a folder; UTF-8 bytes above 127 are accepted, a
  // backslash counts as a separator, and DEL counts as a control character.
  const Case cases[] = {
      {"Officer Lee", ""},
      {"O'Brien, J. (unit 7)", ""},
      {"...", ""},
      {"Agent\xC3\xA9", ""},
      {"", "it is empty"},
      {".", "it is \".\" or \"..\""},
      {"..", "it is \".\" or \"..\""},
      {"../x", "it holds a path separator"},
      {"a/b", "it holds a path separator"},
      {"..\\Install", "it holds a path separator"},
      {"/etc", "it holds a path separator"},
      {std::string("tab\there"), "it holds a control character"},
      {std::string("esc\x1b[2J"), "it holds a control character"},
      {std::string("del\x7f"), "it holds a control character"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UserFolderProblem(c.name), c.problem);
  }
  // Control characters come out as \x and two upper-case hex digits: ESC as \x1B, tab as \x09.
  EXPECT_EQ(tw::palm::QuotedUserName("a\x1b[2J\tb"), "\"a\\x1B[2J\\x09b\"");
}

TEST(HandheldFolder, TheFolderAndEveryFileInItAreTheOwnersAlone) {
  namespace fs = std::filesystem;
  tw::test::TempDir dir;
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::perms ownerFile = fs::perms::owner_read | fs::perms::owner_write;

  // A folder made here, and one that was there already, open to everyone.
  fs::create_directories(dir / "existing");
  fs::permissions(dir / "existing", fs::perms::all);
  // Both a folder that did not exist and one that was open to everyone end with owner-only access,
  // and every file written into them is readable and writable by the owner alone.
  for (const fs::path& folder : {dir / "made" / "handheld", dir / "existing"}) {
    SCOPED_TRACE(folder.string());
    HandheldFolder hh(folder);
    EXPECT_EQ(mode(folder), fs::perms::owner_all);
    hh.setUser("Officer Lee", 1);
    hh.writePreference(fourCC("QTKW"), 0, AppPreference{1, {1, 2}});
    PdbFile::create("Officer-Tarnwick", fourCC("DATA"), fourCC("QTKW"), 0)
        .save(hh.pathForNewDatabase("Officer-Tarnwick"));
    for (const char* file : {"user.ini", "prefs.ini", "Officer-Tarnwick.pdb"}) {
      SCOPED_TRACE(file);
      EXPECT_EQ(mode(folder / file), ownerFile);
    }
  }
}

TEST(HandheldFolder, PreferencesAreKeptByCreatorAndId) {
  tw::test::TempDir dir;
  HandheldFolder hh(dir.path());
  EXPECT_FALSE(hh.readPreference(fourCC("QTKW"), 0).has_value());

  // 48 zero bytes with a few set at the middle and end check that the whole buffer comes back byte
  // for byte.
  AppPreference first{1, std::vector<uint8_t>(48, 0)};
  first.data[28] = 0;
  first.data[29] = 1;
  first.data[47] = 0xFF;
  hh.writePreference(fourCC("QTKW"), 0, first);
  hh.writePreference(fourCC("QTKW"), 1, AppPreference{2, {0xAB}});
  // Empty data is a valid preference, kept under a creator that differs only in case.
  hh.writePreference(fourCC("qtkw"), 0, AppPreference{3, {}});

  auto back = hh.readPreference(fourCC("QTKW"), 0);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->version, 1);
  EXPECT_EQ(back->data, first.data);
  EXPECT_EQ(hh.readPreference(fourCC("QTKW"), 1)->data, std::vector<uint8_t>{0xAB});
  // Creator codes are case-sensitive, unlike database names.
  EXPECT_EQ(hh.readPreference(fourCC("qtkw"), 0)->version, 3);

  // Rewriting replaces version and data under that creator and id only; id 1 keeps its version 2.
  hh.writePreference(fourCC("QTKW"), 0, AppPreference{5, {1, 2}});
  EXPECT_EQ(hh.readPreference(fourCC("QTKW"), 0)->data, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(hh.readPreference(fourCC("QTKW"), 1)->version, 2);
}
