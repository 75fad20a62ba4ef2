// From the boot list rebuild to the handheld, on each backend: after a rebuild the next
// HotSync through the real conduit plug-in leaves the handheld's plate database holding
// exactly the current list, a kept plate under its old record identifier.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "common/Clock.h"
#include "common/Enums.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/ListProcesses.h"
#include "desktop/setup/tests/HandheldScreenFixture.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/HandheldGenerator.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

class PlateListHotSyncTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    RegisterListProcesses();
    pc = std::make_unique<HandheldPC>(temp.path());
    PointTheConduitAt(database);
    // The conduit refuses a handheld it cannot give ticket books.
    Exec("INSERT INTO book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
         "DeletedRecord) VALUES (9001, 1, 50, 0, 0, 0, 0, 0), (9002, 51, 100, 0, 0, 0, 0, 0)");
    Exec("INSERT INTO handheld (HandheldID, DeletedRecord) VALUES ('north', 0)");
    WriteHandheld(Handheld(), "north", 7001, {}, {}, {});
  }
  void TearDown() override {
    pc.reset();
    SetupScreenTest::TearDown();
  }

  fs::path Handheld() const { return temp.path() / "handheld"; }
  void Citations(const std::string& tag, int count) {
    for (int i = 0; i < count; ++i)
      Exec("INSERT INTO citation (Book, Citation, Tag, StateID, BookType, PlateTypeIDObserved, Status, Archived) "
           "VALUES (12, " + std::to_string(next_++) + ", '" + tag + "', 7001, 1, 901, 4, 0)");
  }
  void Rebuild() {
    auto boot = CreateProcess(eProcBoot);
    ASSERT_TRUE(boot->Mark());
  }
  void HotSync() {
    hotsync::HotSyncOptions options;
    options.handheld = Handheld();
    options.conduits = {BuiltFolder() / "TarnwickCNodbc.so"};
    options.echoProgress = false;
    const hotsync::HotSyncReport report = hotsync::RunHotSync(options);
    ASSERT_EQ(report.exitStatus(), hotsync::kExitDone) << report.resultLine();
  }
  /// The handheld's plates: tag to record identifier. A plate record starts with UniqueID,
  /// a 16-bit and two 32-bit numbers, then the tag as a zero-ended text.
  std::map<std::string, uint32_t> PlatesOnHandheld() {
    std::map<std::string, uint32_t> plates;
    palm::HandheldFolder folder(Handheld());
    auto file = folder.findDatabase("Plate-Tarnwick");
    EXPECT_TRUE(file) << "no plate database on the handheld";
    if (!file) return plates;
    for (const palm::PdbRecord& r : palm::PdbFile::load(*file).records) {
      std::string tag;
      for (size_t at = 14; at < r.data.size() && r.data[at] != 0; ++at) tag += char(r.data[at]);
      EXPECT_TRUE(plates.emplace(tag, r.uniqueId).second) << tag << " twice";
    }
    return plates;
  }

  std::unique_ptr<HandheldPC> pc;
  int next_ = 1000;
};

TEST_P(PlateListHotSyncTest, TheHandheldFollowsTheRebuiltList) {
  Citations("KEPT", 5);
  Citations("LEAVES", 5);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  ASSERT_NO_FATAL_FAILURE(HotSync());
  const auto first = PlatesOnHandheld();
  ASSERT_EQ(first.size(), 2u);
  ASSERT_TRUE(first.count("KEPT") && first.count("LEAVES"));

  Clock::Advance(86400);
  Exec("UPDATE citation SET Status = 15 WHERE Tag = 'LEAVES' AND Citation = (SELECT min(Citation) FROM citation "
       "WHERE Tag = 'LEAVES')");
  Citations("JOINS", 5);
  ASSERT_NO_FATAL_FAILURE(Rebuild());
  ASSERT_NO_FATAL_FAILURE(HotSync());
  const auto second = PlatesOnHandheld();
  EXPECT_EQ(second.size(), 2u);
  EXPECT_TRUE(second.count("JOINS"));
  EXPECT_FALSE(second.count("LEAVES"));
  ASSERT_TRUE(second.count("KEPT"));
  EXPECT_EQ(second.at("KEPT"), first.at("KEPT"));
}

TARNWICK_SCREEN_BACKENDS(PlateListHotSyncTest);

}  // namespace
}  // namespace tw::test
