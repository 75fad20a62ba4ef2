// The DMV response process: every conversion of a response line, any line ends, the staging
// rows classified on a real database of each backend, and a mark that applies them.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Variant.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ProcDMVResponse.h"
#include "desktop/processes/frmRunProcess.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/RecordingDevice.h"
#include "desktop/processes/tests/DmvFailure.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

// The defaults make a record that parses with no note: plate ABC123, book 1 citation 1, owner
// SMITH,JOHN. Every other field is empty, so Record leaves its slot blank.
struct Fields {
  std::string tag = "ABC123", reference = "1/1", licence, dob, sex, name = "SMITH,JOHN", address, postal, make,
              year, code, description, expiry;
};

// While it lives, this thread reads and searches files as their permissions say, also as
// root (whose right to override them it sets aside).
class FilePermissionsApply {
 public:
  // Lowers only the effective set and keeps the permitted set, so the destructor can raise both
  // rights again. capget and capset with pid 0 act on the calling thread only, so other threads
  // keep their rights.
  FilePermissionsApply() {
    // Version 3 exchanges two data structs, capabilities 0 to 31 in the first and 32 to 63 in the
    // second, which is why saved_ holds two.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    // If reading the set fails, changed_ stays false and the destructor writes nothing back.
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    // CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH are both below 32, so only the first struct's mask
    // needs clearing.
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // Remembers whether the set was really lowered, so a failed capset is never followed by a
    // restore.
    changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~FilePermissionsApply() {
    if (changed_) ::syscall(SYS_capset, &header_, saved_);
  }

 private:
  // The pid stays 0, which names the calling thread.
  __user_cap_header_struct header_{};
  // The capabilities as they were before construction, written back by the destructor.
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

// The import with something done to its file between the check that the name is taken and
// the read.
class ImportMeddled : public ProcDMVResponse {
 public:
  // meddle gets the name the import is about to read and runs just before the base class reads it.
  // It can remove or replace a file the import has already found to exist.
  explicit ImportMeddled(std::function<void(const std::string&)> meddle) : meddle_(std::move(meddle)) {}

 protected:
  std::string ReadResponseFile(const std::string& name) override {
    meddle_(name);
    return ProcDMVResponse::ReadResponseFile(name);
  }

 private:
  std::function<void(const std::string&)> meddle_;
};

// A detail record of `layout` with the fields at their positions (Windows-1252 bytes).
std::string Record(const Fields& f, int layout = 2) {
  // Layout 1 lines are 198 bytes and layout 2 lines are 208. Up to the year the fields sit at the
  // same positions. From the response code on, layout 2 places each field 10 bytes later (170
  // against 160).
  std::string line(layout == 1 ? 198 : 208, ' ');
  // Positions are 1-based. replace writes exactly text.size() bytes, so an empty field leaves its
  // blanks. A text longer than its slot overwrites the start of the next field, or lengthens the
  // line if it passes the end.
  auto put = [&](size_t from, const std::string& text) { line.replace(from - 1, text.size(), text); };
  put(1, "PKRD");
  put(5, f.tag);
  put(21, f.reference);
  put(33, f.licence);
  put(48, f.dob);
  put(54, f.sex);
  put(55, f.name);
  put(105, f.address);
  put(145, f.postal);
  put(151, f.make);
  put(155, f.year);
  // For example, in layout 2 the code "NF1" fills bytes 170 to 172 and the description starts at
  // 176.
  put(layout == 1 ? 160 : 170, f.code);
  put(layout == 1 ? 166 : 176, f.description);
  put(layout == 1 ? 195 : 205, f.expiry);
  return line;
}

// The date the parse runs against. A two-digit birth year is taken in this century unless that
// would fall after it, so "000229" gives 2000 but "450612" gives 1945.
const double kToday = DateSerial(2004, 9, 3);

TEST(DmvResponseParse, EveryLineEndEndsALineAndOnlyDetailRecordsCount) {
  // A layout-2 record from the default fields. The PKRA header and PKRZ trailer lines around it
  // yield no rows.
  const std::string d = Record({});
  // In the mixed file the third filled line starts with lower-case "pkrd" and yields no row, so
  // four filled lines give three rows. The last record has no line end and still counts. The
  // "\n\r" pair adds at most an empty line, which gives neither a row nor a note.
  const std::pair<const char*, std::string> files[] = {
      {"LF", "PKRA\n" + d + "\n" + d + "\n" + d + "\nPKRZ\n"},
      {"CR LF", "PKRA\r\n" + d + "\r\n" + d + "\r\n" + d + "\r\nPKRZ\r\n"},
      {"CR", "PKRA\r" + d + "\r" + d + "\r" + d + "\rPKRZ\r"},
      {"mixed, no end on the last", d + "\r\n" + d + "\n\r" + "pkrd" + d.substr(4) + "\r" + d},
  };
  for (const auto& [name, bytes] : files) {
    std::vector<std::string> notes;
    // notes gathers the parser's warnings, and none of these files may raise one.
    EXPECT_EQ(ParseDmvResponse(bytes, 2, kToday, notes).size(), 3u) << name;
    EXPECT_TRUE(notes.empty()) << name;
  }
}

TEST(DmvResponseParse, EachFieldIsConvertedAsTheStagingTableTakesIt) {
  struct Case {
    const char* name;
    Fields fields;
    int layout;
    std::function<void(const DmvResponseRow&)> check;
    std::string note;
  };
  auto with = [](auto change) {
    Fields f;
    change(f);
    return f;
  };
  // Worked examples: "1234/56" splits into book 1234 and citation 56. "99999999999/1" has a book
  // beyond the 32-bit range, so neither number is kept and a note is raised. The 13-character
  // licence "A123456789012" gets dashes after its fifth and tenth characters. A shorter licence is
  // kept as given.
  const Case cases[] = {
      {"blank code is OK", with([](Fields& f) { f.description = "FINE"; }), 2,
       [](const DmvResponseRow& r) {
         EXPECT_EQ(r.responseCode, "OK");
         EXPECT_EQ(r.responseDescription, "FINE");
       }, ""},
      {"code and reference", with([](Fields& f) { f.code = "NF1"; f.reference = "1234/56"; }), 2,
       [](const DmvResponseRow& r) {
         EXPECT_EQ(r.responseCode, "NF1");
         EXPECT_EQ(r.book, 1234);
         EXPECT_EQ(r.citation, 56);
       }, ""},
      {"no slash", with([](Fields& f) { f.reference = "123456"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_FALSE(r.book || r.citation); }, ""},
      {"letters in the reference", with([](Fields& f) { f.reference = "AB/12"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_FALSE(r.book || r.citation); }, "Line 1: reference not understood"},
      {"too large a book", with([](Fields& f) { f.reference = "99999999999/1"; }), 1,
       [](const DmvResponseRow& r) { EXPECT_FALSE(r.book || r.citation); }, "Line 1: reference not understood"},
      {"four name parts", with([](Fields& f) { f.name = " SMITH , JOHN ,Q,EXTRA"; }), 2,
       [](const DmvResponseRow& r) {
         // Each comma-separated part is trimmed. " SMITH , JOHN ,Q,EXTRA" gives last SMITH, first
         // JOHN and middle Q, and the fourth part is dropped without a note.
         EXPECT_EQ(r.lastName, "SMITH");
         EXPECT_EQ(r.firstName, "JOHN");
         EXPECT_EQ(r.middleName, "Q");
       }, ""},
      {"name without comma", with([](Fields& f) { f.name = "SMITH"; }), 2,
       [](const DmvResponseRow& r) {
         EXPECT_EQ(r.lastName, "SMITH");
         EXPECT_EQ(r.firstName, "");
       }, ""},
      {"address of 35 in layout 1", with([](Fields& f) { f.address = std::string(35, 'A') + ",TOWN"; }), 1,
       [](const DmvResponseRow& r) {
         // 35 A's plus ",TOWN" exactly fills the 40-byte layout-1 address slot. The part before
         // the comma is cut to 30 characters with a note, and the part after it becomes the city.
         EXPECT_EQ(r.addr1, std::string(30, 'A'));
         EXPECT_EQ(r.city, "TOWN");
       }, "Line 1: address cut to 30 characters"},
      {"address without comma", with([](Fields& f) { f.address = "1 MAIN ST"; }), 2,
       [](const DmvResponseRow& r) {
         EXPECT_EQ(r.addr1, "1 MAIN ST");
         EXPECT_EQ(r.city, "");
       }, ""},
      {"K postal code", with([](Fields& f) { f.postal = "K1A0B1"; }), 2,
       [](const DmvResponseRow& r) {
         // A postal code starting with upper-case K gives ON and CANADA. The all-digit and
         // lower-case codes in the next two cases leave both unset.
         EXPECT_EQ(r.state, "ON");
         EXPECT_EQ(r.country, "CANADA");
       }, ""},
      {"digit postal code", with([](Fields& f) { f.postal = "12345"; }), 2,
       [](const DmvResponseRow& r) {
         // Unset rather than empty, so the optional fields test false.
         EXPECT_FALSE(r.state);
         EXPECT_FALSE(r.country);
       }, ""},
      {"lower-case postal code", with([](Fields& f) { f.postal = "k1a0b1"; }), 2,
       [](const DmvResponseRow& r) {
         EXPECT_FALSE(r.state);
         EXPECT_FALSE(r.country);
       }, ""},
      {"licence with dashes", with([](Fields& f) { f.licence = "A1234-56789-012"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_EQ(r.licence, "A1234-56789-012"); }, ""},
      {"licence without dashes", with([](Fields& f) { f.licence = "A123456789012"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_EQ(r.licence, "A1234-56789-012"); }, ""},
      {"short licence", with([](Fields& f) { f.licence = "A1234"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_EQ(r.licence, "A1234"); }, ""},
      {"birth date of this century", with([](Fields& f) { f.dob = "000229"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_EQ(r.dob, std::optional<double>(DateSerial(2000, 2, 29))); },
       ""},
      {"birth year after today", with([](Fields& f) { f.dob = "450612"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_EQ(r.dob, std::optional<double>(DateSerial(1945, 6, 12))); }, ""},
      {"month 13", with([](Fields& f) { f.dob = "451312"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_FALSE(r.dob); }, ""},
      {"month 00", with([](Fields& f) { f.dob = "450012"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_FALSE(r.dob); }, ""},
      {"month not digits", with([](Fields& f) { f.dob = "45AB12"; }), 2,
       [](const DmvResponseRow& r) { EXPECT_FALSE(r.dob); }, ""},
      {"numbers", with([](Fields& f) { f.year = "  "; f.expiry = "0412"; f.make = "FORD"; f.sex = "M"; }), 2,
       [](const DmvResponseRow& r) {
         // A blank model year becomes "0", and the expiry "0412" becomes the number 412, losing
         // its leading zero. Make and sex are copied as they are.
         EXPECT_EQ(r.year, "0");
         EXPECT_EQ(r.tagExpire, 412);
         EXPECT_EQ(r.make, "FORD");
         EXPECT_EQ(r.sex, "M");
       }, ""},
      {"model year 05", with([](Fields& f) { f.year = "05"; }), 1,
       [](const DmvResponseRow& r) { EXPECT_EQ(r.year, "5"); }, ""},
      {"Windows-1252 and undefined bytes", with([](Fields& f) { f.name = "B\xc9LANGER,A\x81" "B"; f.tag = std::string("X\0Y", 3); }), 2,
       [](const DmvResponseRow& r) {
         // Bytes are read as Windows-1252 and stored as UTF-8, so 0xC9 becomes the two bytes C3
         // 89. 0x81, which Windows-1252 leaves undefined, and the NUL byte in the plate each
         // become "?".
         EXPECT_EQ(r.lastName, "B\xc3\x89LANGER");
         EXPECT_EQ(r.firstName, "A?B");
         EXPECT_EQ(r.tag, "X?Y");
       }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> notes;
    const auto rows = ParseDmvResponse(Record(c.fields, c.layout) + "\r\n", c.layout, kToday, notes);
    ASSERT_EQ(rows.size(), 1u);
    c.check(rows[0]);
    // Exactly the expected note and nothing more, so a stray warning from any other field fails
    // the case.
    EXPECT_EQ(notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
  }
  // A record cut off before its response code still answers OK.
  std::vector<std::string> notes;
  // 100 bytes end inside the address slot, well before the response code, and carry no line end.
  // The row still comes out, and its code is OK.
  const auto cut = ParseDmvResponse(Record({}).substr(0, 100), 2, kToday, notes);
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].responseCode, "OK");
}

TEST(DmvResponseParse, MalformedFilesParseWithoutACrash) {
  std::string noise;
  for (int i = 0; i < 70000; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  // A fixed byte pattern, the same on every run. Then a PKRD prefix with a megabyte of x (one
  // row), an empty file and 500 bare CRs (no rows). Last, a whole record followed by a 30-byte
  // piece of one, which still starts with PKRD and so is a second row.
  const std::string files[] = {noise, "PKRD" + std::string(1 << 20, 'x'), "", std::string(500, '\r'),
                               Record({}) + "\r\n" + Record({}).substr(0, 30)};
  // The expected row count for each file above, in the same order; the pattern's entry is not
  // used.
  const size_t rows[] = {0, 1, 0, 0, 2};
  for (size_t i = 0; i < std::size(files); ++i) {
    std::vector<std::string> notes;
    // The pattern's row count depends on where it happens to hold a detail prefix, so for it only
    // an upper bound of 1000 is checked. The second parse appends to notes, which are not checked
    // here.
    EXPECT_LE(ParseDmvResponse(files[i], 2, kToday, notes).size(), i == 0 ? 1000u : rows[i]) << i;
    if (i > 0) EXPECT_EQ(ParseDmvResponse(files[i], 2, kToday, notes).size(), rows[i]) << i;
  }
}

class DmvResponseTest : public ScreenTest {
 protected:
  // Registering after the base SetUp lets every test create the DMV process from its enum through
  // CreateProcess.
  void SetUp() override {
    ScreenTest::SetUp();
    RegisterDmvProcesses();
  }
  // Adds an unarchived citation dated 2004-08-01 with the given book, number, plate and status.
  // The status decides how a response naming that citation is classified.
  void Cite(int32_t book, int32_t number, const std::string& tag, int status) {
    db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, archived) values (" +
                  std::to_string(book) + ", " + std::to_string(number) + ", '" + tag + "', '2004-08-01', " +
                  std::to_string(status) + ", 0)");
  }
  // Each row's columns are joined by "," and the row is ended by ";", with Null shown as "null".
  // Two rows read like "AAA111,1;BBB222,7;", and no rows give an empty text.
  std::string Query(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    std::string text;
    for (; !rows->Eof(); rows->MoveNext()) {
      for (int32_t i = 0; i < rows->Fields().Count(); ++i) {
        const Variant& v = rows->Fields(i).Value();
        text += (i ? "," : "") + (v.isNull() ? std::string("null") : v.toText());
      }
      text += ";";
    }
    return text;
  }
  // Always writes folder/response.txt, replacing whatever was there, byte for byte, and returns
  // its path.
  std::filesystem::path File(const std::string& bytes) {
    const auto path = folder / "response.txt";
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Citations of every classification and a response file answering them, one row left
  // from an earlier import.
  std::string ClassificationFixture() {
    // The tests expect these error codes. 1/1 accepted (1). BBB222's code NF makes 1/2
    // unidentified (7). XXX999 against CCC333 is a plate mismatch (3). 1/4 has no citation (4).
    // The status-15 citation is already paid (5) and the status-1 one is the wrong status (6).
    // GGG777, with a blank reference, is accepted by plate (1).
    Cite(1, 1, "AAA111", 3);  // accepted by reference
    Cite(1, 2, "BBB222", 3);  // the DMV cannot identify it
    Cite(1, 3, "CCC333", 3);  // answered with another plate
    Cite(1, 5, "EEE555", 15);  // paid
    Cite(1, 6, "FFF666", 1);  // not waiting for the DMV
    Cite(1, 7, "GGG777", 3);  // accepted by plate
    // Only the first record fills every field. The others keep the default owner SMITH,JOHN, which
    // is why each refused row in the error report names JOHN and SMITH.
    const std::string file = "PKRA\n" + Record({.tag = "AAA111", .reference = "1/1", .licence = "A123456789012",
                                                .dob = "750412", .sex = "M", .name = "SMITH,JOHN,Q",
                                                .address = "1 MAIN ST,OTTAWA", .postal = "K1A0B1", .make = "FORD",
                                                .year = "19", .description = "VEHICLE FOUND", .expiry = "0412"}) +
                             "\n" + Record({.tag = "BBB222", .reference = "1/2", .code = "NF"}) + "\n" +
                             Record({.tag = "XXX999", .reference = "1/3"}) + "\n" +
                             Record({.tag = "DDD444", .reference = "1/4"}) + "\n" +
                             Record({.tag = "EEE555", .reference = "1/5"}) + "\n" +
                             Record({.tag = "FFF666", .reference = "1/6"}) + "\n" +
                             Record({.tag = "GGG777", .reference = "", .name = "DOE,JANE"}) + "\nPKRZ\n";
    // A row from an earlier import, already classified. A successful import must leave it gone; a
    // refused or failed one must leave it in place.
    db()->Execute("insert into dmvresponse (Tag, ErrorCode) values ('OLD', 1)");
    return file;
  }
  // The texts `className` draws on its first page, each line's texts left to right joined
  // by "|", the lines top to bottom.
  std::vector<std::string> ReportLines(const std::string& className) {
    // The device keeps every item the report draws, with its kind, page, position and text, for
    // reading back below.
    auto device = std::make_shared<rpt::RecordingDevice>(true, rpt::RecordingDevice::FixedMetrics{0.05f, 0.2f});
    std::unique_ptr<rpt::IReport> report = rpt::CreateReport(className);
    // The aliasing constructor with an empty owner gives a shared_ptr to the fixture's broker that
    // owns nothing, so the report never deletes it.
    report->Init(std::shared_ptr<Broker>(std::shared_ptr<Broker>(), &broker()));
    report->Setup(Variant(device), Variant("Agency"), Variant("Responses"), Variant(), Variant());
    report->Begin(false, {Variant(int32_t{eTicketOutstanding}), Variant(int32_t{30})});
    // Ordered maps sort lines by y and texts within a line by x. Texts drawn at exactly the same
    // point are concatenated.
    std::map<float, std::map<float, std::string>> lines;  // y, then x
    for (const auto& item : device->items)
      if (item.kind == "text" && item.page == 1 && !item.text.empty()) lines[item.y][item.x] += item.text;
    std::vector<std::string> texts;
    for (const auto& [y, line] : lines) {
      std::string joined;
      for (const auto& [x, text] : line) joined += (joined.empty() ? "" : "|") + text;
      texts.push_back(joined);
    }
    return texts;
  }
  // The report's detail records between its headings and its footer, each record's lines
  // joined by " / ", sorted: the staging table keeps no order, and each backend lists its
  // rows in its own.
  static std::vector<std::string> Records(const std::vector<std::string>& lines) {
    std::vector<std::string> records;
    bool details = false;
    for (const std::string& line : lines) {
      // Details start below the heading line beginning "Book/Seq|". They stop at a line starting
      // "Printed " or one containing "Errors reported", so headings and totals never enter a
      // record.
      if (line.rfind("Book/Seq|", 0) == 0) {
        details = true;
      } else if (line.rfind("Printed ", 0) == 0 || line.find("Errors reported") != std::string::npos) {
        details = false;
      } else if (details) {
        // A line starts a new record when its first cell holds a slash, as a Book/Seq does.
        // "1/2|BBB222|JOHN|Can't Identify" starts one, and the following "SMITH" is appended as "
        // / SMITH". A row with no citation shows a bare "/" and still starts a record.
        const bool first = line.substr(0, line.find('|')).find('/') != std::string::npos;
        if (first || records.empty()) records.push_back(line);
        else records.back() += " / " + line;
      }
    }
    std::sort(records.begin(), records.end());
    return records;
  }
  // Folder that holds every file the tests write: response.txt, the pipe and the none.txt path
  // that is never created.
  TempDir folder;
};

TEST_P(DmvResponseTest, ImportClassifiesAndMarkAppliesTheOwners) {
  const std::string file = ClassificationFixture();
  auto import = CreateProcess(eProcDMVResponse);
  import->setFileName(File(file).string());
  // Records every progress call, so the sequence can be checked against the file's length.
  struct Progress : IProcessProgress {
    void UpdateProgress(int32_t value, int32_t max) override { calls.emplace_back(value, max); }
    std::vector<std::pair<int32_t, int32_t>> calls;
  } progress;
  // The previous progress sink is restored after the import, so later tests see it unchanged.
  IProcessProgress* previous = SetProcessProgress(&progress);
  EXPECT_TRUE(import->Import());
  SetProcessProgress(previous);
  // Each line's end in whole blocks of 128 bytes, against the length rounded up; the file
  // read, the bar is full.
  const auto max = static_cast<int32_t>((file.size() + 127 + 64) / 128);
  // PKRA, seven records and PKRZ each give a call, and reading to the end gives a tenth. The
  // first, after PKRA's 5 bytes, reports 0.
  ASSERT_EQ(progress.calls.size(), 10u);  // nine lines, then the end
  EXPECT_EQ(progress.calls[0], std::make_pair(int32_t{0}, max));
  EXPECT_EQ(progress.calls[8], std::make_pair(static_cast<int32_t>(file.size() / 128), max));
  EXPECT_LT(progress.calls[8].first, max);
  EXPECT_EQ(progress.calls[9], std::make_pair(max, max));
  EXPECT_EQ(import->Results(), "OK");
  // Affected counts the seven detail records, not the header or trailer.
  EXPECT_EQ(import->Affected(), 7);
  EXPECT_NE(import->Log().find("Opening File [" + (folder / "response.txt").string() + "]"), std::string::npos);
  EXPECT_NE(import->Log().find(" Finished\r\n"), std::string::npos);
  // OLD is absent, so the import clears the staging table before staging the file.
  EXPECT_EQ(Query("select Tag, ErrorCode from dmvresponse order by Tag"),
            "AAA111,1;BBB222,7;DDD444,4;EEE555,5;FFF666,6;GGG777,1;XXX999,3;");
  // user holds the dialogs shown so far, and a successful import shows none.
  ASSERT_EQ(user.size(), 0u);

  // The reports preview the refused rows (101) and the accepted ones (102); others are refused.
  const std::string dmv = broker().Vernacular(eVenDMV);
  // Reports 101 and 102 open a preview and return false. Any other number shows a box titled DMV
  // Responses instead.
  for (auto [n, title] : std::vector<std::pair<int32_t, std::string>>{{101, dmv + " Error Report"},
                                                                       {102, dmv + " Acceptance"}}) {
    user.clear();
    // Answers the preview with 0, so the run goes on without a person at the screen.
    user.Then({"frmPreview", 0});
    EXPECT_FALSE(CreateProcess(eProcDMVResponse)->Report(n));
    ASSERT_EQ(user.size(), 1u) << n;
    EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::Dialog);
    EXPECT_EQ(user.shown(0).title.rfind(title + " Page 1 of ", 0), 0u) << user.shown(0).title;
  }
  user.clear();
  user.Then({"Report Not Implemented", vbOK});
  int32_t other = 103;
  EXPECT_FALSE(CreateProcess(eProcDMVResponse)->Report(other));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "DMV Responses");

  auto mark = CreateProcess(eProcDMVResponse);
  EXPECT_TRUE(mark->Mark());
  // The accepted 1/1 and 1/7 get status 4 and the owner's last name. The unidentified 1/2 gets
  // status 5 and no owner. The others keep their status and stay without an owner. The staging
  // table is then emptied.
  EXPECT_EQ(Query("select Book, Citation, Status, OwnerLName from citation order by Citation"),
            "1,1,4,SMITH;1,2,5,null;1,3,3,null;1,5,15,null;1,6,1,null;1,7,4,DOE;");
  EXPECT_EQ(Query("select count(*) from dmvresponse"), "0;");
  EXPECT_NE(mark->Log().find("Marking Responses"), std::string::npos);
}

TEST_P(DmvResponseTest, TheReportsListTheImportedRowsAsTheRecordingDeviceKeepsThem) {
  auto import = CreateProcess(eProcDMVResponse);
  import->setFileName(File(ClassificationFixture()).string());
  // The AAA111 row holds every staged column. "750412" is read as year, month and day, showing
  // 4/12/1975. Year stays the text "19". Color is empty, not Null. K1A0B1 brings ON and CANADA. In
  // the reports, the accepted rows are 1/1 and the plate-matched GGG777, whose Book/Seq is a bare
  // "/".
  ASSERT_TRUE(import->Import());
  // Every column the import stages, for the row that carries them all.
  EXPECT_EQ(Query("select Tag, ResponseCode, ResponseDescription, Book, Citation, OwnerLName, OwnerFName, OwnerMName, "
                  "OwnerAddr1, OwnerCity, OwnerPostal, OwnerSex, OwnerDriverLicense, OwnerDOB, Make, Year, Color, "
                  "TagExpire, OwnerState, OwnerCountry, ErrorCode from dmvresponse where Tag = 'AAA111'"),
            "AAA111,OK,VEHICLE FOUND,1,1,SMITH,JOHN,Q,1 MAIN ST,OTTAWA,K1A0B1,M,A1234-56789-012,4/12/1975,FORD,19,,"
            "412,ON,CANADA,1;");
  // Book/Seq, plate, state, owner (first name, then last name below) and the reason.
  EXPECT_EQ(Records(ReportLines("RptDMVErrors")),
            (std::vector<std::string>{"1/2|BBB222|JOHN|Can't Identify / SMITH", "1/3|XXX999|JOHN|Plate mismatch / SMITH",
                                      "1/4|DDD444|JOHN|No Ticket / SMITH", "1/5|EEE555|JOHN|Already Paid / SMITH",
                                      "1/6|FFF666|JOHN|Wrong Status / SMITH"}));
  // The row accepted by plate names no citation: its Book/Seq is the bare separator.
  EXPECT_EQ(Records(ReportLines("RptDMVAccept")),
            (std::vector<std::string>{"/|GGG777|JANE / DOE", "1/1|AAA111|JOHN Q SMITH|A1234-56789-012|4/12/1975 / "
                                                             "1 MAIN ST / OTTAWA ON K1A0B1 CANADA"}));
}

TEST_P(DmvResponseTest, RefusalsLeaveTheStagingTableAsItWas) {
  // This row has no ErrorCode, so it stays unclassified, and the mark at the end must refuse it.
  db()->Execute("insert into dmvresponse (Tag) values ('OLD')");
  struct Case {
    const char* name;
    std::string file;
    int32_t layout;
    const char* text;
    bool box;
  };
  // A blank name and a missing file are refused without a box. The unknown layout is also shown in
  // a box titled Importing Response File. Every case must keep the staging row untouched.
  const Case cases[] = {
      {"no name", "  ", 2, "Filename is missing", false},
      {"no file", (folder / "none.txt").string(), 2, "File doesn't exist", false},
      {"layout 3", File(Record({}) + "\r\n").string(), 3, "Unknown DMV file layout 3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user.clear();
    // The import takes its layout from this config row, so each case sets it before the process is
    // created.
    db()->Execute("update config set ElementLong = " + std::to_string(c.layout) +
                  " where ConfigID = 121 and ElementID = 121");
    // Only the layout refusal expects a box, answered with OK.
    if (c.box) user.Then({c.text, vbOK});
    auto import = CreateProcess(eProcDMVResponse);
    import->setFileName(c.file);
    EXPECT_FALSE(import->Import());
    EXPECT_EQ(import->Results(), c.text);
    EXPECT_NE(import->Log().find(c.text), std::string::npos);
    ASSERT_EQ(user.size(), c.box ? 1u : 0u);
    if (c.box) EXPECT_EQ(user.shown(0).title, "Importing Response File");
    EXPECT_EQ(Query("select Tag, ErrorCode from dmvresponse"), "OLD,null;");
  }
  // The unclassified row left there refuses the mark.
  user.clear();
  // The single OLD row has no ErrorCode. The mark refuses with this count in its box and deletes
  // nothing.
  user.Then({"1 responses are not classified. Import the response file again.", vbOK});
  auto mark = CreateProcess(eProcDMVResponse);
  EXPECT_FALSE(mark->Mark());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "DMV Responses");
  EXPECT_EQ(Query("select count(*) from dmvresponse"), "1;");
}

TEST_P(DmvResponseTest, AFailureInTheMiddleLeavesTheEarlierStagingRowsAndSaysSoAfterTheRollback) {
  db()->Execute("insert into dmvresponse (Tag, ErrorCode) values ('OLD', 1)");
  std::string file;
  // 150 records with plates T1 to T150, each naming book 1 and its own citation number.
  for (int i = 1; i <= 150; ++i) file += Record({.tag = "T" + std::to_string(i), .reference = "1/" + std::to_string(i)}) + "\r\n";
  // On every backend the staging insert fails once the table already holds 100 rows, partway
  // through the file.
  InjectFailure(*db(), GetParam(), "dmvresponse", "insert", "(select count(*) from dmvresponse) >= 100");
  user.Then({"Injected failure", vbOK});
  auto import = CreateProcess(eProcDMVResponse);
  import->setFileName(File(file).string());
  EXPECT_FALSE(import->Import());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Importing Response File");
  EXPECT_NE(import->Results().find("Injected failure"), std::string::npos);
  EXPECT_NE(import->Log().find(" Finished\r\n"), std::string::npos);
  // Only OLD with its ErrorCode remains. The rows inserted before the failure are undone, and so
  // is the clearing of OLD, so the box follows a complete rollback.
  EXPECT_EQ(Query("select Tag, ErrorCode from dmvresponse"), "OLD,1;");
}

// Pictures for looking at, written only when TARNWICK_SHOTS names a folder: the run dialog
// after an import of the classification fixture and its log in the log viewer, and both
// reports of the import printed to the print capture (PDFs in the same folder).
TEST_P(DmvResponseTest, Pictures) {
  // The pictures are taken only when the variable is set, and only on SQLite; any other backend
  // skips as well.
  const char* folder = std::getenv("TARNWICK_SHOTS");
  if (!folder || GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "TARNWICK_SHOTS names no folder";
  const std::filesystem::path shots = folder;
  // Pending events are processed first, so the widget is grabbed as last painted.
  auto save = [&](QWidget& widget, const std::string& name) {
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString((shots / ("dmv-" + name + ".png")).string()));
  };
  const std::string file = File(ClassificationFixture()).string();
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  // Scripts the run dialog. It enters the file name, begins the import and saves a picture, then
  // queues the log viewer's answer before opening it. Last, it closes the dialog if it is still
  // open.
  user.Then({"frmRunProcess", [&](QDialog& d) {
               d.findChild<QLineEdit*>("xFileName")->setText(QString::fromStdString(file));
               d.findChild<QPushButton*>("btnActionBEGIN")->click();
               save(d, "import-run");
               // Queued before the LOG click, because the viewer opens during that click.
               user.Then({"frmLogViewer", [&](QDialog& viewer) {
                            save(viewer, "import-log");
                            return QDialog::Accepted;
                          }});
               d.findChild<QPushButton*>("btnActionLOG")->click();
               if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
               return QDialog::Rejected;
             }});
  int32_t affected = 0;
  bool success = false;
  std::string results;
  RunProcessDialog().Display(eProcDMVResponse, 2, "Import Response File", 0, "Import the DMV's response file",
                             affected, success, results);
  // The import run through the dialog must leave every staging row classified.
  EXPECT_EQ(Query("select count(*) from dmvresponse where ErrorCode is null"), "0;");

  // While set, printing writes PDF files into the shots folder. Unsetting it afterwards keeps
  // later tests off that path.
  setenv(kPrintToPdfVariable, folder, 1);
  for (const char* className : {"RptDMVErrors", "RptDMVAccept"}) {
    std::unique_ptr<rpt::IReport> report = rpt::CreateReport(className);
    report->Init(std::shared_ptr<Broker>(std::shared_ptr<Broker>(), &broker()));
    report->Setup(rpt::Printer(), Variant("Tarnwick Parking Authority"),
                  Variant("Citation responses from DMV"), Variant(), Variant());
    report->Begin(false, {Variant(int32_t{eTicketOutstanding}), Variant(int32_t{30})});
  }
  unsetenv(kPrintToPdfVariable);
}


}  // namespace
}  // namespace tw::test

namespace tw::test {
namespace {

// A response file that cannot be read to its end is no empty file: the box with the reason,
// the staging rows of the earlier import kept, the step a failure.
TEST_P(DmvResponseTest, AFileThatCannotBeReadShowsTheReasonAndKeepsTheStagingTable) {
  db()->Execute("insert into dmvresponse (Tag, ErrorCode) values ('OLD', 1)");
  // One good record. Its content never matters here, only whether the file can be read.
  const std::string good = Record({}) + "\r\n";
  struct Case {
    const char* name;
    std::function<std::string()> prepare;  // answers the file's name
    std::function<void(const std::string&)> meddle;
    const char* reason;
  };
  // Does nothing, so the case's file stays as prepare left it.
  const auto none = [](const std::string&) {};
  const Case cases[] = {
      {"no read permission",
       [&] {
         const auto path = File(good);
         // Without FilePermissionsApply, a process running as root would still read this file.
         std::filesystem::permissions(path, std::filesystem::perms::none);
         return path.string();
       },
       none, "Permission denied"},
      {"removed after the check", [&] { return File(good).string(); },
       [](const std::string& name) { std::filesystem::remove(name); }, "No such file or directory"},
      {"replaced by a folder after the check", [&] { return File(good).string(); },
       [](const std::string& name) {
         std::filesystem::remove(name);
         std::filesystem::create_directory(name);
       },
       "Is a directory"},
      {"a folder", [&] { return folder.path().string(); }, none, "Is a directory"},
      {"a pipe", [&] {
         // A named pipe. The expected reason is the import's own text "not a file", not a system
         // message.
         const auto path = folder / "pipe";
         ::mkfifo(path.c_str(), 0600);
         return path.string();
       },
       none, "not a file"},
      // A file that answers its size but no bytes.
      {"a special file that cannot be read", [] { return std::string("/proc/self/mem"); }, none,
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all, because an earlier case may have left a folder of this name. It also removes the
    // unreadable file.
    std::filesystem::remove_all(folder / "response.txt");
    user.clear();
    // Queues an OK answer for the one box each case expects.
    user.Then({"", vbOK});
    ImportMeddled import(c.meddle);
    import.setFileName(c.prepare());
    {
      // Only Import runs with the lowered rights. The cleanup and checks after the block have the
      // usual ones back.
      FilePermissionsApply asTheirOwnerSays;
      EXPECT_FALSE(import.Import());
    }
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).title, "Importing Response File");
    EXPECT_NE(user.shown(0).text.find(c.reason), std::string::npos) << user.shown(0).text;
    // The box must carry both the system's reason and the file's name.
    EXPECT_NE(user.shown(0).text.find(import.FileName()), std::string::npos) << user.shown(0).text;
    EXPECT_FALSE(import.Success());
    EXPECT_NE(import.Results().find(c.reason), std::string::npos);
    EXPECT_NE(import.Log().find(" Finished\r\n"), std::string::npos);
    // The read failed before anything was staged or cleared, so OLD is kept with its code.
    EXPECT_EQ(Query("select Tag, ErrorCode from dmvresponse"), "OLD,1;");
  }
}

// Every field the import fills is stored, an empty one as ''; only what it leaves unset is
// Null. A blank plate with a good reference is then a plate mismatch, and its owner is not
// written onto the citation.
TEST_P(DmvResponseTest, EmptyFieldsAreStoredAsEmptyTextsAndABlankPlateIsAMismatch) {
  Cite(1, 1, "AAA111", 3);
  Cite(1, 2, "BBB222", 3);
  // The first record has a blank plate, a name with an empty middle part and an address without a
  // comma. The second has a one-part name and an all-digit postal code.
  const std::string file = Record({.tag = "", .reference = "1/1", .name = "SMITH,,Q", .address = "1 MAIN ST"}) +
                           "\r\n" + Record({.tag = "BBB222", .reference = "1/2", .name = "DOE", .postal = "12345"}) +
                           "\r\n";
  auto import = CreateProcess(eProcDMVResponse);
  import->setFileName(File(file).string());
  EXPECT_TRUE(import->Import());
  EXPECT_TRUE(import->Success()) << import->Results();
  EXPECT_EQ(import->Results(), "OK");
  EXPECT_EQ(import->Affected(), 2);
  // Each text column is put in brackets, so an empty text shows as [] and a Null as null.
  // OwnerState is shown as it is, and OwnerDOB only as whether it is set.
  const auto nulls = [this](const std::string& where) {
    return Query("select case when Tag is null then 'null' else '[' || Tag || ']' end, "
                 "case when OwnerFName is null then 'null' else '[' || OwnerFName || ']' end, "
                 "case when OwnerMName is null then 'null' else '[' || OwnerMName || ']' end, "
                 "case when OwnerCity is null then 'null' else '[' || OwnerCity || ']' end, "
                 "case when OwnerSex is null then 'null' else '[' || OwnerSex || ']' end, "
                 "case when Color is null then 'null' else '[' || Color || ']' end, "
                 "case when OwnerState is null then 'null' else OwnerState end, "
                 "case when OwnerDOB is null then 'null' else 'date' end, ErrorCode from dmvresponse where " + where);
  };
  // The blank plate and the blank first name are filled, empty; the city is unset (no
  // second address part), as are the state and the date of birth.
  EXPECT_EQ(nulls("Citation = 1"), "[],[],[Q],null,[],[],null,null,3;");
  // A name of one part leaves the first and middle names unset.
  EXPECT_EQ(nulls("Citation = 2"), "[BBB222],null,null,null,[],[],null,null,1;");

  auto mark = CreateProcess(eProcDMVResponse);
  EXPECT_TRUE(mark->Mark());
  // The mismatched citation 1 keeps status 3 and gets no owner. Citation 2 is accepted and gets
  // DOE with status 4.
  EXPECT_EQ(Query("select Citation, Status, coalesce(OwnerLName, 'none') from citation order by Citation"),
            "1,3,none;2,4,DOE;");
}

// Runs each TEST_P of this fixture once for every backend the macro names. GetParam() gives that
// backend, as InjectFailure and the Pictures skip use.
TARNWICK_SCREEN_BACKENDS(DmvResponseTest);

}  // namespace
}  // namespace tw::test
