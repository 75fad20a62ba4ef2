// The process protocol: the log every process keeps, the outcome it reports, the steps a
// class does not support and the registry that makes the classes.
#include <optional>

#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/tests/TestProcess.h"

namespace tw::test {
namespace {

class LogProcess : public clsProcessBase {
 public:
  using clsProcessBase::AddLog;
  using clsProcessBase::LogFinished;
  using clsProcessBase::StepDone;
  using clsProcessBase::StepFailed;
};

class ProcessProtocolTest : public ::testing::Test {
 protected:
  ProcessProtocolTest() { Clock::Set(DateSerial(2026, 3, 10) + TimeSerial(14, 5, 7)); }
  ~ProcessProtocolTest() override { Clock::Set(std::nullopt); }
};

TEST_F(ProcessProtocolTest, TheFirstLineCarriesTheTimeOfTheFirstEntryNotOfTheObject) {
  LogProcess process;
  EXPECT_EQ(process.Log(), "");
  Clock::Advance(65);
  process.AddLog("Exported 3");
  process.LogFinished();
  EXPECT_EQ(process.Log(),
            "3/10/2026 2:06:12 PM Started\r\nExported 3\r\n3/10/2026 2:06:12 PM Finished\r\n");
}

TEST_F(ProcessProtocolTest, TheLogTakesWholeLinesUpToItsLimitThenOneLogFullLine) {
  struct Case {
    const char* name;
    size_t fillTo;        // the log's length before the line under test
    bool holdsLogFull;    // an earlier line already says "Log full"
    const char* tail;     // what the next two entries add
  };
  const Case cases[] = {
      {"exactly at the limit takes the line whole", 60000, false, "abcdef\r\nLog full\r\n"},
      {"one past the limit takes the marker", 60001, false, "Log full\r\n"},
      {"a log that says Log full gets no marker", 60001, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogProcess process;
    process.AddLog(c.holdsLogFull ? "Log full earlier" : "first");
    const size_t pad = c.fillTo - process.Log().size() - 2;
    process.AddLog(std::string(pad, 'x'));
    ASSERT_EQ(process.Log().size(), c.fillTo);
    const std::string before = process.Log();
    process.AddLog("abcdef");
    process.AddLog("later");
    process.AddLog("and later");
    EXPECT_EQ(process.Log().substr(before.size()), c.tail);
  }
}

TEST_F(ProcessProtocolTest, AnUnsupportedStepLeavesTheLogEmptyAndAnswersFalse) {
  LogProcess process;
  int32_t n = 101;
  EXPECT_FALSE(process.Mark());
  EXPECT_FALSE(process.Export());
  EXPECT_FALSE(process.Import());
  EXPECT_FALSE(process.Report(n));
  EXPECT_EQ(process.Log(), "");
  EXPECT_FALSE(process.Success());
  EXPECT_EQ(process.Affected(), 0);
  EXPECT_EQ(process.Results(), "");
}

TEST_F(ProcessProtocolTest, TheOutcomeIsSuccessOnlyWithoutAnErrorAndKeepsTheFirstError) {
  LogProcess good;
  good.StepDone();
  EXPECT_TRUE(good.Success());
  EXPECT_EQ(good.Results(), "OK");

  LogProcess failed;
  failed.StepFailed("Disk full");
  failed.StepFailed("Second error");
  failed.StepDone();
  EXPECT_FALSE(failed.Success());
  EXPECT_EQ(failed.Results(), "Disk full");
}

TEST_F(ProcessProtocolTest, TheRegistryMakesANewObjectPerRunAndNeverOneForFiveOrSix) {
  for (int32_t major : {1, 5, 6}) RegisterProcess(major, [] { return std::make_unique<TestProcess>(); });
  auto first = CreateProcess(1);
  auto second = CreateProcess(1);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(CreateProcess(5), nullptr);
  EXPECT_EQ(CreateProcess(6), nullptr);
  EXPECT_EQ(CreateProcess(2), nullptr);
  RegisterProcess(1, nullptr);
  EXPECT_EQ(CreateProcess(1), nullptr);
}


// A stoppable stretch begun after the clerk has already stopped the run raises at once, and
// leaves the stretch around it (or none) as the one the next report reaches, alone or nested.
TEST_F(ProcessProtocolTest, AStretchBegunAfterAStopRaisesAndLeavesTheOuterOneCurrent) {
  struct Stopped : IProcessProgress {
    void UpdateProgress(int32_t, int32_t) override {}
    bool WaitCancelled() const override { return stopped; }
    bool stopped = false;
  } clerk;
  IProcessProgress* previous = SetProcessProgress(&clerk);
  for (const bool nested : {false, true}) {
    SCOPED_TRACE(nested ? "nested" : "alone");
    clerk.stopped = false;
    std::optional<StoppableStretch> outer;
    if (nested) outer.emplace("outer", "outer stopped", "Outer");
    clerk.stopped = true;
    try {
      StoppableStretch inner("inner", "inner stopped", "Inner");
      ADD_FAILURE() << "the stop was not heard";
    } catch (const Error& e) {
      EXPECT_EQ(e.description(), "inner stopped");
    }
    EXPECT_EQ(StoppableStretch::Current(), nested ? &*outer : nullptr);
  }
  SetProcessProgress(previous);
}

}  // namespace
}  // namespace tw::test
