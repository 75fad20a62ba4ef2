// The document engine on real template files: names resolve as the agency's list stores
// them, bookmarks are read and filled on a copy, and printing goes through the print capture
// into PDF files whose text is read back with pdftotext.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <QString>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/documents/Document.h"
#include "platform/printing/Printers.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/TempDir.h"

namespace tw::documents {
namespace {

namespace fs = std::filesystem;
using tw::test::PdfText;

const char* const kTemplate =
    "<html><body><p>Book <a name=\"BOOK\">0</a> ticket <a NAME='Ticket'>T&amp;1</a></p>"
    "<p><a href=\"http://example.org/\">a link</a> plate <a name=PLATE></a> "
    "again <a name=\"book\"></a></p><p>Line <A name=\"LINE1\">FIRST LINE</A> end</p></body></html>";

std::string ReadDocument(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

class DocumentTest : public ::testing::Test {
 protected:
  DocumentTest() { Write(temp / "Citation.html", kTemplate); }
  ~DocumentTest() override { ::unsetenv(kPrintToPdfVariable); }

  fs::path Capture() {
    ::setenv(kPrintToPdfVariable, (temp / "printed").c_str(), 1);
    return temp / "printed";
  }

  test::TempDir temp;
};

TEST_F(DocumentTest, StoredNamesResolveToTheHtmlTemplateWithoutRegardToCase) {
  Write(temp / "Notice.HTM", "<html></html>");
  struct Case {
    const char* stored;
    const char* resolved;
  } cases[] = {
      {"Citation.Doc", "Citation.html"},  // the seeded Word names
      {"CITATION.DOC", "Citation.html"},  {"citation.HTML", "Citation.html"},
      {"notice.htm", "Notice.HTM"},       {"Citation", "Citation.html"},
      {"Receipt.Doc", "Receipt.html"},  // missing: the path as it would be named
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ResolveTemplate(temp / c.stored), temp / c.resolved);
  }
  EXPECT_EQ(ResolveTemplate(fs::path()), fs::path());
}

TEST_F(DocumentTest, MissingUnreadableAndBinaryTemplatesDoNotOpen) {
  Write(temp / "Word.doc", std::string("\xD0\xCF\x11\xE0\0\0\0\0binary", 16));
  Write(temp / "Word.html", std::string("<html>\0\0</html>", 15));
  EXPECT_EQ(Document::Open(temp / "Receipt.Doc"), nullptr);
  EXPECT_EQ(Document::Open(temp / "Word.html"), nullptr);
  EXPECT_EQ(Document::Open(temp / "Word.doc"), nullptr);  // resolves to the binary Word.html
  EXPECT_EQ(Document::Open(temp.path()), nullptr);         // a folder
  EXPECT_NE(Document::Open(temp / "Citation.Doc"), nullptr);
}

TEST_F(DocumentTest, BookmarksAreListedInOrderReadAndFilledByUpperCasedName) {
  auto doc = Document::Open(temp / "Citation.Doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Path(), temp / "Citation.html");
  EXPECT_EQ(doc->Bookmarks(), (QStringList{"BOOK", "Ticket", "PLATE", "book", "LINE1"}));
  EXPECT_EQ(doc->BookmarkText("ticket"), "T&1");
  EXPECT_EQ(doc->BookmarkText("Line1"), "FIRST LINE");
  EXPECT_EQ(doc->BookmarkText("NOWHERE"), "");

  EXPECT_TRUE(doc->SetBookmarkText("Book", "12"));  // both BOOK and book
  EXPECT_TRUE(doc->SetBookmarkText("PLATE", "<b>A&B</b>\nline two"));
  EXPECT_FALSE(doc->SetBookmarkText("NOWHERE", "x"));
  EXPECT_EQ(doc->BookmarkText("plate"), "<b>A&B</b>\nline two");
  const QString html = doc->Html();
  EXPECT_EQ(html.count("<a name=\"BOOK\">12</a>"), 1);
  EXPECT_EQ(html.count("<a name=\"book\">12</a>"), 1);
  // A text is text: its markup is shown, never laid out, and its line break is kept.
  EXPECT_TRUE(html.contains("<a name=PLATE>&lt;b&gt;A&amp;B&lt;/b&gt;<br>line two</a>")) << html.toStdString();
  EXPECT_TRUE(html.contains("<a href=\"http://example.org/\">a link</a>"));
}

// An agency's own template may close an empty bookmark in the tag itself: the text after it
// and the bookmarks that follow stay whole.
TEST_F(DocumentTest, ASelfClosingAnchorIsAnEmptyBookmark) {
  Write(temp / "Own.html",
        "<p>Fine <a name=\"FINE\"/> due by <a name=\"DUE\">x</a>, late <a name='LATE' /> end <a name=\"X\"></a></p>");
  auto doc = Document::Open(temp / "Own.html");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Bookmarks(), (QStringList{"FINE", "DUE", "LATE", "X"}));
  EXPECT_EQ(doc->BookmarkText("FINE"), "");
  EXPECT_EQ(doc->BookmarkText("DUE"), "x");
  EXPECT_EQ(doc->Html(),
            "<p>Fine <a name=\"FINE\"></a> due by <a name=\"DUE\">x</a>, late <a name='LATE'></a> end <a name=\"X\"></a></p>");
  doc->SetBookmarkText("FINE", "25.00");
  doc->SetBookmarkText("DUE", "5/1/2024");
  doc->SetBookmarkText("LATE", "40.00");
  EXPECT_EQ(doc->Html(), "<p>Fine <a name=\"FINE\">25.00</a> due by <a name=\"DUE\">5/1/2024</a>, late "
                         "<a name='LATE'>40.00</a> end <a name=\"X\"></a></p>");
}

// A part marked "needs-NAME" goes, element and all (nested elements of its kind too), when
// the bookmark NAME prints nothing: empty, blank or hidden; it stays when NAME has a text, and
// when no bookmark has that name.
TEST_F(DocumentTest, APartThatNeedsAnEmptyBookmarkIsLeftOut) {
  Write(temp / "Needs.html",
        "<p>Pay <a name=\"FINE\">x</a>.<span class=\"note needs-fee\"> A fee of <a name=\"FEE\"></a> "
        "<span>may</span> be added.</span> <SPAN CLASS='needs-NOSUCH'>Kept.</SPAN></p>"
        "<p class=\"needs-TIME\">At <a name=\"TIME\"></a>.</p><p>End</p>");
  const struct {
    const char* name;
    const char* fee;
    bool hidden;
    const char* time;
    const char* html;
  } cases[] = {
      {"both unset", "", false, "",
       "<p>Pay <a name=\"FINE\">1</a>. <SPAN CLASS='needs-NOSUCH'>Kept.</SPAN></p><p>End</p>"},
      {"a blank fee and a time", "  ", false, "9:30",
       "<p>Pay <a name=\"FINE\">1</a>. <SPAN CLASS='needs-NOSUCH'>Kept.</SPAN></p>"
       "<p class=\"needs-TIME\">At <a name=\"TIME\">9:30</a>.</p><p>End</p>"},
      {"a fee hidden", "5.00", true, "",
       "<p>Pay <a name=\"FINE\">1</a>. <SPAN CLASS='needs-NOSUCH'>Kept.</SPAN></p><p>End</p>"},
      {"a fee", "5.00", false, "",
       "<p>Pay <a name=\"FINE\">1</a>.<span class=\"note needs-fee\"> A fee of <a name=\"FEE\">5.00</a> "
       "<span>may</span> be added.</span> <SPAN CLASS='needs-NOSUCH'>Kept.</SPAN></p><p>End</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::Open(temp / "Needs.html");
    ASSERT_NE(doc, nullptr);
    doc->SetBookmarkText("FINE", "1");
    doc->SetBookmarkText("FEE", QString::fromLatin1(c.fee));
    doc->SetBookmarkHidden("FEE", c.hidden);
    doc->SetBookmarkText("TIME", QString::fromLatin1(c.time));
    EXPECT_EQ(doc->Html().toStdString(), c.html);
  }
}

// An amount of nought prints nothing as far as a part that needs it goes; "needs-A|B" wants
// one of its names, several "needs-" classes want each: the comma between two names prints
// only with both, a name's label with either.
TEST_F(DocumentTest, NoughtCountsAsNothingAndPartsMayNeedOneOrEachOfSeveral) {
  Write(temp / "Several.html",
        "<p class=\"needs-LAST|FIRST\">Owner: <a name=\"LAST\"></a><span class=\"needs-LAST needs-FIRST\">, "
        "</span><a name=\"FIRST\"></a></p><p>Pay<span class=\"needs-COSTS\"> costs of <a name=\"COSTS\"></a></span>"
        ".</p>");
  const struct {
    const char* name;
    const char* last;
    const char* first;
    const char* costs;
    const char* text;  // the HTML's plain text
  } cases[] = {
      {"nothing", "", "", "0.00", "Pay."},
      {"a last name", "ACME", "", "0", "Owner: ACME\nPay."},
      {"a first name", "", "ANN", "$0.00", "Owner: ANN\nPay."},
      {"both and costs", "SMITH", "ANN", "25.00", "Owner: SMITH, ANN\nPay costs of 25.00."},
      {"costs of ten", "", "", "10", "Pay costs of 10."},
      {"costs of 0.50", "", "", "0.50", "Pay costs of 0.50."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Document::Open(temp / "Several.html");
    ASSERT_NE(doc, nullptr);
    doc->SetBookmarkText("LAST", QString::fromLatin1(c.last));
    doc->SetBookmarkText("FIRST", QString::fromLatin1(c.first));
    doc->SetBookmarkText("COSTS", QString::fromLatin1(c.costs));
    QTextDocument text;
    text.setHtml(doc->Html());
    EXPECT_EQ(text.toPlainText().toStdString(), c.text);
  }
}

TEST_F(DocumentTest, PrintingFillsTheCopyHidesHiddenBookmarksAndLeavesTheTemplateAlone) {
  const fs::path printed = Capture();
  const std::string before = ReadDocument(temp / "Citation.html");
  {
    auto doc = Document::Open(temp / "Citation.Doc");
    ASSERT_NE(doc, nullptr);
    doc->SetBookmarkText("BOOK", "4711");
    doc->SetBookmarkText("PLATE", "XAB123");
    EXPECT_TRUE(doc->SetBookmarkHidden("line1", true));
    EXPECT_TRUE(doc->BookmarkHidden("LINE1"));
    EXPECT_FALSE(doc->SetBookmarkHidden("NOWHERE", true));
    EXPECT_EQ(doc->BookmarkText("LINE1"), "FIRST LINE");  // kept in the document
    ASSERT_TRUE(doc->PrintOn(QStringLiteral("DEFAULT")));
  }
  const std::string text = PdfText(printed / "print-0001.pdf");
  EXPECT_NE(text.find("Book 4711 ticket T&1"), std::string::npos) << text;
  EXPECT_NE(text.find("XAB123"), std::string::npos) << text;
  EXPECT_EQ(text.find("FIRST LINE"), std::string::npos) << text;
  EXPECT_NE(text.find("Line end"), std::string::npos) << text;
  // The page is the document alone: no page number is added below it.
  EXPECT_EQ(text.find_first_of("0123456789", text.find("Line end")), std::string::npos) << text;
  EXPECT_EQ(ReadDocument(temp / "Citation.html"), before);
}

// A template is read as a document: a script or an event handler in it is neither run nor
// printed, and a link to elsewhere fetches nothing.
TEST_F(DocumentTest, NothingInsideATemplateRuns) {
  const fs::path printed = Capture();
  Write(temp / "Letter.html",
        "<html><head><script>document.write('SCRIPTED')</script></head>"
        "<body onload=\"alert('LOADED')\"><p>Dear <a name=\"NAME\" href=\"javascript:alert('CLICKED')\">x</a>,</p>"
        "<img src=\"http://127.0.0.1:9/tracker.png\"><script>alert('SCRIPT TEXT')</script></body></html>");
  auto doc = Document::Open(temp / "Letter.Doc");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->Bookmarks(), QStringList{"NAME"});
  doc->SetBookmarkText("NAME", "Ms Jones");
  ASSERT_TRUE(doc->PrintOn(QStringLiteral("DEFAULT")));
  const std::string text = PdfText(printed / "print-0001.pdf");
  EXPECT_NE(text.find("Dear Ms Jones,"), std::string::npos) << text;
  for (const char* never : {"SCRIPTED", "LOADED", "CLICKED", "SCRIPT TEXT", "alert"})
    EXPECT_EQ(text.find(never), std::string::npos) << never << "\n" << text;
}

TEST_F(DocumentTest, AnUnknownPrinterPrintsOnTheCurrentPrinterAfterOneWarningLine) {
  const fs::path printed = Capture();
  auto doc = Document::Open(temp / "Citation.html");
  ASSERT_NE(doc, nullptr);
  for (const char* name : {"DEFAULT", "", "Front Desk Laser"}) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(doc->PrintOn(QString::fromLatin1(name)));
    const std::string warning = testing::internal::GetCapturedStderr();
    if (std::string(name) == "Front Desk Laser")
      EXPECT_EQ(warning, "Printer \"Front Desk Laser\" not found: printing on the default printer\n");
    else
      EXPECT_EQ(warning, "");
  }
  for (const char* file : {"print-0001.pdf", "print-0002.pdf", "print-0003.pdf"})
    EXPECT_NE(PdfText(printed / file).find("Book 0 ticket"), std::string::npos) << file;
}

TEST_F(DocumentTest, SaveAsPdfWritesTheFilledPageAndCloseEmptiesTheCopy) {
  auto doc = Document::Open(temp / "Citation.html");
  ASSERT_NE(doc, nullptr);
  doc->SetBookmarkText("PLATE", "ZZ9");
  ASSERT_TRUE(doc->SaveAsPdf(temp / "out.pdf"));
  EXPECT_NE(PdfText(temp / "out.pdf").find("ZZ9"), std::string::npos);
  doc->Close();
  EXPECT_TRUE(doc->Bookmarks().isEmpty());
}

}  // namespace
}  // namespace tw::documents
