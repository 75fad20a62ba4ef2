// Tests of the simulated handheld folder: database lookup, user information, preferences.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/TempDir.h"

using tw::palm::AppPreference;
using tw::palm::HandheldFolder;
using tw::palm::PdbFile;
using tw::palm::fourCC;

TEST(HandheldFolder, FindsDatabasesWithoutRegardToCase) {
  tw::test::TempDir dir;
  HandheldFolder hh(dir.path());
  PdbFile::create("Citation-Tarnwick", fourCC("DATA"), fourCC("QTKW"), 0).save(dir / "Citation-Tarnwick.pdb");
  PdbFile::create("Book-Tarnwick", fourCC("DATA"), fourCC("QTKW"), 0).save(dir / "BOOK-TARNWICK.PDB");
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
  EXPECT_EQ(hh.pathForNewDatabase("Plate-Tarnwick"), dir / "Plate-Tarnwick.pdb");
  EXPECT_THROW(hh.pathForNewDatabase("../escape"), tw::Error);
  EXPECT_EQ(hh.databaseNames(), (std::vector<std::string>{"BOOK-TARNWICK", "Citation-Tarnwick"}));
}

TEST(HandheldFolder, UserInformationRoundTripsAndIsEmptyWhenMissing) {
  tw::test::TempDir dir;
  HandheldFolder hh(dir / "handheld");
  EXPECT_EQ(hh.userName(), "");
  EXPECT_EQ(hh.userId(), 0u);
  hh.setUser("Officer Lee", 4021);
  HandheldFolder again(dir / "handheld");
  EXPECT_EQ(again.userName(), "Officer Lee");
  EXPECT_EQ(again.userId(), 4021u);
}

TEST(HandheldFolder, PreferencesAreKeptByCreatorAndId) {
  tw::test::TempDir dir;
  HandheldFolder hh(dir.path());
  EXPECT_FALSE(hh.readPreference(fourCC("QTKW"), 0).has_value());

  AppPreference first{1, std::vector<uint8_t>(48, 0)};
  first.data[28] = 0;
  first.data[29] = 1;
  first.data[47] = 0xFF;
  hh.writePreference(fourCC("QTKW"), 0, first);
  hh.writePreference(fourCC("QTKW"), 1, AppPreference{2, {0xAB}});
  hh.writePreference(fourCC("qtkw"), 0, AppPreference{3, {}});

  auto back = hh.readPreference(fourCC("QTKW"), 0);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->version, 1);
  EXPECT_EQ(back->data, first.data);
  EXPECT_EQ(hh.readPreference(fourCC("QTKW"), 1)->data, std::vector<uint8_t>{0xAB});
  // Creator codes are case-sensitive, unlike database names.
  EXPECT_EQ(hh.readPreference(fourCC("qtkw"), 0)->version, 3);

  hh.writePreference(fourCC("QTKW"), 0, AppPreference{5, {1, 2}});
  EXPECT_EQ(hh.readPreference(fourCC("QTKW"), 0)->data, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(hh.readPreference(fourCC("QTKW"), 1)->version, 2);
}
