// The marks of the three processes that send files (the DMV query, the notice letters, the
// court requests) on a real database of each backend: a file's record ends once nothing in it
// waits to be sent (its citations marked, paid, voided or moved on), so that no later mark asks
// about it or tells it as left, on the desk that wrote it or on another.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/ProcessSent.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Variant.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/LetterProcesses.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// A process that writes a file of citations, and the status its citations wait in.
struct Kind {
  const char* name;
  int32_t major;
  int32_t waiting;
};

constexpr Kind kKinds[] = {
    {"the DMV query", eProcDMVQuery, eTicketOutstanding},
    {"the notice letters", eProcLetter, eTicketDMVResponded},
    {"the court requests", eProcCourtQuery, eTicketDMVResponded},
};

// What a mark did: whether it reached its end, its results, the prompts it showed and its log.
struct Marked {
  bool marked = false;
  std::string results;
  std::vector<std::string> prompts;
  std::string log;
};

std::string Shown(const Marked& m) {
  std::string text = std::string(m.marked ? "marked" : "refused") + "\nresults: " + m.results + "\n";
  for (const std::string& prompt : m.prompts) text += "prompt: " + prompt + "\n";
  return text + m.log;
}

class MarkSettlesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    RegisterDmvProcesses();
    RegisterLetterProcesses();
    // The DMV query file in its second layout, which needs no authority code.
    db()->Execute("delete from config where ConfigID = 122 and ElementID = 1");
    db()->Execute("update config set ElementLong = 2 where ConfigID = 121 and ElementID = 121");
    db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, DeletedRecord)"
                  " values ('10.1', 'Expired meter', 'Meter', 350000, 0)");
    // The court requests' as-of date: citations issued in 2004 are due.
    Globals().AsOfDate = DateSerial(2005, 3, 31);
  }
  void TearDown() override {
    Globals().Workstation.clear();
    ScreenTest::TearDown();
  }

  // Starts a kind afresh: no citation, nothing recorded, no file.
  void Fresh(const Kind& kind) {
    db()->Execute("delete from citation");
    ClearProcessSent(kind.major);
    for (const auto& entry : fs::directory_iterator(folder.path())) fs::remove_all(entry.path());
    next_ = 1;
  }
  // `n` new citations waiting for `kind`'s export, by UniqueID.
  std::vector<int32_t> Cite(const Kind& kind, int n) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i, ++next_) {
      db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID, CitDate, Tag) values (5, " +
                    std::to_string(next_) + ", " + std::to_string(kind.waiting) +
                    ", 0, (select min(UniqueID) from ordinance), '2004-03-05', 'T" + std::to_string(next_) + "')");
      ids.push_back(Number("select UniqueID from citation where Citation = " + std::to_string(next_)));
    }
    return ids;
  }
  int32_t Number(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Eof() ? -1 : rows->Fields(0).Value().toLong();
  }
  int32_t Status(int32_t id) { return Number("select Status from citation where UniqueID = " + std::to_string(id)); }
  void SetStatus(int32_t id, int32_t status) {
    db()->Execute("update citation set Status = " + std::to_string(status) + " where UniqueID = " + std::to_string(id));
  }
  void Pay(int32_t id) { SetStatus(id, eTicketFullyPaid); }
  void Void(int32_t id) { SetStatus(id, eTicketVoid); }
  // The `i`th of the citations settled since the export: paid, voided, or gone with its
  // ticket book, in turn; answers the status it is left with (-1: gone).
  int32_t Settle(int32_t id, int i) {
    switch (i % 3) {
      case 0:
        Pay(id);
        return eTicketFullyPaid;
      case 1:
        Void(id);
        return eTicketVoid;
      default:
        db()->Execute("delete from citation where UniqueID = " + std::to_string(id));
        return -1;
    }
  }

  // The export of `kind` to `file` on the workstation `desk`; answers what it recorded as the
  // file's citations.
  std::vector<int32_t> Export(const Kind& kind, const fs::path& file, const std::string& desk) {
    Globals().Workstation = desk;
    auto run = CreateProcess(kind.major);
    run->setFileName(file.string());
    run->Export();
    return FileSentCitations(kind.major, process::RecordedName(file.string()));
  }
  // The mark of `kind` on the workstation `desk`; the clerk answers the prompts scripted
  // before it.
  Marked Mark(const Kind& kind, const std::string& desk) {
    Globals().Workstation = desk;
    const size_t before = user.size();
    auto run = CreateProcess(kind.major);
    Marked m;
    m.marked = run->Mark();
    m.results = run->Results();
    m.log = run->Log();
    for (size_t i = before; i < user.size(); ++i) m.prompts.push_back(user.shown(i).text);
    return m;
  }
  // A mark that finds nothing left to ask about or leave: it asks nothing, says nothing is
  // left, and every record of the process has ended.
  void ExpectSettled(const Kind& kind, const Marked& m, const std::string& when) {
    SCOPED_TRACE(when);
    EXPECT_TRUE(m.marked) << Shown(m);
    EXPECT_EQ(m.results, "OK") << Shown(m);
    EXPECT_TRUE(m.prompts.empty()) << Shown(m);
    EXPECT_EQ(m.log.find("Left "), std::string::npos) << Shown(m);
    EXPECT_TRUE(ProcessSentCitations(kind.major).empty()) << Shown(m);
  }

  TempDir folder;
  int next_ = 1;
};

// A file of five citations, three of which are paid, voided or deleted with their ticket book
// before its mark; then its folder is gone (a stick taken out, an outgoing folder moved away
// whole). Marked while the file was there, its record has ended: no later mark asks. Marked
// only once the folder is gone, the clerk is asked of the two that still wait, and either
// answer settles the record: Yes marks them, No lets them go with the next export, which
// carries only those two. A file none of whose citations still waits asks nothing.
TEST_P(MarkSettlesTest, AFilePartlyPaidIsAskedOfOnlyWhatWaitsAndNeverAgain) {
  struct Case {
    const char* name;
    int settled;           // of the five, settled (paid, voided, deleted) between the export and the mark
    bool markedBeforeGone;  // a mark ran while the file was still under its name
    int32_t answer;        // the clerk's answer to the question, 0 where none comes
  };
  const Case cases[] = {
      {"marked while the file was there", 3, true, 0},
      {"the clerk says the two were sent", 3, false, vbYes},
      {"the clerk leaves the two for the next export", 3, false, vbNo},
      {"every citation settled", 5, false, 0},
  };
  for (const Kind& kind : kKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
      Fresh(kind);
      const std::vector<int32_t> ids = Cite(kind, 5);
      fs::create_directories(folder / "stick");
      const fs::path file = folder / "stick" / "DAY.FIL";
      ASSERT_EQ(Export(kind, file, "DESK-1"), ids);
      std::vector<int32_t> settledAs;
      for (int i = 0; i < c.settled; ++i) settledAs.push_back(Settle(ids[static_cast<size_t>(i)], i));
      const std::vector<int32_t> waiting(ids.begin() + c.settled, ids.end());
      if (c.markedBeforeGone) ExpectSettled(kind, Mark(kind, "DESK-1"), "the mark beside the file");
      fs::rename(folder / "stick", folder / "taken");

      if (c.answer) {
        user.Then({file.string() + " was written on this workstation (DESK-1) at ", c.answer});
        if (c.answer == vbNo) user.Then({"2 citations recorded as sent were left unmarked:", vbOK});
        const Marked asked = Mark(kind, "DESK-1");
        ASSERT_GE(asked.prompts.size(), 1u) << Shown(asked);
        EXPECT_NE(asked.prompts[0].find(" and carries 2 citations still to be marked as sent, but this workstation "
                                        "cannot see that it left"),
                  std::string::npos)
            << asked.prompts[0];
        EXPECT_NE(asked.prompts[0].find("Were those 2 citations sent?"), std::string::npos) << asked.prompts[0];
        if (c.answer == vbYes) {
          EXPECT_EQ(asked.prompts.size(), 1u) << Shown(asked);
          EXPECT_EQ(asked.results, "OK") << Shown(asked);
          for (int32_t id : waiting) EXPECT_NE(Status(id), kind.waiting) << "citation " << id << " was not marked";
        } else {
          EXPECT_EQ(asked.results, "Left 2 citations unmarked") << Shown(asked);
          ASSERT_EQ(asked.prompts.size(), 2u) << Shown(asked);
          EXPECT_NE(asked.prompts[1].find("Left 2 citations recorded as sent in " + file.string() +
                                          " unmarked: the clerk said they were not sent"),
                    std::string::npos)
              << asked.prompts[1];
          for (int32_t id : waiting) EXPECT_EQ(Status(id), kind.waiting);
        }
        EXPECT_TRUE(ProcessSentCitations(kind.major).empty());
        user.clear();
      }
      // Every later mark, on either desk, finds nothing to ask about or leave.
      ExpectSettled(kind, Mark(kind, "DESK-1"), "the next mark");
      ExpectSettled(kind, Mark(kind, "DESK-2"), "a mark on another desk");
      ExpectSettled(kind, Mark(kind, "DESK-1"), "the mark after that");
      for (size_t i = 0; i < settledAs.size(); ++i) EXPECT_EQ(Status(ids[i]), settledAs[i]) << "citation " << ids[i];
      // What the clerk let go goes with the next export, and nothing paid goes with it.
      if (c.answer == vbNo) {
        fs::create_directories(folder / "stick");
        EXPECT_EQ(Export(kind, file, "DESK-1"), waiting);
      }
    }
  }
}

// DESK-2 exports five citations to a folder of its own; two are paid and one voided during the
// day, and DESK-2 marks in the evening with its file there. Then a transfer job takes the file
// and the hidden files beside it, so that nothing tells DESK-1 that it left: DESK-1's marks
// never tell that file as left, since nothing in it waits to be sent.
TEST_P(MarkSettlesTest, AnotherDesksFileThatWasMarkedIsNeverToldAsLeft) {
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Fresh(kind);
    const std::vector<int32_t> ids = Cite(kind, 5);
    fs::create_directories(folder / "desk2");
    const fs::path file = folder / "desk2" / "DAY.FIL";
    ASSERT_EQ(Export(kind, file, "DESK-2"), ids);
    Pay(ids[0]);
    Pay(ids[2]);
    Void(ids[4]);
    ExpectSettled(kind, Mark(kind, "DESK-2"), "DESK-2's mark beside its file");
    for (int32_t id : {ids[1], ids[3]}) EXPECT_NE(Status(id), kind.waiting) << "citation " << id;
    for (const auto& entry : fs::directory_iterator(folder / "desk2")) fs::remove_all(entry.path());
    for (int round = 1; round <= 2; ++round)
      ExpectSettled(kind, Mark(kind, "DESK-1"), "DESK-1's mark " + std::to_string(round));
    ExpectSettled(kind, Mark(kind, "DESK-2"), "DESK-2's next mark");
  }
}

// An ordinary week on two desks: every morning new citations come and one desk exports the
// day's file to its own outgoing folder (the desks take turns); a transfer job takes the file
// during the day and leaves its folder's note; payments and voids through the day, of that
// day's citations and of earlier ones; in the evening a mark, on one desk or the other. At the
// week's end the folders are cleared, hidden files and all, and on Monday each desk marks before
// anything is exported. No mark asks anything or leaves anything: each day's file is marked,
// and its record ends with the day.
TEST_P(MarkSettlesTest, AnOrdinaryWeekOnTwoDesksAsksNothingAndLeavesNothing) {
  const char* days[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    Fresh(kind);
    const std::string desks[] = {"DESK-1", "DESK-2"};
    for (const std::string& desk : desks) fs::create_directories(folder / desk / "out");
    fs::create_directories(folder / "sent");
    std::vector<int32_t> earlier;
    for (int day = 0; day < 5; ++day) {
      SCOPED_TRACE(days[day]);
      const std::string& exporter = desks[day % 2];
      const std::vector<int32_t> fresh = Cite(kind, 4);
      const fs::path file = folder / exporter / "out" / ("D" + std::to_string(day + 1) + ".FIL");
      ASSERT_EQ(Export(kind, file, exporter), fresh);
      // The transfer job takes the file, not the note of its folder.
      fs::rename(file, folder / "sent" / (exporter + "-" + file.filename().string()));
      Pay(fresh[0]);
      if (day % 2 == 1) Void(fresh[1]);
      if (!earlier.empty()) Pay(earlier[static_cast<size_t>(day) % earlier.size()]);
      const std::string& marker = desks[(day / 2) % 2];
      ExpectSettled(kind, Mark(kind, marker), std::string("the evening's mark on ") + marker);
      for (size_t i = 2; i < fresh.size(); ++i)
        EXPECT_NE(Status(fresh[i]), kind.waiting) << "citation " << fresh[i] << " was not marked";
      earlier.insert(earlier.end(), fresh.begin() + 2, fresh.end());
    }
    // The week's end: both outgoing folders are emptied, hidden files and all.
    for (const std::string& desk : desks)
      for (const auto& entry : fs::directory_iterator(folder / desk / "out")) fs::remove_all(entry.path());
    for (const std::string& desk : desks) ExpectSettled(kind, Mark(kind, desk), "Monday's first mark on " + desk);
    const std::vector<int32_t> monday = Cite(kind, 2);
    const fs::path file = folder / "DESK-1" / "out" / "D8.FIL";
    ASSERT_EQ(Export(kind, file, "DESK-1"), monday);
    ExpectSettled(kind, Mark(kind, "DESK-2"), "Monday's mark beside the file");
  }
}

// A DMV query file of two states' citations whose folder is gone when the clerk marks one
// state: the clerk's Yes marks that state's citation, and the other state's stays recorded as
// sent, so that its own mark moves it without asking again.
TEST_P(MarkSettlesTest, TheClerksYesHoldsForTheOtherStatesMarkToo) {
  const Kind& dmv = kKinds[0];
  Fresh(dmv);
  const std::vector<int32_t> ids = Cite(dmv, 2);
  db()->Execute("update citation set StateID = 5 where UniqueID = " + std::to_string(ids[0]));
  db()->Execute("update citation set StateID = 6 where UniqueID = " + std::to_string(ids[1]));
  fs::create_directories(folder / "stick");
  const fs::path file = folder / "stick" / "DAY.FIL";
  ASSERT_EQ(Export(dmv, file, "DESK-1"), ids);
  fs::rename(folder / "stick", folder / "taken");

  const auto markOf = [&](int32_t state) {
    Globals().Workstation = "DESK-1";
    const size_t before = user.size();
    auto run = CreateProcess(dmv.major);
    run->setParameter("sTaTe", Variant(std::to_string(state) + " (chosen)"));
    Marked m;
    m.marked = run->Mark();
    m.results = run->Results();
    m.log = run->Log();
    for (size_t i = before; i < user.size(); ++i) m.prompts.push_back(user.shown(i).text);
    return m;
  };
  user.Then({"Were those 2 citations sent?", vbYes});
  const Marked first = markOf(5);
  EXPECT_EQ(first.prompts.size(), 1u) << Shown(first);
  EXPECT_EQ(first.results, "OK") << Shown(first);
  EXPECT_EQ(Status(ids[0]), eTicketDMVSubmitted);
  EXPECT_EQ(Status(ids[1]), eTicketOutstanding);
  EXPECT_EQ(ProcessSentCitations(dmv.major), std::vector<int32_t>{ids[1]});
  user.clear();

  const Marked second = markOf(6);
  EXPECT_TRUE(second.prompts.empty()) << Shown(second);
  EXPECT_EQ(second.results, "OK") << Shown(second);
  EXPECT_EQ(Status(ids[1]), eTicketDMVSubmitted);
  EXPECT_TRUE(ProcessSentCitations(dmv.major).empty());
}

TARNWICK_SCREEN_BACKENDS(MarkSettlesTest);

}  // namespace
}  // namespace tw::test
