// Barcodes: the symbol values and width rules as tables, and every symbology drawn on a
// picture box (and a barcode element printed to the print capture) read back by zbarimg.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "platform/printing/Printers.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/PictureBox.h"
#include "reports/engine/RecordingDevice.h"
#include "reports/engine/RptEngine.h"
#include "reports/engine/clsDrawBarcode.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/RecordedBoxes.h"
#include "testsupport/TempDir.h"

namespace tw::rpt {
namespace {

namespace fs = std::filesystem;

std::string ShellOutput(const std::string& command) { return test::CommandOutput(command); }

TEST(BarcodeTest, Code128SymbolValues) {
  struct ValuesCase {
    const char* name;
    std::string text;
    std::vector<int> values;
  };
  const ValuesCase cases[] = {
      {"seven digits: three pairs in C, the last in B", "1234567", {105, 102, 12, 34, 56, 100, 23, 62, 106}},
      {"five digits stay in B", "12345", {104, 102, 17, 18, 19, 20, 21, 81, 106}},
      {"letters in B", "ABC", {104, 102, 33, 34, 35, 102, 106}},
      {"a character outside space to ~ is lost alone", "A\tB", {104, 102, 33, 34, 65, 106}},
      {"digits after letters switch to C", "AB123456", {104, 102, 33, 34, 99, 12, 34, 56, 87, 106}},
  };
  for (const ValuesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(clsDrawBarcode::Code128Values(c.text), c.values);
  }
  // A 19-digit value gets its check digit: 20 digits in ten pairs.
  const std::string nineteen = "1234567890123456789";
  const std::string withCheck = nineteen + clsDrawBarcode::Mod10CheckDigit(nineteen);
  EXPECT_EQ(clsDrawBarcode::Pattern(1, nineteen),
            clsDrawBarcode::Code128Pattern(clsDrawBarcode::Code128Values(withCheck)));
  EXPECT_EQ(clsDrawBarcode::Code128Values(withCheck).size(), 14u);
  EXPECT_EQ(clsDrawBarcode::Pattern(1, nineteen + "0"),
            clsDrawBarcode::Code128Pattern(clsDrawBarcode::Code128Values(nineteen + "0")));
}

TEST(BarcodeTest, CheckDigitsWidthsAndPatternRules) {
  EXPECT_EQ(clsDrawBarcode::Mod10CheckDigit("03600029145"), '2');
  EXPECT_EQ(clsDrawBarcode::Mod10CheckDigit("0"), '0');
  EXPECT_EQ(clsDrawBarcode::Mod10CheckDigit("1A"), '9');  // a letter counts 0
  EXPECT_EQ(clsDrawBarcode::WideWidth(1), 3);
  EXPECT_EQ(clsDrawBarcode::WideWidth(4), 11);
  EXPECT_EQ(clsDrawBarcode::WideWidth(2), 6);  // 5.5 goes to the even neighbour
  EXPECT_EQ(clsDrawBarcode::Pattern(5, "123"), "");
  EXPECT_EQ(clsDrawBarcode::Pattern(1, ""), "");
  EXPECT_EQ(clsDrawBarcode::Pattern(0, "abc"), clsDrawBarcode::Pattern(0, "ABC"));
  EXPECT_EQ(clsDrawBarcode::Pattern(0, "A~B"), clsDrawBarcode::Pattern(0, "AB"));
  EXPECT_EQ(clsDrawBarcode::Pattern(2, "12345"), clsDrawBarcode::Pattern(2, "012345"));
  EXPECT_EQ(clsDrawBarcode::Pattern(2, "1A"), clsDrawBarcode::Pattern(2, "10"));
}

TEST(BarcodeTest, PixelsOnAPictureBoxOf96PerInch) {
  RecordingDevice box(false, RecordingDevice::FixedMetrics{}, 5, 96);
  clsDrawBarcode drawer;
  drawer.Draw(1, box, 1, 0.25f, 0.5f, 0, "ABC");
  const auto bars = box.Of("bar");
  ASSERT_FALSE(bars.empty());
  EXPECT_NEAR(bars[0].x * 96, 96, 1e-3);
  EXPECT_NEAR(bars[0].h * 96, 48, 1e-3);
  EXPECT_NEAR(bars[0].w * 96, 2, 1e-3);  // Start B begins with a bar two modules wide
  EXPECT_EQ(box.ScaleMode(), kScaleInches);
  box.items.clear();
  drawer.Draw(5, box, 1, 0.25f, 0.5f, 1, "ABC");
  drawer.Draw(1, box, 1, 0.25f, 0.5f, 1, "");
  EXPECT_TRUE(box.items.empty());
}

class BarcodeDecodeTest : public ::testing::Test {
 protected:
  test::TempDir temp;
};

TEST_F(BarcodeDecodeTest, EverySymbologyDecodesFromAPictureBox) {
  struct DecodeCase {
    int16_t symbology;
    std::string value;
    std::vector<std::string> decoded;  // any of these
  };
  const DecodeCase cases[] = {
      {0, "Tarn-42", {"TARN-42"}},
      {1, "1234567890123456789", {"12345678901234567890"}},
      {1, "Plate AB123456", {"Plate AB123456"}},
      {2, "12345", {"012345"}},
      {3, "03600029145", {"036000291452", "0036000291452"}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.value);
    PictureBox box;
    box.SetPageSize(8, 1.5f);
    clsDrawBarcode().Draw(c.symbology, box, 0.5f, 0.25f, 1, 3, c.value);
    const fs::path png = temp / ("barcode-" + std::to_string(c.symbology) + ".png");
    ASSERT_TRUE(box.image().save(QString::fromStdString(png.string())));
    const std::string decoded = ShellOutput("zbarimg --quiet --raw '" + png.string() + "' 2>/dev/null");
    EXPECT_NE(std::find(c.decoded.begin(), c.decoded.end(), decoded), c.decoded.end()) << decoded;
  }
}

TEST_F(BarcodeDecodeTest, ABarcodeElementPrintedToTheCaptureDecodes) {
  setenv(kPrintToPdfVariable, (temp / "capture").c_str(), 1);
  RptEngine engine;
  engine.SQLSource.clear();
  engine.setOutputDevice(Printer());
  tPrintElement code = RptEngine::MakeElement(1, 1, "00012345678901234567");
  code.FontStyle = psbarcode;
  code.PrintHeight = 0.75f;
  engine.PrintEvent = [&](ePrintEvents id, int16_t, float& height) {
    if (id != peDetail) return;
    engine.PrintElements({code});
    height = -1;
  };
  ASSERT_TRUE(engine.PrintReport());
  unsetenv(kPrintToPdfVariable);
  const fs::path pdf = temp / "capture" / "print-0001.pdf";
  ASSERT_TRUE(fs::exists(pdf));
  // The sheet's top-left four by three inches, where the element was placed, at the sheet's
  // resolution: the whole sheet would be read for 34 million pixels of blank paper.
  ShellOutput("pdftoppm -r 600 -x 0 -y 0 -W 2400 -H 1800 -gray -f 1 -l 1 '" + pdf.string() + "' '" +
              (temp / "page").string() + "'");
  EXPECT_EQ(ShellOutput("zbarimg --quiet --raw '" + (temp / "page-1.pgm").string() + "' 2>/dev/null"),
            "00012345678901234567");
}

// Paper has no raster operations: the solid and the lines drawn over it afterwards still
// invert what they cover.
TEST_F(BarcodeDecodeTest, ASolidInvertsWhatItCoversOnThePrintCapture) {
  setenv(kPrintToPdfVariable, (temp / "capture").c_str(), 1);
  RptEngine engine;
  engine.SQLSource.clear();
  engine.setOutputDevice(Printer());
  engine.PrintEvent = [&](ePrintEvents id, int16_t, float& height) {
    if (id != peDetail) return;
    engine.PrintElements({RptEngine::MakeLine(0.5f, 1.5f, 3, 0), RptEngine::MakeSolid(1, 1, 2, 1),
                          RptEngine::MakeLine(0.5f, 1.8f, 3, 0)},
                         true);
    height = -1;
  };
  ASSERT_TRUE(engine.PrintReport());
  unsetenv(kPrintToPdfVariable);
  // The sheet's top-left four by two inches, at the sheet's resolution.
  ShellOutput("pdftoppm -r 600 -x 0 -y 0 -W 2400 -H 1200 -png -f 1 -l 1 '" + (temp / "capture" / "print-0001.pdf").string() + "' '" +
         (temp / "solid").string() + "'");
  const QImage page(QString::fromStdString((temp / "solid-1.png").string()));
  ASSERT_FALSE(page.isNull()) << ShellOutput("ls -la '" + temp.path().string() + "' '" + (temp / "capture").string() + "'");
  // A line one pixel thick may land on either of two rows once the sheet is rendered.
  auto gray = [&](double x, double y, int rowOffset = 0) {
    return qGray(page.pixel(static_cast<int>(x * 600), static_cast<int>(y * 600) + rowOffset));
  };
  auto lineBlack = [&](double x, double y) { return std::min(gray(x, y, -1), gray(x, y)) < 128; };
  auto lineWhite = [&](double x, double y) { return std::max(gray(x, y, -1), gray(x, y)) > 128; };
  EXPECT_LT(gray(2.5, 1.2), 128);   // the solid over white paper
  EXPECT_TRUE(lineWhite(2.0, 1.5));  // the line drawn before it, under it: white
  EXPECT_TRUE(lineBlack(0.7, 1.5));  // that line over the paper: black
  EXPECT_TRUE(lineWhite(2.0, 1.8));  // the line drawn after it, over it: white
  EXPECT_TRUE(lineBlack(0.7, 1.8));  // that line over the paper: black
  EXPECT_GT(gray(3.5, 1.2), 128);   // the paper
}

}  // namespace
}  // namespace tw::rpt
