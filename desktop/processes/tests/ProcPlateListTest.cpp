// The boot and suspension list processes: the rebuild that changes only what changed and
// flags the plates that left the list for the handhelds, and the reports they preview.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/processes/ListProcesses.h"
#include "desktop/processes/ProcBootable.h"
#include "desktop/processes/ProcSuspend.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/IReport.h"
#include "desktop/processes/tests/StandInReport.h"
#include "desktop/processes/tests/ProcessDataTest.h"

namespace tw::test {
namespace {

constexpr const char* kCa = "7001";
constexpr const char* kNv = "7002";

class PlateListProcessTest : public ProcessDataTest {
 protected:

  /// `count` open parking citations of a tag; `more` replaces or adds columns.
  void Citations(const std::string& tag, const std::string& state, int count,
                 const std::map<std::string, std::string>& more = {}) {
    for (int i = 0; i < count; ++i) {
      std::map<std::string, std::string> columns = {{"Book", "12"}, {"Citation", std::to_string(next_++)},
                                                    {"Tag", "'" + tag + "'"}, {"StateID", state},
                                                    {"BookType", "1"}, {"PlateTypeIDObserved", "901"},
                                                    {"Status", "4"}, {"Archived", "0"}};
      for (const auto& [k, v] : more) columns[k] = v;
      InsertCitation(columns);
    }
  }
  void Plate(const std::string& tag, const std::string& state, int reason) {
    db()->Execute("insert into plate (Tag, StateID, PlateTypeID, ReasonID, DeletedRecord) values ('" + tag + "', " +
                  state + ", 901, " + std::to_string(reason) + ", 0)");
  }
  /// The live rows of a reason as "TAG/state/type", in order.
  std::vector<std::string> List(int reason) {
    std::vector<std::string> list;
    auto rows = Rows("select Tag, StateID, PlateTypeID from plate where DeletedRecord = 0 and ReasonID = " +
                     std::to_string(reason) + " order by Tag, StateID, PlateTypeID");
    for (; !rows->Eof(); rows->MoveNext())
      list.push_back(rows->Fields("Tag").Value().toText() + "/" + rows->Fields("StateID").Value().toText() + "/" +
                     rows->Fields("PlateTypeID").Value().toText());
    return list;
  }
  /// UniqueID and DateAdded of the live row of a tag and state on the boot list.
  std::pair<int32_t, std::string> Row(const std::string& tag, const std::string& state) {
    auto rows = Rows("select UniqueID, DateAdded from plate where DeletedRecord = 0 and ReasonID = 2 and Tag = '" + tag +
                     "' and StateID = " + state);
    EXPECT_FALSE(rows->Eof()) << tag;
    if (rows->Eof()) return {0, ""};
    const Variant added = rows->Fields("DateAdded").Value();
    return {rows->Fields("UniqueID").Value().toLong(), added.isNull() ? "" : FormatDate(added.toDate(), "m/d/yyyy")};
  }
  bool Mark(int32_t major, IProcess** kept = nullptr) {
    process_ = CreateProcess(major);
    if (kept) *kept = process_.get();
    return process_->Mark();
  }

  std::unique_ptr<IProcess> process_;
  int next_ = 1000;
};

TEST_P(PlateListProcessTest, RebuildChangesOnlyWhatChangedAndFlagsTheLeaversForTheHandhelds) {
  Citations("FIVE", kCa, 5);
  Citations("FOUR", kCa, 4);
  Citations("TWICE", kCa, 5);
  Citations("TWICE", kNv, 5);
  Citations("TYPES", kCa, 5);
  Citations("TYPES", kCa, 5, {{"PlateTypeIDObserved", "902"}});
  Citations("OTHER", kCa, 5, {{"BookType", "2"}});
  Citations("CLOSED", kCa, 2);
  for (const char* status : {"15", "16", "22", "23"}) Citations("CLOSED", kCa, 1, {{"Status", status}});
  Citations("OLD", kCa, 4);
  Citations("OLD", kCa, 3, {{"Archived", "1"}});
  Plate("HAND", kCa, ePRManual);
  Plate("FIVE", kCa, ePRSuspend);
  // Two rows of one plate already on the list: the first added stays.
  Plate("FIVE", kCa, ePRBoot);
  Plate("FIVE", kCa, ePRBoot);
  Plate("GONE", kCa, ePRBoot);

  IProcess* boot = nullptr;
  ASSERT_TRUE(Mark(eProcBoot, &boot));
  const std::vector<std::string> first = {"FIVE/7001/901", "TWICE/7001/901", "TWICE/7002/901", "TYPES/7001/901",
                                          "TYPES/7001/902"};
  EXPECT_EQ(List(ePRBoot), first);
  EXPECT_EQ(List(ePRManual), std::vector<std::string>{"HAND/7001/901"});
  EXPECT_EQ(List(ePRSuspend), std::vector<std::string>{"FIVE/7001/901"});
  EXPECT_EQ(boot->Affected(), 6);  // four added, the second FIVE and GONE removed
  EXPECT_TRUE(boot->Success());
  EXPECT_EQ(boot->Log(), std::string(kStart) + "Identifying Bootable\r\n" + kFinish);
  EXPECT_EQ(Rows("select count(*) from plate where DeletedRecord = 1 and ReasonID = 2 and Tag is null and "
                 "StateID is null")->Fields(0).Value().toLong(),
            2);
  const auto five = Row("FIVE", kCa);
  const auto twice = Row("TWICE", kNv);
  const auto types = Row("TYPES", kCa);
  EXPECT_EQ(five.second, "");  // the row that was there stays as it was
  EXPECT_EQ(twice.second, "9/3/2004");

  // One handheld has received the whole list.
  auto live = Rows("select UniqueID from plate where DeletedRecord = 0 and ReasonID = 2");
  for (; !live->Eof(); live->MoveNext())
    db()->Execute("insert into hhmodplate (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) values ('plate', 1, " +
                  live->Fields(0).Value().toText() + ", " + live->Fields(0).Value().toText() + ", 0, 0)");

  // The next day FIVE and TWICE in Nevada stop qualifying, FOUR starts.
  Clock::Advance(86400);
  db()->Execute("update citation set Status = 15 where Citation = (select min(Citation) from citation where Tag = 'FIVE')");
  db()->Execute("update citation set Archived = 1 where Citation = (select min(Citation) from citation where Tag = "
                "'TWICE' and StateID = 7002)");
  Citations("FOUR", kCa, 1);
  ASSERT_TRUE(Mark(eProcBoot, &boot));
  EXPECT_EQ(List(ePRBoot),
            (std::vector<std::string>{"FOUR/7001/901", "TWICE/7001/901", "TYPES/7001/901", "TYPES/7001/902"}));
  EXPECT_EQ(boot->Affected(), 3);
  EXPECT_EQ(Row("TYPES", kCa), types);
  EXPECT_EQ(Row("FOUR", kCa).second, "9/4/2004");
  EXPECT_EQ(Rows("select count(*) from hhmodplate where DelAttrib = 1 and PCUID in (" + std::to_string(five.first) +
                 ", " + std::to_string(twice.first) + ")")->Fields(0).Value().toLong(),
            2);
  EXPECT_EQ(Rows("select count(*) from hhmodplate where DelAttrib = 1")->Fields(0).Value().toLong(), 2);
  EXPECT_EQ(Rows("select count(*) from plate where UniqueID in (" + std::to_string(five.first) + ", " +
                 std::to_string(twice.first) + ") and DeletedRecord = 1 and Tag is null and StateID is null and "
                 "Status is null")->Fields(0).Value().toLong(),
            2);

  // FIVE qualifies again: the request of the newly eligible sees it, the rebuild adds it back.
  Citations("FIVE", kCa, 1);
  auto newly = broker().Request(bkrPlates_Boot, {Variant(int32_t{1})}).as<ado::Recordset>();
  ASSERT_TRUE(newly);
  ASSERT_FALSE(newly->Eof());
  EXPECT_EQ(newly->Fields("Tag").Value().toText(), "FIVE");
  ASSERT_TRUE(Mark(eProcBoot, &boot));
  EXPECT_EQ(boot->Affected(), 1);
  // The same day again: nothing changes.
  const std::vector<std::string> now = List(ePRBoot);
  ASSERT_TRUE(Mark(eProcBoot, &boot));
  EXPECT_EQ(boot->Affected(), 0);
  EXPECT_EQ(List(ePRBoot), now);
}

// The list's count of open citations as the agency stored it: a stored 0 or an empty text
// means the usual 5, any other number is taken as it is.
TEST_P(PlateListProcessTest, AThresholdOfZeroOrEmptyCountsAsFive) {
  Citations("FIVE", kCa, 5);
  Citations("FOUR", kCa, 4);
  struct Case {
    const char* stored;  // ElementType, ElementLong, ElementText of list 120 element 2
    std::vector<std::string> list;
  };
  const Case cases[] = {
      {"3, 0, null", {"FIVE/7001/901"}},
      {"1, null, ''", {"FIVE/7001/901"}},
      {"3, 4, null", {"FIVE/7001/901", "FOUR/7001/901"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    db()->Execute("delete from plate");
    db()->Execute("delete from config where ConfigID = 120 and ElementID = 2");
    db()->Execute("insert into config (ConfigID, ElementID, ElementType, ElementLong, ElementText, DeletedRecord) "
                  "values (120, 2, " + std::string(c.stored) + ", 0)");
    ASSERT_TRUE(Mark(eProcBoot));
    EXPECT_EQ(List(ePRBoot), c.list);
  }
}

// A row the database refuses rolls its group of the rebuild back (here the whole rebuild, a
// few rows): the list stays as it was.
TEST_P(PlateListProcessTest, ARefusedRowLeavesTheListAsItWas) {
  Citations("FIVE", kCa, 5);
  Citations("REFUSED", kCa, 5);
  Plate("GONE", kCa, ePRBoot);
  if (GetParam() == ado::Backend::PostgreSQL) {
    db()->Execute("alter table plate add constraint refused check (Tag <> 'REFUSED')");
  } else {
    db()->Execute("create trigger refused before insert on plate when new.Tag = 'REFUSED' begin "
                  "select raise(abort, 'refused'); end");
  }
  user.Then({"", vbOK});
  IProcess* boot = nullptr;
  EXPECT_FALSE(Mark(eProcBoot, &boot));
  EXPECT_FALSE(boot->Success());
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(List(ePRBoot), std::vector<std::string>{"GONE/7001/901"});
  EXPECT_EQ(boot->Log(), std::string(kStart) + "Identifying Bootable\r\n" + kFinish);
}

// A rebuild of a long list writes it a group at a time. Stopped between two groups, it keeps
// what it saved (the plate gone from the list first, then the first plates added), says it
// stopped and is no success; the next rebuild finishes it: every eligible plate listed once.
TEST_P(PlateListProcessTest, ARebuildStoppedBetweenGroupsIsFinishedByTheNext) {
  constexpr int kPlates = 2500;
  db()->Execute("with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
                std::to_string(kPlates * 5 - 1) +
                ") insert into citation (Book, Citation, Tag, StateID, BookType, PlateTypeIDObserved, Status, "
                "Archived) select 12, 100000 + i, 'P' || (i / 5), " +
                kCa + ", 1, 901, 4, 0 from n");
  Plate("GONE", kCa, ePRBoot);
  struct StopsAfterAGroup : IProcessProgress {
    bool begun = false;
    void UpdateProgress(int32_t value, int32_t) override { begun = begun || value > 0; }
    bool StopAsked() const override { return begun; }
  } stops;
  IProcessProgress* previous = SetProcessProgress(&stops);
  IProcess* boot = nullptr;
  const bool marked = Mark(eProcBoot, &boot);
  SetProcessProgress(previous);
  EXPECT_FALSE(marked);
  EXPECT_FALSE(boot->Success());
  EXPECT_EQ(boot->Results(), clsProcessBase::kStoppedResults);
  const std::vector<std::string> part = List(ePRBoot);
  EXPECT_GT(part.size(), 0u);
  EXPECT_LT(part.size(), static_cast<size_t>(kPlates));
  EXPECT_EQ(std::count(part.begin(), part.end(), "GONE/7001/901"), 0);
  EXPECT_EQ(boot->Affected(), static_cast<int32_t>(part.size()) + 1);

  ASSERT_TRUE(Mark(eProcBoot, &boot));
  const std::vector<std::string> whole = List(ePRBoot);
  EXPECT_EQ(whole.size(), static_cast<size_t>(kPlates));
  EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()).size(), whole.size());
  EXPECT_EQ(std::count(whole.begin(), whole.end(), "GONE/7001/901"), 0);
  EXPECT_EQ(boot->Affected(), kPlates - static_cast<int32_t>(part.size()));
}

// The eligible plates are read a page of open parking citations at a time, the bar moving and
// Cancel heard after each page under the stretch's name. Stopped between two pages, the
// rebuild has written nothing and says it stopped; the next rebuild reads every page and
// ends whole, each plate listed once.
TEST_P(PlateListProcessTest, ARebuildReadsItsPlatesAPageAtATimeAndAStopBetweenPagesWritesNothing) {
  constexpr int kPlates = 6000;  // 30,000 citations: more than one page
  db()->Execute("with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
                std::to_string(kPlates * 5 - 1) +
                ") insert into citation (Book, Citation, Tag, StateID, BookType, PlateTypeIDObserved, Status, "
                "Archived) select 12, 100000 + i, 'P' || (100000 + i / 5), " +
                kCa + ", 1, 901, 4, 0 from n");
  Plate("GONE", kCa, ePRBoot);
  // Tells what the run dialog hears; asks to stop once a page has been read.
  struct Hears : IProcessProgress {
    bool stopAfterAPage = false;
    std::vector<std::string> stretches;
    std::vector<std::pair<int32_t, int32_t>> reading;  // the bar while the citations are read
    bool cancelSaidWhileReading = false;
    bool Reading() const {
      return !stretches.empty() && stretches.back() == clsProcessBase::kReadingCitationsStretch;
    }
    void Stretch(const std::string& what) override {
      if (!what.empty()) stretches.push_back(what);
    }
    void UpdateProgress(int32_t value, int32_t max) override {
      if (Reading()) reading.emplace_back(value, max);
    }
    void Waiting(const std::string& what) override {
      if (Reading() && what == clsProcessBase::kStopBetweenGroupsWords) cancelSaidWhileReading = true;
    }
    bool StopAsked() const override {
      return stopAfterAPage && std::any_of(reading.begin(), reading.end(), [](auto told) { return told.first > 0; });
    }
  } hears;
  hears.stopAfterAPage = true;
  // Installed for both runs and taken away however the test ends.
  struct Installed {
    IProcessProgress* previous;
    ~Installed() { SetProcessProgress(previous); }
  } installed{SetProcessProgress(&hears)};
  IProcess* boot = nullptr;
  const bool stopped = !Mark(eProcBoot, &boot);
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(boot->Success());
  EXPECT_EQ(boot->Results(), clsProcessBase::kStoppedResults);
  EXPECT_EQ(boot->Affected(), 0);
  EXPECT_NE(boot->Log().find(clsProcessBase::kStoppedResults), std::string::npos) << boot->Log();
  EXPECT_EQ(List(ePRBoot), std::vector<std::string>{"GONE/7001/901"});
  EXPECT_EQ(hears.stretches, std::vector<std::string>{clsProcessBase::kReadingCitationsStretch});
  EXPECT_TRUE(hears.cancelSaidWhileReading);
  ASSERT_FALSE(hears.reading.empty());
  EXPECT_LT(hears.reading.back().first, kPlates * 5);

  hears = Hears();
  ASSERT_TRUE(Mark(eProcBoot, &boot));
  EXPECT_EQ(hears.stretches,
            (std::vector<std::string>{clsProcessBase::kReadingCitationsStretch, "Identifying Bootable"}));
  EXPECT_TRUE(hears.cancelSaidWhileReading);
  // The bar told at the start, after each of two pages or more, its share never falling.
  ASSERT_GE(hears.reading.size(), 3u);
  for (size_t i = 1; i < hears.reading.size(); ++i)
    EXPECT_GE(static_cast<double>(hears.reading[i].first) / hears.reading[i].second,
              static_cast<double>(hears.reading[i - 1].first) / hears.reading[i - 1].second)
        << i;
  EXPECT_EQ(hears.reading.back(), std::make_pair(kPlates * 5, kPlates * 5));
  const std::vector<std::string> whole = List(ePRBoot);
  EXPECT_EQ(whole.size(), static_cast<size_t>(kPlates));
  EXPECT_EQ(std::set<std::string>(whole.begin(), whole.end()).size(), whole.size());
  EXPECT_EQ(std::count(whole.begin(), whole.end(), "GONE/7001/901"), 0);
  EXPECT_EQ(boot->Affected(), kPlates + 1);
}

TEST_P(PlateListProcessTest, TheSuspensionListLeavesOutRescindedPlatesAndKeepsTheBootList) {
  Citations("RESCINDED", kCa, 10);
  Citations("TEN", kCa, 10);
  Citations("NINE", kCa, 9);
  Plate("RESCINDED", kCa, ePRSuspendRescinded);
  Plate("BOOTED", kCa, ePRBoot);
  IProcess* suspend = nullptr;
  ASSERT_TRUE(Mark(eProcSuspend, &suspend));
  EXPECT_EQ(List(ePRSuspend), std::vector<std::string>{"TEN/7001/901"});
  EXPECT_EQ(List(ePRBoot), std::vector<std::string>{"BOOTED/7001/901"});
  EXPECT_NE(suspend->Log().find("\r\nIdentifying Suspendable\r\n"), std::string::npos);
  auto row = Rows("select Message, DeletedRecord from plate where ReasonID = 3");
  EXPECT_EQ(row->Fields("Message").Value().toText(), "Suspendable");
}

TEST_P(PlateListProcessTest, ReportsPreviewTheirPartWithTheTermAndOthersAreNotImplemented) {
  std::vector<ReportCall>& calls = StandInReport::Calls();
  StandInReport::Register({"RptBoot", "RptSuspend"});
  const std::string plate = LookupVernacular(eVenPlate).toStdString();
  struct Case {
    int32_t major, n;
    const char* className;
    std::string subtitle;
    int32_t value;
  };
  const Case cases[] = {
      {eProcBoot, 101, "RptBoot", plate + " newly eligible to boot", 1},
      {eProcBoot, 102, "RptBoot", plate + " in Boot List", 2},
      {eProcSuspend, 101, "RptSuspend", plate + " newly eligible to suspend", 1},
      {eProcSuspend, 102, "RptSuspend", plate + " in Suspend List", 2},
  };
  for (const Case& c : cases) {
    calls.clear();
    auto process = CreateProcess(c.major);
    int32_t n = c.n;
    EXPECT_FALSE(process->Report(n));
    ASSERT_EQ(calls.size(), 1u);
    const ReportCall& call = calls[0];
    EXPECT_EQ(call.className, c.className);
    EXPECT_EQ(call.subtitle, c.subtitle);
    EXPECT_EQ(call.company, LookupAgencyName());
    EXPECT_TRUE(call.printerObject);  // "DEFAULT": the system printer
    EXPECT_TRUE(call.preview);
    EXPECT_EQ(call.values, std::vector<std::string>{std::to_string(c.value)});
    EXPECT_TRUE(process->Log().empty());
  }

  calls.clear();
  user.Then({"Report Not Implemented", vbOK});
  user.Then({"Report Not Implemented", vbOK});
  for (int32_t major : {eProcBoot, eProcSuspend}) {
    int32_t n = 103;
    EXPECT_FALSE(CreateProcess(major)->Report(n));
  }
  EXPECT_TRUE(calls.empty());
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user.shown(0).title, "Bootable");
  EXPECT_EQ(user.shown(1).title, "Suspendable");
}

TARNWICK_SCREEN_BACKENDS(PlateListProcessTest);

}  // namespace
}  // namespace tw::test
