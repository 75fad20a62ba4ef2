// The printers layer: the print capture writes every job as a real PDF file of its own, and
// names of printers resolve as the print system has them (the machine may have none).
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include <QPainter>
#include <QPrinter>
#include <gtest/gtest.h>

#include "platform/printing/Printers.h"
#include "testsupport/TempDir.h"

namespace tw {
namespace {

// Turns the print capture on for one test, into a folder that does not exist yet.
class PrintCaptureTest : public ::testing::Test {
 protected:
  PrintCaptureTest() { ::setenv(kPrintToPdfVariable, folder().c_str(), 1); }
  ~PrintCaptureTest() override { ::unsetenv(kPrintToPdfVariable); }

  std::filesystem::path folder() const { return temp / "captured"; }

  static std::string Head(const std::filesystem::path& file, size_t n) {
    std::ifstream in(file, std::ios::binary);
    std::string text(n, '\0');
    in.read(text.data(), static_cast<std::streamsize>(n));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
  }

  static void PrintPage(QPrinter& printer, const QString& text) {
    QPainter painter;
    ASSERT_TRUE(painter.begin(&printer));
    painter.drawText(QPointF(100, 100), text);
    painter.end();
  }

  test::TempDir temp;
};

TEST_F(PrintCaptureTest, EveryJobBecomesANewNumberedPdfFileWhateverThePrinter) {
  for (const char* name : {"DEFAULT", "NO SUCH PRINTER", ""}) {
    SCOPED_TRACE(name);
    std::unique_ptr<QPrinter> printer = OpenPrinter(QString::fromLatin1(name));
    ASSERT_NE(printer, nullptr);
    EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
    PrintPage(*printer, QStringLiteral("Receipt"));
  }
  for (const char* file : {"print-0001.pdf", "print-0002.pdf", "print-0003.pdf"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(std::filesystem::exists(folder() / file));
    EXPECT_EQ(Head(folder() / file, 5), "%PDF-");
    EXPECT_GT(std::filesystem::file_size(folder() / file), 200u);
  }
  EXPECT_FALSE(std::filesystem::exists(folder() / "print-0004.pdf"));
}

TEST_F(PrintCaptureTest, ANumberAlreadyTakenIsSkippedNotOverwritten) {
  std::filesystem::create_directories(folder());
  std::ofstream(folder() / "print-0001.pdf") << "earlier job";
  std::unique_ptr<QPrinter> printer = OpenPrinter(QStringLiteral("DEFAULT"));
  ASSERT_NE(printer, nullptr);
  PrintPage(*printer, QStringLiteral("Letter"));
  EXPECT_EQ(Head(folder() / "print-0001.pdf", 100), "earlier job");
  EXPECT_EQ(Head(folder() / "print-0002.pdf", 4), "%PDF");
}

TEST_F(PrintCaptureTest, AFolderThatCannotBeMadeGivesNoPrinter) {
  std::ofstream(temp / "plainfile") << "x";
  ::setenv(kPrintToPdfVariable, (temp / "plainfile" / "sub").c_str(), 1);
  EXPECT_EQ(OpenPrinter(QStringLiteral("DEFAULT")), nullptr);
  QString failure;
  EXPECT_EQ(OpenPrinter(QStringLiteral("DEFAULT"), &failure), nullptr);
  EXPECT_EQ(failure.toStdString(),
            "The print capture folder " + (temp / "plainfile" / "sub").string() + " cannot be written");
}

// Without the capture, a printer that cannot be had says which it is.
TEST(Printers, APrinterThatCannotBeHadSaysWhy) {
  ::unsetenv(kPrintToPdfVariable);
  SetPrintersForTest(QStringList{"Office Laser"});
  const std::pair<const char*, const char*> cases[] = {
      {"DEFAULT", "There is no default printer"},
      {"", "There is no default printer"},
      {" Basement ", "The printer \"Basement\" is not installed"},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    QString failure;
    EXPECT_EQ(OpenPrinter(QString::fromLatin1(name), &failure), nullptr);
    EXPECT_EQ(failure.toStdString(), why);
  }
  SetPrintersForTest(std::nullopt);
}

TEST(Printers, DefaultNamesAndUnknownPrintersResolveWithoutACapture) {
  ::unsetenv(kPrintToPdfVariable);
  for (const char* name : {"DEFAULT", "default", "  Default ", ""}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsDefaultPrinterName(QString::fromLatin1(name)));
  }
  EXPECT_FALSE(IsDefaultPrinterName(QStringLiteral("LASER1")));

  const QString unknown = QStringLiteral("NO SUCH PRINTER 7f3a");
  EXPECT_TRUE(FindPrinterName(unknown).isEmpty());
  EXPECT_TRUE(PaperBins(unknown).empty());
  EXPECT_TRUE(PaperBins(QStringLiteral("DEFAULT")).empty());
  EXPECT_EQ(OpenPrinter(unknown), nullptr);
  // The default printer, when the machine has one, is one of the installed printers.
  const QString fallback = DefaultPrinterName();
  if (!fallback.isEmpty()) {
    EXPECT_TRUE(PrinterNames().contains(fallback));
  }
  EXPECT_EQ(OpenPrinter(QStringLiteral("DEFAULT")) != nullptr, !fallback.isEmpty());
  // Every installed printer is found whatever the case of its name.
  for (const QString& installed : PrinterNames()) EXPECT_EQ(FindPrinterName(installed.toUpper()), installed);
}

}  // namespace
}  // namespace tw
