// A damaged handheld database through a whole HotSync: the log names the file and what is
// wrong with it; the file is kept whole in the quarantine folder; one the desktop fills from
// its own rows is made afresh at once, one holding the handheld's own records ends the run
// and is started afresh at the next HotSync.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/PdbFile.h"
#include "platform/palm/SyncManager.h"
#include "testsupport/HandheldGenerator.h"
#include "testsupport/PdbDamage.h"

namespace tw::conduit::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kDamagedUser = "Unit 9";

class DamagedDatabaseTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    Db()->Execute("delete from book");
    // A Book database set aside takes the books it held out of use for good (their numbers
    // may be on paper): two at first, and two more for each damaged Book database.
    AddFreeBooks(2 + 2 * static_cast<int>(tw::test::PdbDamages().size()));
    AddHandheld(kDamagedUser);
    Handheld().setUser(kDamagedUser, 9);
  }

  std::filesystem::path Quarantine() { return temp / "data" / "hotsync-quarantine"; }

  std::filesystem::path DatabaseFile(const std::string& name) {
    return HandheldDir() / (name + ".pdb");
  }

  /// The file a "set aside whole in" line names, or an empty path.
  static std::filesystem::path SetAsideFile(const std::vector<std::string>& log, const std::string& name) {
    const std::string marker = "Tarnwick conduit: " + name + " set aside whole in ";
    for (const std::string& line : log)
      if (line.rfind(marker, 0) == 0) return line.substr(marker.size(), line.find("; ") - marker.size());
    return {};
  }

  static std::string Joined(const std::vector<std::string>& log) {
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    return all;
  }
};

struct Target {
  const char* name;
  bool handheldRecords;  ///< holds the handheld's own records
};

TEST_P(DamagedDatabaseTest, EveryKindOfDamageIsNamedSetAsideWholeAndTheDatabaseStartedAfresh) {
  const Target targets[] = {
      {"Config-Tarnwick", false},
      {tw::test::kCitationDb, true},
      {tw::test::kBookDb, true},
  };
  for (const tw::test::PdbDamage& damage : tw::test::PdbDamages()) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(damage.name) + " of " + target.name);
      std::filesystem::remove_all(Quarantine());
      if (target.name == std::string(tw::test::kCitationDb))
        tw::test::WriteRecords(HandheldDir(), target.name,
                               {tw::test::PackCitation(tw::test::SampleCitation(0)),
                                tw::test::PackCitation(tw::test::SampleCitation(1))});
      else if (RecordsOnHandheld(target.name) < 2)
        ASSERT_THAT(LogTexts(HotSync()), Contains("OK Tarnwick"));
      const std::filesystem::path file = DatabaseFile(target.name);
      const std::vector<uint8_t> damaged = tw::test::DamageFile(file, damage);

      auto log = LogTexts(HotSync());
      const std::string opened =
          std::string("Tarnwick conduit: ") + target.name + " could not be opened: Bad file format: " + file.string() + ": ";
      auto line = std::find_if(log.begin(), log.end(), [&](const std::string& t) { return t.rfind(opened, 0) == 0; });
      ASSERT_NE(line, log.end()) << Joined(log);
      EXPECT_THAT(*line, HasSubstr(damage.reason));
      const std::filesystem::path kept = SetAsideFile(log, target.name);
      ASSERT_FALSE(kept.empty()) << Joined(log);
      EXPECT_EQ(kept.parent_path(), Quarantine());
      EXPECT_EQ(tw::test::ReadImage(kept), damaged) << "kept whole, byte for byte";
      EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

      if (!target.handheldRecords) {
        EXPECT_THAT(log, Contains("Tarnwick conduit: " + std::string(target.name) + " set aside whole in " +
                                  kept.string() + "; it is made afresh"));
        EXPECT_THAT(log, Contains("OK Tarnwick")) << Joined(log);
        // Made afresh from the desktop's rows: every configuration row again.
        const palm::PdbFile fresh = palm::PdbFile::load(file);
        EXPECT_EQ(static_cast<int32_t>(fresh.records.size()),
                  Number("select count(*) from config where DeletedRecord <> 1"));
        continue;
      }
      EXPECT_THAT(log, Contains("Tarnwick conduit: " + std::string(target.name) + " set aside whole in " +
                                kept.string() + "; the next HotSync starts it afresh"));
      EXPECT_THAT(log, Contains("TarnwickCN returned: " + std::to_string(palm::syncerr::BadDatabase)));
      EXPECT_THAT(log, Not(Contains("OK Tarnwick")));
      EXPECT_FALSE(std::filesystem::exists(file));

      log = LogTexts(HotSync());
      EXPECT_THAT(log, Contains("OK Tarnwick")) << Joined(log);
      EXPECT_NO_THROW(palm::PdbFile::load(file));
      EXPECT_TRUE(std::filesystem::exists(kept)) << "nothing of it is lost";
    }
  }
  // None of the handheld's citations was taken from a damaged file.
  EXPECT_EQ(Number("select count(*) from citation where Book = 5000"), 0);
}

TEST_P(DamagedDatabaseTest, ADamagedDatabaseThatCannotBeSetAsideStaysAndEndsTheRun) {
  ASSERT_THAT(LogTexts(HotSync()), Contains("OK Tarnwick"));
  const std::filesystem::path file = DatabaseFile("Officer-Tarnwick");
  ASSERT_TRUE(std::filesystem::exists(file));
  const std::vector<uint8_t> damaged = tw::test::DamageFile(file, tw::test::PdbDamages().front());
  // The quarantine folder's name is taken by a file: nothing can be written there.
  std::filesystem::remove_all(Quarantine());
  std::filesystem::create_directories(Quarantine().parent_path());
  { std::ofstream(Quarantine()) << "in the way"; }

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains(HasSubstr("Tarnwick conduit: Officer-Tarnwick could not be opened: Bad file format: " +
                                      file.string())));
  EXPECT_THAT(log, Contains(::testing::AllOf(HasSubstr("Tarnwick conduit: Officer-Tarnwick could not be set aside in "),
                                             HasSubstr(": the file could not be written; it stays on the handheld"))))
      << Joined(log);
  EXPECT_THAT(log, Contains("TarnwickCN returned: " + std::to_string(palm::syncerr::BadDatabase)));
  EXPECT_EQ(tw::test::ReadImage(file), damaged);
}

TEST_P(DamagedDatabaseTest, AFileTheHandheldCannotReadIsNamedAndLeftAlone) {
  ASSERT_THAT(LogTexts(HotSync()), Contains("OK Tarnwick"));
  const std::filesystem::path file = DatabaseFile("Plate-Tarnwick");
  ASSERT_TRUE(std::filesystem::exists(file));
  // A folder in the file's place cannot be read as a file: it may be whole, so it stays.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  std::ofstream(file / "inside") << "x";

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains(HasSubstr("Tarnwick conduit: Plate-Tarnwick could not be opened: ")));
  EXPECT_THAT(log, Not(Contains(HasSubstr("set aside"))));
  EXPECT_THAT(log, Contains("TarnwickCN returned: " + std::to_string(palm::syncerr::FileError)));
  EXPECT_TRUE(std::filesystem::is_directory(file));
  EXPECT_FALSE(std::filesystem::exists(HandheldDir() / "Plate-Tarnwick.pdb.tmp")) << "no half-written file is left";
}

TARNWICK_CONDUIT_BACKENDS(DamagedDatabaseTest);

}  // namespace
}  // namespace tw::conduit::test
