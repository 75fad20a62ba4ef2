// The court-request letters on the document engine: the actions by name, the sixteen values
// as plain text in their bookmarks, and one print job of one page per letter, read back from
// the print capture.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QStringList>
#include <gtest/gtest.h>

#include "common/Error.h"
#include "platform/documents/Document.h"
#include "platform/documents/LetterActions.h"
#include "platform/printing/Printers.h"
#include "testsupport/TempDir.h"

namespace tw::documents {
namespace {

namespace fs = std::filesystem;

// Runs a shell command and answers everything it wrote to standard output; a command that cannot
// start answers an empty string, so the searches below fail instead of throwing.
std::string Shell(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // Reads in 4096-byte blocks until fread answers 0, at end of output or on a read error.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The default court request template, as the build puts it beside the programs.
fs::path CourtTemplate() { return fs::read_symlink("/proc/self/exe").parent_path() / "templates" / "CourtRequest.Doc"; }

// The sixteen values of one letter, in the order of kCourtLetterBookmarks: book first, name third,
// an address with a CR LF break, and an empty sixteenth value.
QStringList Letter(const QString& book, const QString& name) {
  return {book,       QStringLiteral("1001"), name, QStringLiteral("1 Elm St\r\nReno NV 89501"), QStringLiteral("F"),
          QStringLiteral("Jun 15, 1970"), QStringLiteral("D123"), QStringLiteral("ABC123"), QStringLiteral("Meter"),
          QStringLiteral("10"), QStringLiteral("1"), QStringLiteral("Mar 05, 2004"), QStringLiteral("2:30 PM"),
          QStringLiteral("Main St"), QStringLiteral("35.00"), QString()};
}

class LetterActionsTest : public ::testing::Test {
 protected:
  // Each print while the fixture lives becomes a PDF under the temporary folder's "printed", which
  // Printed lists; the destructor unsets the variable for later tests.
  LetterActionsTest() { ::setenv(kPrintToPdfVariable, (temp / "printed").c_str(), 1); }
  ~LetterActionsTest() override { ::unsetenv(kPrintToPdfVariable); }

  std::vector<fs::path> Printed() const {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error_code form, a "printed" folder that was never made ends the loop at once,
    // giving an empty list.
    for (fs::directory_iterator it(temp / "printed", ec), end; !ec && it != end; it.increment(ec))
      files.push_back(it->path());
    return files;
  }

  test::TempDir temp;
};

TEST_F(LetterActionsTest, FinishPrintsTheGatheredLettersOneToAPageAsOneJob) {
  // The template's bytes before printing, compared at the end to show that filling and printing
  // leave the file unchanged.
  const std::string before = Read(ResolveTemplate(CourtTemplate()));
  ASSERT_FALSE(before.empty());
  LetterDocument letters(Document::Open(CourtTemplate()), QStringLiteral("DEFAULT"));
  letters.Run(QStringLiteral("clearData"), {});
  letters.Run(QStringLiteral("InsertData"), Letter(QStringLiteral("77"), QStringLiteral("Dropped Letter")));
  // This clearData drops book 77's letter, so only the two letters after it print; the check for
  // "Dropped Letter" on page 1 rests on it.
  letters.Run(QStringLiteral("clearData"), {});
  letters.Run(QStringLiteral("InsertData"), Letter(QStringLiteral("12"), QStringLiteral("Ann B Smith")));
  letters.Run(QStringLiteral("InsertData"), Letter(QStringLiteral("13"), QStringLiteral("<b>X & Co")));
  EXPECT_EQ(letters.Letters(), 2);
  letters.Run(QStringLiteral("finish"), {});
  EXPECT_EQ(letters.Letters(), 0);

  const std::vector<fs::path> printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  // tr squeezes pdfinfo's padding so "Pages:" and its count are one space apart; two pages in one
  // file means one job, one page per letter.
  EXPECT_NE(Shell("pdfinfo '" + printed[0].string() + "' | tr -s ' '").find("Pages: 2\n"), std::string::npos);
  const std::string page1 = Shell("pdftotext -f 1 -l 1 -layout '" + printed[0].string() + "' -");
  const std::string page2 = Shell("pdftotext -f 2 -l 2 -layout '" + printed[0].string() + "' -");
  EXPECT_NE(page1.find("Ann B Smith"), std::string::npos);
  EXPECT_NE(page1.find("Reno NV 89501"), std::string::npos);
  EXPECT_NE(page1.find("Mar 05, 2004"), std::string::npos);
  EXPECT_NE(page1.find("35.00"), std::string::npos);
  EXPECT_EQ(page1.find("Dropped Letter"), std::string::npos);
  // A name is text, never markup.
  EXPECT_NE(page2.find("<b>X & Co"), std::string::npos);
  EXPECT_EQ(Read(ResolveTemplate(CourtTemplate())), before);
}

TEST_F(LetterActionsTest, AnUnknownActionOrAShortInsertIsAnErrorAndFinishWithoutLettersPrintsNothing) {
  // An empty printer name means the current printer, but with no letters gathered, finish prints
  // nothing.
  LetterDocument letters(Document::Open(CourtTemplate()), QString());
  letters.Run(QStringLiteral("finish"), {});
  EXPECT_TRUE(Printed().empty());
  for (const char* name : {"print", "InsertDat", "FINISH"}) {
    SCOPED_TRACE(name);
    try {
      letters.Run(QString::fromLatin1(name), {});
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      // Each name differs from a real action only by case or spelling, so actions match exactly.
      EXPECT_EQ(e.number(), 438);
    }
  }
  QStringList fifteen = Letter(QStringLiteral("1"), QStringLiteral("A"));
  // Fifteen values: InsertData throws and gathers nothing, as Letters staying 0 shows.
  fifteen.removeLast();
  EXPECT_THROW(letters.Run(QStringLiteral("InsertData"), fifteen), Error);
  EXPECT_EQ(letters.Letters(), 0);
}

}  // namespace
}  // namespace tw::documents
