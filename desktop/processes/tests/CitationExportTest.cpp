// The citation export file both the court request and the notice-letter processes write: the
// bytes of values and lines, and the step on a real database of each backend (the header,
// rows of request 41, the code page, the temporary file, the record of what was sent).
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "desktop/processes/CitationExport.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/ProcNICLetter.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/AccountProcess.h"
#include "testsupport/FilePermissions.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

using process::ExportLine;
using process::ExportValue;

TEST(CitationExportValue, TheThreeRulesInTheirOrder) {
  struct Case {
    const char* name;
    ado::DataTypeEnum type;
    Variant value;
    const char* written;
  };
  const double march15 = DateSerial(2004, 3, 15);
  const Case cases[] = {
      {"SetFineAmt", ado::adInteger, Variant(int32_t{250000}), "25.00"},
      {"courtamt", ado::adInteger, Variant(int32_t{-12500}), "-1.25"},
      {"EarlyFineAmt", ado::adInteger, Variant::Null(), ""},
      {"Book", ado::adInteger, Variant(int32_t{-7}), "-7"},
      {"Remarks", ado::adVarChar, Variant(std::string("ab  ")), "ab  "},
      {"Remarks", ado::adVarChar, Variant::Null(), ""},
      // Every date column reaches us as a time stamp: the general date form.
      {"CitDate", ado::adDBTimeStamp, Variant::Date(march15), "3/15/2004"},
      {"CitTime", ado::adDBTimeStamp, Variant::Date(TimeSerial(14, 30, 0)), "2:30:00 PM"},
      {"CitTime", ado::adDBTimeStamp, Variant::Date(0), "12:00:00 AM"},
      {"PaidDate", ado::adDBTimeStamp, Variant::Date(march15 + TimeSerial(9, 5, 0)), "3/15/2004 9:05:00 AM"},
      {"PaidDate", ado::adDBTimeStamp, Variant::Null(), ""},
      // The date rule for the two date types, should a field carry one.
      {"OwnerDOB", ado::adDBDate, Variant::Date(march15), " 3/15/2004"},
      {"OwnerDOB", ado::adDate, Variant::Date(DateSerial(2004, 12, 15)), "12/15/2004"},
      {"OwnerDOB", ado::adDBDate, Variant::Date(DateSerial(1900, 1, 1)), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.written);
    EXPECT_EQ(ExportValue(c.name, c.type, c.value), c.written);
  }
}

TEST(CitationExportValue, LinesQuoteEveryValueAndEndEveryBreakWithCrLf) {
  EXPECT_EQ(ExportLine({"1", "", "a,b"}), "\"1\",\"\",\"a,b\"\r\n");
  EXPECT_EQ(ExportLine({"one\r\ntwo", "one\ntwo", "one\rtwo"}),
            "\"one\r\ntwo\",\"one\r\ntwo\",\"one\r\ntwo\"\r\n");
  EXPECT_EQ(ExportLine({"say \"hi\""}), "\"say \"\"hi\"\"\"\r\n");
}

class RecordedProgress : public IProcessProgress {
 public:
  // The bar of the rows written (the record's stretches have bars of their own).
  void UpdateProgress(int32_t value, int32_t max) override {
    if (stretch == "Writing the file") calls.push_back(std::to_string(value) + "/" + std::to_string(max));
  }
  void Stretch(const std::string& what) override { stretch = what; }
  // Each wait once, in order, and what the test does while it lasts; the words of a
  // stretch the clerk may stop are no wait.
  void Waiting(const std::string& what) override {
    if (what.starts_with("Cancel stops")) return;
    if (!what.empty() && (waits.empty() || waits.back() != what)) waits.push_back(what);
    if (!what.empty() && whileWaiting) whileWaiting(what);
  }
  std::string stretch;
  std::vector<std::string> calls;
  std::vector<std::string> waits;
  std::function<void(const std::string&)> whileWaiting;
};

// The export step on its own, as the two process classes run it.
class ExportProcess : public clsCitationExport {
 public:
  using Rows = std::function<std::shared_ptr<ado::Recordset>()>;
  explicit ExportProcess(Rows rows) : rows_(std::move(rows)) {}
  bool Export() override { return ExportCitations(3, rows_); }

 private:
  Rows rows_;
};

class CitationExportTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    previous_ = SetProcessProgress(&progress);
    // A run of the same name is waited for a second before it is given up.
    wait_ = process::SetExportLockWait(1);
    ClearProcessSent(3);
    db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Synopsis, SetAmt, DeletedRecord)"
                  " values ('10.1', 'Expired meter', 'Meter', 'Parked, expired', 350000, 0)");
    file = (folder.path() / "notices.txt").string();
  }
  void TearDown() override {
    process::SetExportStopHook(nullptr);
    process::SetExportFlock(nullptr);
    process::SetExportLockWait(wait_);
    SetProcessProgress(previous_);
    ScreenTest::TearDown();
  }

  // The notice rows of request 41: status 4, no day count.
  static std::shared_ptr<ado::Recordset> NoticeRows() {
    return process::RecordsetOf(GetBroker().Request(bkrCitation_Status_Days_Ex, {Variant(int16_t{4}), Variant(int32_t{0})}));
  }
  int32_t Store(int32_t number, const std::string& columns, const std::string& values) {
    db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID" + columns + ") values (7, " +
                  std::to_string(number) + ", 4, 0, (select min(UniqueID) from ordinance)" + values + ")");
    auto rows = ado::Recordset::Create();
    rows->Open("select UniqueID from citation where Citation = " + std::to_string(number), db());
    return rows->Fields(0).Value().toLong();
  }
  std::string Read(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  std::string Run(ExportProcess::Rows rows) {
    ExportProcess process(std::move(rows));
    process.setFileName(file);
    EXPECT_FALSE(process.Export());
    return process.Log();
  }
  // A line of the file from its values in file form, the rest empty.
  static std::string FileLine(const std::map<std::string, std::string>& values) {
    std::string line;
    for (const char* name : process::kExportNames) {
      auto found = values.find(name);
      line += std::string(line.empty() ? "" : ",") + "\"" + (found == values.end() ? "" : found->second) + "\"";
    }
    return line + "\r\n";
  }
  static std::string Header() {
    std::vector<std::string> names(process::kExportNames.begin(), process::kExportNames.end());
    return ExportLine(names);
  }
  void KeepAnEarlierFile() const { std::ofstream(file) << "an earlier file"; }
  // A step that failed: its one box, the run finished, the earlier file as it was and
  // alone in its folder, nothing recorded as sent.
  void ExpectTheEarlierFileKept(const std::string& log) {
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).title, "");
    EXPECT_NE(log.find(" Finished\r\n"), std::string::npos);
    EXPECT_EQ(Read(file), "an earlier file");
    EXPECT_EQ(Files(), std::vector<std::string>{"notices.txt"});
    EXPECT_TRUE(ProcessSentCitations(3).empty());
  }
  // The files in the file's folder: nothing but the file itself may stay.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The rows of one citation as request 41 answers them, every name of the file among them.
  static ExportProcess::Rows CitationRows(int32_t number) {
    return [number] {
      return process::RecordsetOf(CallersRecordset(
          "select c.*, o.OrdinancePrint as ordinancePrint, o.Synopsis as synopsis, '' as Zone, '' as Location"
          " from citation c left join ordinance o on o.UniqueID = c.OrdinanceID where c.Citation = " +
          std::to_string(number)));
    };
  }
  // The rows of the citations numbered `numbers` ("1, 2") as request 41 answers them.
  static ExportProcess::Rows NumberedRows(const std::string& numbers) {
    return [numbers] {
      return process::RecordsetOf(CallersRecordset(
          "select c.*, o.OrdinancePrint as ordinancePrint, o.Synopsis as synopsis, '' as Zone, '' as Location"
          " from citation c left join ordinance o on o.UniqueID = c.OrdinanceID where c.Citation in (" +
          numbers + ") order by c.Citation"));
    };
  }
  // A run at another workstation: a connection of its own to the database, while the run
  // of this one (if any) stays where it is.
  std::unique_ptr<ExportProcess> RunElsewhere(ExportProcess::Rows rows) {
    LibraryState& state = LibraryState::Current();
    auto here = std::exchange(state.SharedConnection, database.open());
    // A writer there is waited for a short while too.
    state.SharedConnection->CommandTimeout = 1;
    const int32_t depth = std::exchange(state.transactionDepth, 0);
    auto process = std::make_unique<ExportProcess>(std::move(rows));
    process->setFileName(file);
    process->Export();
    state.SharedConnection->Close();
    state.SharedConnection = here;
    state.transactionDepth = depth;
    return process;
  }
  std::string RecordedName() const { return std::filesystem::absolute(file).lexically_normal().string(); }

  // A clerk's account on this workstation: its user and its one group.
  struct Account {
    uid_t user;
    gid_t group;
  };
  static constexpr gid_t kClerks = 64000;
  static constexpr Account kFirstClerk{64001, kClerks}, kSecondClerk{64002, kClerks}, kOutsider{64003, 64003};

  // The export folder of a group of clerk accounts, as an administrator sets it up: the
  // group's, every file made in it of the group (setgid), writable by the group and open to
  // any account to look into, so that only the files' own modes keep other accounts out.
  // The test's database is opened to every account.
  void ShareTheFolder() {
    namespace fs = std::filesystem;
    fs::permissions(folder.path(), fs::perms(0755));
    const fs::path shared = folder.path() / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), 0, kClerks), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 02775), 0);
    file = (shared / "notices.txt").string();
    fs::permissions(database.dir().path(), fs::perms(0777));
    for (const auto& entry : fs::directory_iterator(database.dir().path()))
      fs::permissions(entry.path(), fs::perms(0666));
  }

  // What a step run under another account did.
  struct AccountRun {
    bool ended = false;      // by itself, within the bound
    int status = 0;          // as waitpid tells it
    bool succeeded = false;  // what the step answered
    std::string said;        // what it told: its log, its boxes
  };
  // Runs `step` in a process of its own as `account` (its user, its group, no other groups,
  // `umask` its umask), as another clerk's program on a connection of its own. A step that
  // has not ended within a minute (one waiting on a file for ever) is killed: the run then
  // says it did not end.
  AccountRun RunAs(const Account& account, mode_t umask, const std::function<bool(std::string&)>& step) {
    const AccountRan ran = RunAsAccount(account.user, {account.group}, umask, [&] {
      // The test's session stays open for the parent.
      new std::shared_ptr<ado::Connection>(LibraryState::Current().SharedConnection);
      // Nothing painted: the painter's threads stayed with the parent.
      for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
      bool succeeded = false;
      std::string said;
      try {
        LibraryState::Current().SharedConnection = database.open();
        for (int box = 0; box < 4; ++box) user.Then({"", vbOK});
        succeeded = step(said);
      } catch (const std::exception& e) {
        said += std::string("\nraised: ") + e.what();
      }
      for (size_t box = 0; box < user.size(); ++box) said += "\nbox: " + user.shown(box).text;
      return (succeeded ? "1" : "0") + said;
    });
    AccountRun run;
    run.ended = ran.ended;
    run.status = ran.status;
    // The step's answer comes after its mark of success; a process that could not become the
    // account answers without one.
    const bool marked = !ran.told.empty() && (ran.told[0] == '0' || ran.told[0] == '1');
    run.succeeded = marked && ran.told[0] == '1';
    run.said = marked ? ran.told.substr(1) : ran.told;
    return run;
  }
  // The export step as RunAs runs it: whether it succeeded; its log and boxes told.
  std::function<bool(std::string&)> Exports(const char* killedAt = nullptr, ExportProcess::Rows rows = &NoticeRows) {
    return [this, killedAt, rows](std::string& said) {
      if (killedAt)
        process::SetExportStopHook([killedAt](const char* reached) {
          if (std::string(killedAt) == reached) ::kill(::getpid(), SIGKILL);
        });
      ExportProcess process(rows);
      process.setFileName(file);
      process.Export();
      said = process.Log();
      return process.Success();
    };
  }
  // The notice mark as RunAs runs it, telling how many it moved.
  static bool Marks(std::string& said) {
    ProcNICLetter mark;
    const bool marked = mark.Mark();
    said = mark.Log() + "moved " + std::to_string(mark.Affected());
    return marked;
  }

  TempDir folder;
  std::string file;
  RecordedProgress progress;

 private:
  IProcessProgress* previous_ = nullptr;
  int wait_ = 0;
};

// A file system without locks, as some network and FUSE mounts are.
int RefusedFlock(int, int) {
  errno = EOPNOTSUPP;
  return -1;
}

TEST_P(CitationExportTest, NoRowsWritesTheHeaderAloneWithThreeLogLinesAndNoProgress) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const std::string log = Run(&NoticeRows);
  EXPECT_EQ(Read(file), Header());
  EXPECT_EQ(log, "9/3/2004 5:30:00 PM Started\r\nOpening [" + file + "]\r\n9/3/2004 5:30:00 PM Finished\r\n");
  EXPECT_TRUE(progress.calls.empty());
  EXPECT_EQ(user.size(), 0u);
  EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
}

TEST_P(CitationExportTest, RowsAreWrittenWholeInWindows1252AndRecordedAsSent) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const int32_t first = Store(1,
                              ", CitDate, CitTime, SetFineAmt, Remarks, OwnerLName, OwnerFName",
                              ", '2004-03-15', '1899-12-30 00:00:00', 250000, 'late, again\r\nand \"twice\"',"
                              " '\xC3\x89tienne', 'Ann'");
  const int32_t second = Store(2, ", CitDate, CitTime, Remarks, OwnerLName",
                               ", '2004-03-16 09:05:00', '1899-12-30 14:30:00', 'one\ntwo', 'M\xC4\x80ori'");
  KeepAnEarlierFile();
  const std::string log = Run(&NoticeRows);
  // Both rows as the file holds them: three lines, since the CR LF in the first remark
  // breaks it, the LF of the second written CR LF, "\xC3\x89" as byte C9, Ā as "?".
  const std::string expected =
      Header() +
      FileLine({{"UniqueID", std::to_string(first)}, {"Book", "7"}, {"Citation", "1"}, {"Status", "4"},
                {"CitDate", "3/15/2004"}, {"CitTime", "12:00:00 AM"}, {"OrdinanceID", "1"}, {"SetFineAmt", "25.00"},
                {"Remarks", "late, again\r\nand \"\"twice\"\""}, {"OwnerLName", "\xC9tienne"}, {"OwnerFName", "Ann"},
                {"ordinancePrint", "Meter"}, {"synopsis", "Parked, expired"}}) +
      FileLine({{"UniqueID", std::to_string(second)}, {"Book", "7"}, {"Citation", "2"}, {"Status", "4"},
                {"CitDate", "3/16/2004 9:05:00 AM"}, {"CitTime", "2:30:00 PM"}, {"OrdinanceID", "1"},
                {"Remarks", "one\r\ntwo"}, {"OwnerLName", "M?ori"}, {"ordinancePrint", "Meter"},
                {"synopsis", "Parked, expired"}});
  EXPECT_EQ(Read(file), expected);
  EXPECT_EQ(progress.calls, (std::vector<std::string>{"1/2", "2/2"}));
  EXPECT_NE(log.find("Citation 7-2: a character with no Windows-1252 form was written as \"?\"\r\n"), std::string::npos);
  EXPECT_EQ(log.find("Citation 7-1:"), std::string::npos);
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{first, second}));
  // Names and addresses: never readable by an account outside the folder's group.
  const mode_t umask = ::umask(0);
  ::umask(umask);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0660u & ~umask);
  EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
  EXPECT_EQ(user.size(), 0u);
}

TEST_P(CitationExportTest, ARowLackingANameShowsTheBoxAndLeavesTheEarlierFileAsItWas) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Store(1, "", "");
  KeepAnEarlierFile();
  user.Then({"", vbOK});
  const std::string log = Run([this] {
    auto rows = ado::Recordset::Create();
    rows->Open("select UniqueID, Book from citation", db(), ado::adOpenStatic);
    return rows;
  });
  ExpectTheEarlierFileKept(log);
}

TEST_P(CitationExportTest, AFolderThatCannotBeWrittenShowsTheBoxAndRecordsNothing) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Store(1, "", "");
  file = (folder.path() / "missing" / "notices.txt").string();
  user.Then({"", vbOK});
  const std::string log = Run(&NoticeRows);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_NE(user.shown(0).text.find("notices.txt"), std::string::npos);
  EXPECT_NE(log.find(" Finished\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(ProcessSentCitations(3).empty());
}

// The database refusing the record of what was sent: the new file is taken back, nothing of
// it stays behind, the earlier file of the name is under it again as it was.
TEST_P(CitationExportTest, ARecordThatCannotBeCommittedLeavesNoFileBehind) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Store(1, "", "");
  if (GetParam() == ado::Backend::PostgreSQL) {
    db()->Execute("alter table processsent add constraint refused check (Major <> 3)");
  } else {
    db()->Execute("create trigger refused before insert on processsent when new.Major = 3 begin "
                  "select raise(abort, 'refused'); end");
  }
  KeepAnEarlierFile();
  user.Then({"", vbOK});
  const std::string log = Run(&NoticeRows);
  ExpectTheEarlierFileKept(log);
  EXPECT_NE(log.find("refused"), std::string::npos) << log;
  EXPECT_NE(log.find("The earlier file was put back.\r\n"), std::string::npos) << log;
}

// The file cannot take its name (a folder holds it): the temporary file goes and the record
// committed for it is taken back.
TEST_P(CitationExportTest, ARenameThatFailsTakesTheRecordBack) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Store(1, "", "");
  std::filesystem::create_directory(file);
  std::ofstream(file + "/inside") << "kept";
  user.Then({"", vbOK});
  const std::string log = Run(&NoticeRows);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_NE(user.shown(0).text.find("Cannot write " + file), std::string::npos) << user.shown(0).text;
  EXPECT_NE(log.find(" Finished\r\n"), std::string::npos);
  EXPECT_EQ(Files(), std::vector<std::string>{"notices.txt"});
  EXPECT_EQ(Read(file + "/inside"), "kept");
  EXPECT_TRUE(ProcessSentCitations(3).empty());
}

// The citations a notice file holds: the first field of each row.
std::vector<int32_t> Carried(const std::string& bytes) {
  std::vector<int32_t> ids;
  std::istringstream lines(bytes);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() < 3 || line[0] != '"' || !std::isdigit(static_cast<unsigned char>(line[1]))) continue;
    ids.push_back(std::stoi(line.substr(1)));
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Written again under its name, a file takes back the record of what it no longer carries,
// in the same transaction as its new record; what another file still carries stays.
TEST_P(CitationExportTest, AFileWrittenAgainKeepsOnlyTheRecordOfWhatItNowCarries) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const int32_t a = Store(1, "", "");
  const int32_t b = Store(2, "", "");
  const int32_t c = Store(3, "", "");
  db()->Execute("update citation set Status = 7 where UniqueID = " + std::to_string(c));
  const std::string other = file;
  file = (folder.path() / "other.txt").string();
  Run(&NoticeRows);
  file = other;
  Run(&NoticeRows);
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{a, b}));

  db()->Execute("update citation set Status = 7 where UniqueID in (" + std::to_string(a) + ", " + std::to_string(b) + ")");
  db()->Execute("update citation set Status = 4 where UniqueID = " + std::to_string(c));
  ExportProcess again(&NoticeRows);
  again.setFileName(file);
  again.Export();
  EXPECT_TRUE(again.Success()) << again.Results();
  EXPECT_EQ(again.Affected(), 1);
  EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{c});
  // other.txt still carries a and b.
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{a, b, c}));
  EXPECT_EQ(FileSentCitations(3, file), std::vector<int32_t>{c});

  file = (folder.path() / "other.txt").string();
  Run(&NoticeRows);
  EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{c});
  EXPECT_EQ(user.size(), 0u);
}

// An export removes only the leftovers of its own file name, and never the file of a run of
// that name that is still going (here, or on another workstation sharing the folder).
TEST_P(CitationExportTest, OnlyTheLeftoversOfTheSameNameThatNoRunHoldsAreRemoved) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Store(1, "", "");
  for (const char* name : {".notices.txt.part-Ab12Cd", ".notices.txt.prev-Ab12Cd", ".other.txt.part-Ab12Cd",
                           ".Notices.txt.part-Ab12Cd"})
    std::ofstream(folder.path() / name) << "left";
  process::ExportTemp running(file);
  running.Write("half of it");
  const std::string log = Run(&NoticeRows);
  for (const char* gone : {".notices.txt.part-Ab12Cd", ".notices.txt.prev-Ab12Cd"}) {
    EXPECT_NE(log.find("Removed " + (folder.path() / gone).string() + ", left by a run that did not finish\r\n"),
              std::string::npos)
        << log;
  }
  std::vector<std::string> names = Files();
  std::sort(names.begin(), names.end());
  std::vector<std::string> kept{running.path().filename().string(), ".Notices.txt.part-Ab12Cd",
                                ".other.txt.part-Ab12Cd", "notices.txt", ".notices.txt.writer"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names, kept);
  EXPECT_EQ(log.find(running.path().filename().string()), std::string::npos) << log;
  // The run still going finishes whole.
  running.Finish();
  EXPECT_EQ(Read(running.path().string()), "half of it");
  EXPECT_EQ(user.size(), 0u);
}

// A run killed at each point of putting its file in place: until the file has taken its
// name, the earlier file and its whole record stay as they were; once its record is
// committed, the file and its record agree. From the note of its replace (committed before
// its file takes the name) until that commit, the note stands, and with it the notice mark
// refuses and changes nothing. The next run of the name puts the earlier file back
// from what the killed one kept aside, or, once the note says the killed run's file took the
// name, takes that file as written; or removes what it left; logs it, and ends with the
// file and its record agreeing; the mark then moves what the file carries.
TEST_P(CitationExportTest, ARunKilledAtAnyPointLeavesTheEarlierRecordUntilItsOwnIsCommitted) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  struct Case {
    const char* point;
    bool newFile;      // the file under the name is the new one
    bool newRecorded;  // the new file's record is committed (else the earlier one stands)
  };
  const Case cases[] = {
      {"written", false, false},
      {"forgotten", false, false},
      {"renamed", true, false},
      {"placed", true, false},
      {"recorded", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    db()->Execute("delete from citation");
    ClearProcessSent(3);
    std::filesystem::remove_all(file);
    const int32_t dropped = Store(1, "", "");
    const int32_t kept = Store(2, "", "");
    Run(&NoticeRows);
    ASSERT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{dropped, kept}));
    db()->Execute("update citation set Status = 7 where UniqueID = " + std::to_string(dropped));
    const int32_t added = Store(3, "", "");

    const pid_t child = ::fork();
    if (child == 0) {
      // A killed workstation: a session of its own, which the database ends with it. The
      // test's session stays open for the parent.
      new std::shared_ptr<ado::Connection>(LibraryState::Current().SharedConnection);
      LibraryState::Current().SharedConnection = database.open();
      process::SetExportStopHook([point = std::string(c.point)](const char* reached) {
        if (point == reached) ::kill(::getpid(), SIGKILL);
      });
      ExportProcess process(&NoticeRows);
      process.setFileName(file);
      process.Export();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the run did not reach " << c.point;

    const std::vector<int32_t> earlierSet{dropped, kept};
    const std::vector<int32_t> newSet{kept, added};
    EXPECT_EQ(Carried(Read(file)), c.newFile ? newSet : earlierSet);
    EXPECT_EQ(ProcessSentCitations(3), c.newRecorded ? newSet : earlierSet);
    EXPECT_EQ(FileSentCitations(3, RecordedName()), c.newRecorded ? newSet : earlierSet);

    size_t left = 0;
    for (const std::string& name : Files())
      if (name != "notices.txt" && name != ".notices.txt.lock" &&
          name != ".notices.txt.writer") ++left;
    EXPECT_EQ(left, 1u) << "the killed run leaves its temporary or its earlier file";
    const bool settled = c.newFile == c.newRecorded;
    // From its note on until its record, the killed run's note stands.
    const std::string point = c.point;
    const bool noted = point == "forgotten" || point == "renamed" || point == "placed";
    if (noted) {
      user.Then({"The export to " + RecordedName() + " did not finish", vbOK});
      ProcNICLetter refused;
      EXPECT_FALSE(refused.Mark());
      EXPECT_EQ(user.size(), 1u);
      EXPECT_EQ(ProcessSentCitations(3), earlierSet);
      EXPECT_EQ(Carried(Read(file)), c.newFile ? newSet : earlierSet);
      user.clear();
    }
    const std::string log = Run(&NoticeRows);
    if (settled) {
      EXPECT_NE(log.find("Removed " + folder.path().string() + "/.notices.txt."), std::string::npos) << log;
      EXPECT_NE(log.find(", left by a run that did not finish\r\n"), std::string::npos) << log;
    } else if (point == "placed") {
      // Its note says its file took the name: what the file carries is recorded as sent.
      EXPECT_NE(log.find("Took " + file + " as written by the run that did not finish ("), std::string::npos) << log;
      EXPECT_NE(log.find(": the citations it carries are recorded as sent\r\n"), std::string::npos) << log;
    } else {
      EXPECT_NE(log.find("Put back " + file + " from " + folder.path().string() + "/.notices.txt.prev-"),
                std::string::npos)
          << log;
      EXPECT_NE(log.find(": the run that replaced it did not finish\r\n"), std::string::npos) << log;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
    EXPECT_EQ(Carried(Read(file)), newSet);
    EXPECT_EQ(ProcessSentCitations(3), newSet);
    EXPECT_EQ(FileSentCitations(3, RecordedName()), newSet);
    ProcNICLetter mark;
    EXPECT_TRUE(mark.Mark()) << mark.Results();
    EXPECT_EQ(mark.Affected(), 2);
    EXPECT_TRUE(ProcessSentCitations(3).empty());
  }
  EXPECT_EQ(user.size(), 0u);
}

// Two workstations export one name at once, the second starting while the first holds it
// (its record written but not committed, or its file renamed into place and the record not
// yet committed): the second waits a short while, then stops with a box naming the file and
// records nothing; the first ends with the file and its record agreeing. With and without
// the folder's locks: where the file system refuses them, the database's lock on the name
// alone holds, which the first run keeps from its note to its record.
TEST_P(CitationExportTest, ASecondRunOfTheSameNameWaitsThenStopsAndRecordsNothing) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  struct Case {
    const char* point;
    bool folderLocks;
  };
  const Case cases[] = {{"forgotten", true}, {"renamed", true},  {"placed", true},
                        {"forgotten", false}, {"renamed", false}, {"placed", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.folderLocks ? " with" : " without") + " the folder's locks");
    process::SetExportFlock(c.folderLocks ? nullptr : &RefusedFlock);
    db()->Execute("delete from citation");
    ClearProcessSent(3);
    std::filesystem::remove_all(file);
    const int32_t earlier = Store(1, "", "");
    Run(CitationRows(1));
    ASSERT_EQ(FileSentCitations(3, RecordedName()), std::vector<int32_t>{earlier});
    const int32_t first = Store(2, "", "");
    Store(3, "", "");

    user.Then({"", vbOK});
    std::unique_ptr<ExportProcess> second;
    bool started = false;  // the second run passes the same points
    process::SetExportStopHook([&, point = std::string(c.point)](const char* reached) {
      if (point != reached || started) return;
      started = true;
      second = RunElsewhere(CitationRows(3));
    });
    ExportProcess process(CitationRows(2));
    process.setFileName(file);
    process.Export();
    process::SetExportStopHook(nullptr);

    ASSERT_NE(second, nullptr) << "the first run did not reach " << c.point;
    EXPECT_FALSE(second->Success());
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user.shown(0).text.find("Cannot write " + file + ": another export of this file is running"),
              std::string::npos)
        << user.shown(0).text;
    EXPECT_NE(second->Log().find(" Finished\r\n"), std::string::npos);
    EXPECT_TRUE(process.Success()) << process.Results();
    EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{first});
    EXPECT_EQ(FileSentCitations(3, RecordedName()), std::vector<int32_t>{first});
    EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{first});
    EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
    user.clear();
  }
}

// Where the file system refuses locks, a file of the name is replaced as anywhere else.
TEST_P(CitationExportTest, AnEarlierFileIsReplacedWhereTheFileSystemRefusesLocks) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  process::SetExportFlock(&RefusedFlock);
  const int32_t a = Store(1, "", "");
  Run(&NoticeRows);
  db()->Execute("update citation set Status = 7 where UniqueID = " + std::to_string(a));
  const int32_t b = Store(2, "", "");
  ExportProcess again(&NoticeRows);
  again.setFileName(file);
  again.Export();
  EXPECT_TRUE(again.Success()) << again.Results();
  EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{b});
  EXPECT_EQ(FileSentCitations(3, RecordedName()), std::vector<int32_t>{b});
  EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{b});
  EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
  EXPECT_EQ(user.size(), 0u);
}

// A replace whose record the database refuses leaves the earlier file and its whole record
// as they were, with and without the folder's locks.
TEST_P(CitationExportTest, AReplaceThatFailsLeavesTheEarlierFileAndItsRecord) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  for (const bool folderLocks : {true, false}) {
    SCOPED_TRACE(folderLocks ? "with the folder's locks" : "without them");
    process::SetExportFlock(folderLocks ? nullptr : &RefusedFlock);
    db()->Execute("delete from citation");
    ClearProcessSent(3);
    const int32_t a = Store(1, "", "");
    const int32_t b = Store(2, "", "");
    Run(&NoticeRows);
    const std::string before = Read(file);
    db()->Execute("update citation set Status = 7 where UniqueID = " + std::to_string(a));
    Store(3, "", "");
    if (GetParam() == ado::Backend::PostgreSQL) {
      db()->Execute("alter table processsent add constraint refused check (Major <> 3) not valid");
    } else {
      db()->Execute("create trigger refused before insert on processsent when new.Major = 3 begin "
                    "select raise(abort, 'refused'); end");
    }
    user.Then({"", vbOK});
    const std::string log = Run(&NoticeRows);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(log.find("The earlier file was put back.\r\n"), std::string::npos) << log;
    EXPECT_EQ(Read(file), before);
    EXPECT_EQ(FileSentCitations(3, RecordedName()), (std::vector<int32_t>{a, b}));
    EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{a, b}));
    EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
    if (GetParam() == ado::Backend::PostgreSQL) {
      db()->Execute("alter table processsent drop constraint refused");
    } else {
      db()->Execute("drop trigger refused");
    }
    user.clear();
  }
}

// A lock file of the name that another account left behind or holds. The export runs as this
// account with root's override of file permissions set aside; the lock file is another
// account's (uid 65534). One it may only read is locked read-only; one it may not even read
// and that no process holds is removed; either way, one that no run holds never stops the
// export. One that a run holds is waited for, then the export stops as for any other run.
TEST_P(CitationExportTest, ALockFileOfAnotherAccountIsTakenUnlessARunHoldsIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a file of another account (uid 65534) needs root";
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const std::string lock = (folder.path() / ".notices.txt.lock").string();
  struct Case {
    const char* name;
    mode_t mode;
    bool held;
  };
  const Case cases[] = {
      {"left readable, as the umask makes it", 0644, false},
      {"left unreadable, as an earlier version or a umask of 077 made it", 0600, false},
      {"held by a run, readable", 0644, true},
      {"held by a run, unreadable", 0600, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("delete from citation");
    ClearProcessSent(3);
    std::filesystem::remove(file);
    std::filesystem::remove(folder.path() / ".notices.txt.writer");
    const int32_t one = Store(1, "", "");
    std::ofstream{lock};
    ASSERT_EQ(::chmod(lock.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
    const int holder = c.held ? ::open(lock.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (c.held) ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
    if (c.held) user.Then({"", vbOK});
    progress.waits.clear();
    std::string log;
    {
      FilePermissionsApply asAnotherAccount;
      ASSERT_TRUE(asAnotherAccount.applied());
      log = Run(&NoticeRows);
    }
    if (c.held) {
      ::close(holder);
      ASSERT_EQ(user.size(), 1u);
      EXPECT_NE(user.shown(0).text.find("Cannot write " + file + ": another export of this file is running"),
                std::string::npos)
          << user.shown(0).text;
      EXPECT_EQ(progress.waits, std::vector<std::string>{"Waiting for another export of notices.txt to finish"});
      EXPECT_FALSE(std::filesystem::exists(file));
      EXPECT_TRUE(ProcessSentCitations(3).empty());
      std::filesystem::remove(lock);
    } else {
      EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
      EXPECT_TRUE(progress.waits.empty());
      EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{one});
      EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{one});
    }
    const std::vector<std::string> placed{".notices.txt.writer", "notices.txt"};
    EXPECT_EQ(Files(), c.held ? std::vector<std::string>{} : placed) << log;
    user.clear();
  }
}

// The name's lock file takes the mode the umask gives, so that every account that can write
// the folder may lock it; one that cannot be used is named in the message.
TEST_P(CitationExportTest, TheLockFileTakesTheUmasksModeAndAMessageAboutItNamesIt) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const int32_t one = Store(1, "", "");
  const std::string lock = (folder.path() / ".notices.txt.lock").string();
  const mode_t umask = ::umask(027);
  mode_t mode = 0;
  process::SetExportStopHook([&](const char* point) {
    struct stat info {};
    if (std::string(point) == "forgotten" && ::stat(lock.c_str(), &info) == 0) mode = info.st_mode & 0777;
  });
  Run(&NoticeRows);
  ::umask(umask);
  EXPECT_EQ(mode, 0640u);
  EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{one});

  std::filesystem::create_directory(lock);
  db()->Execute("update citation set Status = 7");
  Store(2, "", "");
  user.Then({"", vbOK});
  Run(&NoticeRows);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_NE(user.shown(0).text.find("Cannot write " + file + ": its lock file " + lock + " cannot be used: "),
            std::string::npos)
      << user.shown(0).text;
  EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{one});
  EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{one});
}

// Another writer of the database (an import, a purge, a HotSync) is no run of the name. On
// SQLite, whose write lock the record needs, the export waits for it as any write waits (the
// connection's time-out, past the short wait for a run of the name), says so, and finishes
// once the writer has; a writer that keeps the database past the time-out stops it with a
// box naming the database as busy, recording nothing. On PostgreSQL the export does not wait
// for such a writer at all.
TEST_P(CitationExportTest, AnotherWriterIsWaitedForAsAnyWriteAndABusyDatabaseIsSaidToBeBusy) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  auto connection = LibraryState::Current().RequireConnection();
  const int32_t timeout = std::exchange(connection->CommandTimeout, 4);
  const int32_t one = Store(1, "", "");
  auto writer = database.open();
  writer->BeginTrans();
  writer->Execute("update citation set Remarks = 'purging' where Citation = 1");
  std::optional<std::chrono::steady_clock::time_point> since;
  progress.whileWaiting = [&](const std::string&) {
    if (writer->TransactionLevel() == 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (!since) since = now;
    if (now - *since > std::chrono::seconds(process::ExportLockWait()) + std::chrono::milliseconds(500))
      writer->CommitTrans();
  };
  Run(&NoticeRows);
  progress.whileWaiting = nullptr;
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
  EXPECT_EQ(progress.waits, sqlite ? std::vector<std::string>{"Waiting for the database"} : std::vector<std::string>{});
  EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{one});
  EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{one});
  if (writer->TransactionLevel() > 0) writer->CommitTrans();

  if (sqlite) {
    connection->CommandTimeout = 2;
    db()->Execute("update citation set Status = 7");
    Store(2, "", "");
    writer->BeginTrans();
    user.Then({"", vbOK});
    Run(&NoticeRows);
    writer->RollbackTrans();
    ASSERT_EQ(user.size(), 1u);
    const std::string& text = user.shown(0).text;
    EXPECT_NE(text.find("Cannot write " + file + ": the database \""), std::string::npos) << text;
    EXPECT_NE(text.find("\" is busy with another change (an import, a purge or a HotSync); try again when it has "
                        "finished"),
              std::string::npos)
        << text;
    EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{one});
    EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{one});
    EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
  }
  connection->CommandTimeout = timeout;
  writer->Close();
}

// Two clerk accounts of one group share an export folder (setgid, the group's): each exports,
// replaces and marks what the other wrote, also after a run of the other was killed between
// its rename and its commit, under a umask that lets the group write (002) and one that
// lets it only read (027). What the exports make (the file, the file kept aside, the lock,
// the folder's token) takes 0660 less the umask, so that an account outside the group can
// read none of it.
TEST_P(CitationExportTest, EveryAccountOfTheFoldersGroupExportsReplacesAndMarksAndNoOtherReads) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other accounts needs root";
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ASSERT_NO_FATAL_FAILURE(ShareTheFolder());
  const std::string shared = std::filesystem::path(file).parent_path().string();
  for (const mode_t umask : {mode_t{002}, mode_t{027}}) {
    SCOPED_TRACE("umask 0" + std::to_string(umask));
    const mode_t mode = 0660 & ~umask;
    db()->Execute("delete from citation");
    ClearProcessSent(3);
    std::filesystem::remove(file);
    const int32_t a = Store(1, "", "");
    const int32_t b = Store(2, "", "");

    AccountRun run = RunAs(kFirstClerk, umask, Exports());
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(run.succeeded) << run.said;
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(info.st_uid, kFirstClerk.user);
    EXPECT_EQ(info.st_gid, kClerks);
    EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{a, b}));

    // The first clerk's replace killed once its file has its name: the file kept aside, the
    // new one and the lock stay behind.
    db()->Execute("update citation set Status = 7 where UniqueID = " + std::to_string(a));
    const int32_t c = Store(3, "", "");
    run = RunAs(kFirstClerk, umask, Exports("renamed"));
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.said;
    std::vector<std::string> made;
    for (const auto& entry : std::filesystem::directory_iterator(shared)) {
      made.push_back(entry.path().string());
      ASSERT_EQ(::lstat(entry.path().c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 07777, mode) << entry.path();
      EXPECT_EQ(info.st_gid, kClerks) << entry.path();
    }
    EXPECT_EQ(made.size(), 4u) << "the file, the earlier one kept aside, the lock, the folder's token";
    run = RunAs(kOutsider, umask, [&](std::string& said) {
      for (const std::string& path : made) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        if (fd >= 0 || errno != EACCES) said += "\nread " + path + ": " + std::strerror(fd >= 0 ? 0 : errno);
      }
      return said.empty();
    });
    EXPECT_TRUE(run.ended && run.succeeded) << run.said;

    // The second clerk replaces the name, then the first marks what the second sent.
    run = RunAs(kSecondClerk, umask, Exports());
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(run.succeeded) << run.said;
    EXPECT_EQ(Carried(Read(file)), (std::vector<int32_t>{b, c}));
    EXPECT_EQ(FileSentCitations(3, RecordedName()), (std::vector<int32_t>{b, c}));
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    EXPECT_EQ(info.st_uid, kSecondClerk.user);
    EXPECT_EQ(info.st_gid, kClerks);
    EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));

    run = RunAs(kFirstClerk, umask, &Marks);
    ASSERT_TRUE(run.ended);
    EXPECT_TRUE(run.succeeded) << run.said;
    EXPECT_NE(run.said.find("moved 2"), std::string::npos) << run.said;
    EXPECT_TRUE(ProcessSentCitations(3).empty());
  }
}

// Two clerk accounts of one group: the first exports citations 1 and 2, then its export of 3
// and 4 to the same name is killed once its file has taken the name; the second clerk exports
// 3 and 4. Where the first clerk's umask keeps the group out (077), the second cannot read
// what is under the name, so nothing tells whether the killed run's file took it: its export
// refuses, naming the file and the account that owns it, and leaves the database as it was
// (the note stands, the mark refuses). Where the group may read (027), it settles and
// replaces. Either way the mark never moves 1 and 2, which no file that left carried.
TEST_P(CitationExportTest, AFileThisAccountCannotReadStopsTheSettlementAndTheNoteStays) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other accounts needs root";
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ASSERT_NO_FATAL_FAILURE(ShareTheFolder());
  for (const mode_t umask : {mode_t{077}, mode_t{027}}) {
    SCOPED_TRACE(umask == 077 ? "umask 077" : "umask 027");
    db()->Execute("delete from citation");
    ClearProcessSent(3);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
      std::filesystem::remove(entry.path());
    const int32_t a1 = Store(1, "", ""), a2 = Store(2, "", ""), b3 = Store(3, "", ""), b4 = Store(4, "", "");
    const std::vector<int32_t> a{a1, a2}, b{b3, b4};
    AccountRun run = RunAs(kFirstClerk, umask, Exports(nullptr, NumberedRows("1, 2")));
    ASSERT_TRUE(run.ended && run.succeeded) << run.said;
    run = RunAs(kFirstClerk, umask, Exports("renamed", NumberedRows("3, 4")));
    ASSERT_TRUE(WIFSIGNALED(run.status)) << run.said;
    ASSERT_EQ(Carried(Read(file)), b);

    run = RunAs(kSecondClerk, umask, Exports(nullptr, NumberedRows("3, 4")));
    ASSERT_TRUE(run.ended) << run.said;
    if (umask == 077) {
      EXPECT_FALSE(run.succeeded) << run.said;
      EXPECT_NE(run.said.find("Path/File access error. Cannot write " + file + ": " + file +
                              " belongs to the account numbered " + std::to_string(kFirstClerk.user) +
                              " and this account"),
                std::string::npos)
          << run.said;
      EXPECT_NE(run.said.find("cannot read it (Permission denied)"), std::string::npos) << run.said;
      EXPECT_EQ(run.said.find("as it was"), std::string::npos) << run.said;
      // As if it had not run: the note stands and the mark refuses.
      EXPECT_TRUE(ExportNoteOf(3, RecordedName()));
      EXPECT_EQ(ProcessSentCitations(3), a);
      run = RunAs(kSecondClerk, umask, &Marks);
      EXPECT_FALSE(run.succeeded) << run.said;
      EXPECT_NE(run.said.find("The export to " + RecordedName() + " did not finish"), std::string::npos) << run.said;
      EXPECT_TRUE(ProcessSentCitations(3) == a);
      // The clerk whose file it is exports again.
      run = RunAs(kFirstClerk, umask, Exports(nullptr, NumberedRows("3, 4")));
      ASSERT_TRUE(run.ended && run.succeeded) << run.said;
    } else {
      EXPECT_TRUE(run.succeeded) << run.said;
    }
    EXPECT_NE(run.said.find("Put back " + file + " from "), std::string::npos) << run.said;
    EXPECT_EQ(Carried(Read(file)), b);
    EXPECT_EQ(ProcessSentCitations(3), b);
    EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
    run = RunAs(kSecondClerk, umask, &Marks);
    EXPECT_TRUE(run.succeeded) << run.said;
    EXPECT_NE(run.said.find("moved 2"), std::string::npos) << run.said;
    // 1 and 2 were never sent: still waiting for their notice.
    auto rows = ado::Recordset::Create();
    rows->Open("select Citation from citation where Status = 4 order by Citation", db());
    std::vector<int32_t> waiting;
    for (; !rows->Eof(); rows->MoveNext()) waiting.push_back(rows->Fields(0).Value().toLong());
    EXPECT_EQ(waiting, (std::vector<int32_t>{1, 2}));
  }

  // Killed once its note says its file took the name: the second clerk takes that file as
  // written, which is true whatever becomes of its own export, and removes the earlier file
  // the first kept, which it may not even open. It cannot keep the file under the name aside
  // to replace it, so its export stops, naming the file and the account that owns it.
  db()->Execute("delete from citation");
  ClearProcessSent(3);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
    std::filesystem::remove(entry.path());
  Store(1, "", "");
  Store(2, "", "");
  const int32_t b3 = Store(3, "", ""), b4 = Store(4, "", "");
  AccountRun run = RunAs(kFirstClerk, 077, Exports(nullptr, NumberedRows("1, 2")));
  ASSERT_TRUE(run.ended && run.succeeded) << run.said;
  run = RunAs(kFirstClerk, 077, Exports("placed", NumberedRows("3, 4")));
  ASSERT_TRUE(WIFSIGNALED(run.status)) << run.said;
  run = RunAs(kSecondClerk, 077, Exports(nullptr, NumberedRows("3, 4")));
  ASSERT_TRUE(run.ended) << run.said;
  EXPECT_FALSE(run.succeeded) << run.said;
  EXPECT_NE(run.said.find("Took " + file + " as written by the run that did not finish ("), std::string::npos)
      << run.said;
  EXPECT_NE(run.said.find("Removed " + std::filesystem::path(file).parent_path().string() + "/.notices.txt.prev-"),
            std::string::npos)
      << run.said;
  EXPECT_NE(run.said.find("Cannot write " + file + ": it belongs to the account numbered " +
                          std::to_string(kFirstClerk.user) + " and this account cannot read it"),
            std::string::npos)
      << run.said;
  EXPECT_FALSE(ExportNoteOf(3, RecordedName()));
  EXPECT_EQ(Files(), (std::vector<std::string>{".notices.txt.writer", "notices.txt"}));
  EXPECT_EQ(Carried(Read(file)), (std::vector<int32_t>{b3, b4}));
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{b3, b4}));
}

// A named pipe (or any other file that is no regular file) where an export or a mark opens a
// file: the lock, made by this account or by another whose pipe this account may only read;
// the name itself; a name a run gives the files it writes or keeps aside. Each step ends at
// once, saying which file it is and what it is, and nothing is written; a pipe with a run's
// name for its files is left alone and said so, and a mark, which looks at the file under
// each recorded name, refuses one that is a pipe and marks nothing. Each step runs as a clerk's
// account in a process of its own, so that one waiting on a pipe fails the test instead of
// hanging it.
TEST_P(CitationExportTest, ANamedPipeAnywhereIsRefusedAtOnceAndNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other accounts needs root";
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ASSERT_NO_FATAL_FAILURE(ShareTheFolder());
  const std::string shared = std::filesystem::path(file).parent_path().string();
  const std::string lock = shared + "/.notices.txt.lock";
  const std::string pipe = "it is a named pipe, not a file";
  struct Case {
    const char* name;
    std::string fifo;      // where the pipe is
    Account owner;         // whose it is
    mode_t mode;
    bool recorded;         // the name was exported and recorded before the pipe came
    bool mark;             // the step is the mark, else the export
    std::string expected;  // what the step says (a box, else a log line); empty: it succeeds
  };
  const Case cases[] = {
      {"the lock, another account's", lock, kSecondClerk, 0644, false, false,
       "Path/File access error. Cannot write " + file + ": its lock file " + lock + " cannot be used: " + pipe},
      {"the lock, this account's", lock, kFirstClerk, 0660, false, false,
       "Path/File access error. Cannot write " + file + ": its lock file " + lock + " cannot be used: " + pipe},
      {"the name", file, kSecondClerk, 0660, false, false, "Path/File access error. Cannot write " + file + ": " + pipe},
      {"a kept file's name", shared + "/.notices.txt.prev-Ab12Cd", kSecondClerk, 0660, true, false,
       "Left " + shared + "/.notices.txt.prev-Ab12Cd alone: " + pipe},
      {"a written file's name", shared + "/.notices.txt.part-Ab12Cd", kSecondClerk, 0660, false, false,
       "Left " + shared + "/.notices.txt.part-Ab12Cd alone: " + pipe},
      // The recorded file's name holds a pipe: nothing carries what was recorded.
      {"the name, at the mark", file, kSecondClerk, 0660, true, true,
       "Cannot mark: " + file + " holds no file (" + pipe + "), not the file written on "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("delete from citation");
    ClearProcessSent(3);
    for (const auto& entry : std::filesystem::directory_iterator(shared)) std::filesystem::remove(entry.path());
    const int32_t one = Store(1, "", "");
    std::vector<int32_t> sent;
    if (c.recorded) {
      const AccountRun exported = RunAs(kFirstClerk, 002, Exports());
      ASSERT_TRUE(exported.succeeded) << exported.said;
      sent = {one};
      if (c.fifo == file) std::filesystem::remove(file);
    }
    const std::string before = c.fifo == file ? std::string() : Read(file);
    ASSERT_EQ(::mkfifo(c.fifo.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(c.fifo.c_str(), c.owner.user, c.owner.group), 0);

    const AccountRun run = RunAs(kFirstClerk, 002, c.mark ? std::function<bool(std::string&)>(&Marks) : Exports());
    ASSERT_TRUE(run.ended) << "the step waited on the pipe";
    EXPECT_NE(run.said.find(c.expected), std::string::npos) << run.said;
    const bool succeeds = c.expected.rfind("Left ", 0) == 0;
    EXPECT_EQ(run.succeeded, succeeds) << run.said;
    struct stat info {};
    ASSERT_EQ(::lstat(c.fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe stays where it was";
    if (c.mark) {
      EXPECT_NE(run.said.find("moved 0"), std::string::npos) << run.said;
      EXPECT_EQ(ProcessSentCitations(3), sent);
    } else if (succeeds) {
      EXPECT_EQ(Carried(Read(file)), std::vector<int32_t>{one});
      EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{one});
    } else {
      if (c.fifo != file) {
        EXPECT_EQ(Read(file), before);
      }
      EXPECT_EQ(ProcessSentCitations(3), sent);
    }
  }
}

TARNWICK_SCREEN_BACKENDS(CitationExportTest);

}  // namespace
}  // namespace tw::test
