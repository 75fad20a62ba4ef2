// Printing the sample report: to the print capture (PDF files checked with poppler's tools),
// on the recording device and on a picture box, with page ranges, a failed query, a
// cancelled run, printer selection on a fake printer list, and inside a broker transaction.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolBar>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "broker/BrokerTransaction.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/printing/Printers.h"
#include "reports/engine/Dialog.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/PictureBox.h"
#include "reports/engine/RecordingDevice.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/engine/clsDrawBarcode.h"
#include "reports/engine/frmPreview.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/SampleReport.h"
#include "testsupport/ScriptedUser.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using rpt::ePrintEvents;
using rpt::RptEngine;

// Seven pages of the sample report.
constexpr int kRows = 300;

std::string Output(const std::string& command) { return CommandOutput(command); }

int PdfPages(const fs::path& pdf) {
  const std::string info = Output("pdfinfo '" + pdf.string() + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

std::string PdfText(const fs::path& pdf, int page) {
  return Output("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                pdf.string() + "' -");
}

class PrintingTest : public BrokerDatabaseTest {
 protected:
  PrintingTest() {
    OpenUpgradedDatabase();
    broker->Request(bkrDB_Query, {Variant(SampleCitationScript(kRows))});
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    setenv(kPrintToPdfVariable, capture.path().c_str(), 1);
    Clock::Set(DateSerial(2024, 3, 5));
    report.Init(broker);
    report.observer = [this](RptEngine& e, ePrintEvents id, int16_t) {
      if (id == rpt::peDetail) rows[e.PageNo()].push_back(e.GetValues("CitationNo").toLong());
      if (id == rpt::peInitialize) printerInRun = CurrentPrinterName().toStdString();
    };
  }
  ~PrintingTest() override {
    unsetenv(kPrintToPdfVariable);
    SetPrintersForTest(std::nullopt);
    Clock::Set(std::nullopt);
  }

  std::vector<fs::path> Captured() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(capture.path())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
  }

  /// Prints the sample report on `device` (the printer object when Empty); answers Begin's result.
  bool Print(const Variant& device = Variant(), int16_t from = 0, int16_t thru = 0) {
    rows.clear();
    report.Setup(device.isEmpty() ? rpt::Printer() : device, Variant(), Variant(), Variant(from), Variant(thru));
    report.Begin(false, {});
    return report.printed;
  }

  TempDir capture;
  SampleReport report;
  std::map<int, std::vector<int32_t>> rows;  // citation numbers by page
  std::string printerInRun;
};

TEST_P(PrintingTest, APageRangeTakesOnlyItsSheetsAndBreaksWhereTheFullRunDoes) {
  auto recording = std::make_shared<rpt::RecordingDevice>();
  ASSERT_TRUE(Print(Variant(recording)));
  const auto full = rows;
  ASSERT_EQ(full.size(), 7u) << "the sample should fill seven pages; last page " << full.rbegin()->first << " holds " << full.rbegin()->second.size() << " rows";
  EXPECT_EQ(recording->Of("sheet").size(), 6u);
  EXPECT_EQ(recording->Of("end").size(), 1u);

  // The same run on a picture box breaks on the same rows.
  rpt::PictureBox box;
  box.SetPageSize(8.5f, 11);
  ASSERT_TRUE(Print(Variant(std::shared_ptr<rpt::PictureBox>(&box, [](rpt::PictureBox*) {}))));
  EXPECT_EQ(rows, full);

  // Pages 3 to 5 on the recording device: same rows, and only those pages drawn.
  auto ranged = std::make_shared<rpt::RecordingDevice>();
  ASSERT_TRUE(Print(Variant(ranged), 3, 5));
  EXPECT_EQ(rows, full);
  std::set<int> drawnPages;
  for (const auto& item : ranged->items)
    if (item.kind == "text" || item.kind == "line") drawnPages.insert(item.page);
  EXPECT_EQ(drawnPages, (std::set<int>{3, 4, 5}));
  EXPECT_EQ(ranged->Of("sheet").size(), 2u);
  for (int page = 3; page <= 5; ++page) {
    std::vector<std::string> fullTexts, rangedTexts;
    for (const auto& item : recording->items)
      if (item.page == page && item.kind == "text") fullTexts.push_back(item.text);
    for (const auto& item : ranged->items)
      if (item.page == page && item.kind == "text") rangedTexts.push_back(item.text);
    EXPECT_EQ(rangedTexts, fullTexts) << "page " << page;
  }

  // Pages 3 to 5 to the print capture: three sheets holding those pages' rows.
  ASSERT_TRUE(Print(Variant(), 3, 5));
  const auto files = Captured();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(PdfPages(files[0]), 3);
  for (int sheet = 1; sheet <= 3; ++sheet) {
    const std::string text = PdfText(files[0], sheet);
    const int page = sheet + 2;
    EXPECT_NE(text.find("Page " + std::to_string(page)), std::string::npos) << text;
    EXPECT_NE(text.find(std::to_string(full.at(page).front())), std::string::npos);
    EXPECT_NE(text.find(std::to_string(full.at(page).back())), std::string::npos);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_P(PrintingTest, TheAgencysTermsComeThroughTheReportsBroker) {
  EXPECT_EQ(rpt::GetVernacular(3), "Citation");
  EXPECT_EQ(rpt::GetVernacular(13), "Agency");
}

// The broker's box says why the database refused the query, and it is the run's only box; a
// caller watching the run learns the failure in the database's words.
TEST_P(PrintingTest, AQueryWithoutRowsToReadPrintsNothingAndAnswersFalse) {
  const char* const broken[] = {"SELECT * FROM NoSuchTable", "SELECT Officer FROM SampleCitation\r\nWHERE 1 = 1"};
  for (const char* sql : broken) {
    SCOPED_TRACE(sql);
    boxes.clear();
    report.sql = sql;
    rpt::RunFailureWatch watch;
    EXPECT_FALSE(Print());
    EXPECT_TRUE(Captured().empty());
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_TRUE(watch.Failure());
    EXPECT_NE(*watch.Failure(), "Object variable or With block variable not set");
    EXPECT_EQ(boxes.shown(0).prompt.rfind(*watch.Failure(), 0), 0u) << boxes.shown(0).prompt;
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(rpt::Dialog::IsShown());
  }
}

// Cancel pressed while page 4's header is drawn is seen at the next look, the break to page 5,
// after the run began that page; pressed while the 99th row is drawn, on page 3, at the look
// before the 101st row, inside page 3. Either way the pages printed are those drawn before the stop: the
// page begun at the stop takes no sheet, the capture ends with a page that carries something,
// and the box, as the run's watch, names exactly the pages the capture holds.
TEST_P(PrintingTest, CancelInTheProgressBoxPrintsThePagesReachedAndNoBlankSheet) {
  struct Case {
    const char* name;
    bool atAPageBreak;
    int pages;
  };
  for (const Case& c : {Case{"seen at a page break", true, 4}, Case{"seen before a row inside a page", false, 3}}) {
    SCOPED_TRACE(c.name);
    for (const fs::path& file : Captured()) fs::remove(file);
    boxes.clear();
    std::string statusAtCancel;
    int details = 0;
    int clickedOn = 0;
    std::vector<std::string> sections;
    report.observer = [&](RptEngine& e, ePrintEvents id, int16_t) {
      if (clickedOn > 0 && e.PageNo() > clickedOn) sections.push_back(std::to_string(id));
      if (id == rpt::peDetail) ++details;
      const bool now = c.atAPageBreak ? id == rpt::pePageHeader && e.PageNo() == 4 : id == rpt::peDetail && details == 99;
      if (!now) return;
      ASSERT_TRUE(rpt::Dialog::IsShown());
      statusAtCancel = rpt::Dialog::Instance().lReport->text().toStdString();
      clickedOn = e.PageNo();
      rpt::Dialog::Instance().btnAbort->click();
    };
    rpt::RunFailureWatch watch;
    EXPECT_TRUE(Print());
    ASSERT_EQ(clickedOn, c.pages);
    EXPECT_NE(statusAtCancel.find("Formatting page " + std::to_string(c.pages)), std::string::npos) << statusAtCancel;
    const auto files = Captured();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(PdfPages(files[0]), c.pages);
    for (int page = 1; page <= PdfPages(files[0]); ++page)
      EXPECT_NE(PdfText(files[0], page).find("Page " + std::to_string(page)), std::string::npos)
          << "page " << page << " of the capture carries nothing of the report's page";
    // A box says what printed, and the run's watch has the same words: a stopped run, no failure.
    const std::string words =
        "Citations by Officer: printing was cancelled; pages 1 to " + std::to_string(c.pages) + " were printed.";
    EXPECT_EQ(boxes.prompts(), std::vector<std::string>{words});
    EXPECT_EQ(watch.Stopped().value_or(""), words);
    EXPECT_FALSE(watch.Failure().has_value());
    if (c.atAPageBreak) {
      // The footers and the closing sections still ran, on the page the stop began.
      ASSERT_GE(sections.size(), 3u);
      EXPECT_EQ(std::vector<std::string>(sections.end() - 3, sections.end()), (std::vector<std::string>{"7", "6", "8"}));
    } else {
      EXPECT_TRUE(sections.empty()) << "the stop was seen at a page break, not before a row";
    }
    EXPECT_FALSE(rpt::Dialog::IsShown());
  }
}

// A handler that raises part way through a printed run: its error in one box, the job
// aborted with the pages formatted so far (nothing in the capture), the progress box closed
// with no Cancel left over, so the next run prints whole.
TEST_P(PrintingTest, AHandlerThatRaisesAbortsTheJobAndClosesTheProgressBox) {
  bool raise = true;
  report.observer = [&](RptEngine& e, ePrintEvents id, int16_t) {
    if (id == rpt::pePageHeader) rows[e.PageNo()];
    if (!raise || id != rpt::pePageHeader || e.PageNo() != 4) return;
    ASSERT_TRUE(rpt::Dialog::IsShown());
    rpt::Dialog::Instance().btnAbort->click();  // pressed, then the handler fails
    throw Error(5, "The handler gave up", "SampleReport");
  };
  EXPECT_FALSE(Print());
  EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"The handler gave up"});
  EXPECT_TRUE(Captured().empty());
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_FALSE(rpt::Dialog::IsShown());
  EXPECT_FALSE(rpt::Dialog::Instance().CancelRequested);

  raise = false;
  boxes.clear();
  EXPECT_TRUE(Print());
  EXPECT_TRUE(boxes.empty());
  const auto files = Captured();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(PdfPages(files[0]), 7);
}

TEST_P(PrintingTest, APrinterNameIsCurrentOnlyForTheRun) {
  SetPrintersForTest(QStringList{"Office Laser", "Front Desk"}, "Office Laser");
  struct NameCase {
    const char* name;
    std::string inRun;
  };
  const NameCase cases[] = {{"front DESK", "Front Desk"}, {"Basement", "Office Laser"}};
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Print(Variant(c.name)));
    EXPECT_EQ(printerInRun, c.inRun);
    EXPECT_EQ(CurrentPrinterName().toStdString(), "Office Laser");
  }
  EXPECT_EQ(Captured().size(), 2u);
}

TEST_P(PrintingTest, NoRunInsideABrokerTransaction) {
  rpt::PictureBox box;
  const Variant devices[] = {Variant(), Variant(std::shared_ptr<rpt::PictureBox>(&box, [](rpt::PictureBox*) {}))};
  for (const Variant& device : devices) {
    boxes.clear();
    {
      BrokerTransaction transaction(*broker);
      EXPECT_FALSE(Print(device));
      EXPECT_TRUE(boxes.empty());
    }
    EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"Reports cannot be printed while the database is being updated."});
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(Captured().empty());
  }
}

// The preview, driven through the scripted user: each view answers one toolbar key (or
// closes the window) and records the caption it showed.
class PreviewTest : public PrintingTest {
 protected:
  using Drive = std::function<void(rpt::frmPreview&)>;
  ScriptedUser::Step View(const char* key, Drive drive = nullptr) {
    return {"frmPreview", [this, key, drive](QDialog& d) {
              auto& form = static_cast<rpt::frmPreview&>(d);
              captions.push_back(form.windowTitle().toStdString());
              if (drive) drive(form);
              if (std::string(key) == "close box") {
                form.close();
                return static_cast<int>(QDialog::Rejected);
              }
              form.Toolbar1->findChild<QAction*>(key)->trigger();
              return form.result();
            }};
  }
  void Preview() {
    report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
    report.observer = [this](RptEngine&, ePrintEvents id, int16_t) {
      if (id == rpt::peInitialize) ++runs;
    };
    report.Begin(true, {});
  }
  std::vector<std::string> captions;
  int runs = 0;
};

TEST_P(PreviewTest, TheToolbarPagesThroughTheReportAndEveryViewQueriesAgain) {
  ScriptedUser user{View("PREV"), View("LAST"), View("NEXT"), View("FIRST"), View("NEXT"), View("CLOSE")};
  Preview();
  const std::string title = "Citations by Officer Page ";
  EXPECT_EQ(captions, (std::vector<std::string>{title + "1 of 7", title + "1 of 7", title + "7 of 7",
                                                 title + "7 of 7", title + "1 of 7", title + "2 of 7"}));
  EXPECT_EQ(runs, 6);
  EXPECT_TRUE(Captured().empty());
}

TEST_P(PreviewTest, LastKeepsTheFirstCountAndTheCloseBoxCloses) {
  ScriptedUser user{View("LAST",
                         [this](rpt::frmPreview&) {
                           std::string more;
                           for (int n = 0; n < 200; ++n)
                             more += (n ? "\r\n" : "") + std::string("INSERT INTO SampleCitation VALUES ('Zed', "
                                                                     "'Zero St', ") +
                                     std::to_string(900000 + n) + ", '2024-05-01', 10)";
                           broker->Request(bkrDB_Query, {Variant(more)});
                         }),
                    View("close box")};
  Preview();
  EXPECT_EQ(captions.back(), "Citations by Officer Page 7 of 7");
  EXPECT_EQ(runs, 2);
}

TEST_P(PreviewTest, PrintPrintsEveryPageAndCloses) {
  ScriptedUser user{View("NEXT"), View("PRINT")};
  Preview();
  EXPECT_EQ(runs, 3);
  const auto files = Captured();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(PdfPages(files[0]), 7);
}

// A handler that raises while the preview formats a page: the error shows as a printed
// run shows it, the progress box closes and the preview ends; nothing prints.
TEST_P(PreviewTest, AHandlerThatRaisesEndsThePreviewWithItsErrorAndNoProgressBox) {
  for (const int failingRun : {1, 2}) {
    SCOPED_TRACE(failingRun);
    captions.clear();
    ScriptedUser user;
    if (failingRun == 2) user.Then(View("NEXT"));
    user.Then({"The handler gave up", vbOK});
    int run = 0;
    report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
    report.observer = [&](RptEngine& e, ePrintEvents id, int16_t) {
      if (id == rpt::peInitialize) ++run;
      if (run == failingRun && id == rpt::pePageHeader && e.PageNo() == 3) {
        ASSERT_TRUE(rpt::Dialog::IsShown());
        throw Error(5, "The handler gave up", "SampleReport");
      }
    };
    report.Begin(true, {});
    EXPECT_EQ(user.texts().back(), "The handler gave up");
    EXPECT_EQ(user.prompts().back().buttons, vbOKOnly);
    EXPECT_EQ(captions.size(), static_cast<size_t>(failingRun - 1));
    EXPECT_FALSE(rpt::Dialog::IsShown());
    EXPECT_TRUE(Captured().empty());
  }
}

TEST_P(PreviewTest, ScrollBarsFollowTheWindowAndTheKeysMoveThePage) {
  ScriptedUser user{View("NEXT",
                         [](rpt::frmPreview& form) {
                           form.resize(2400, 2400);
                           EXPECT_FALSE(form.VScroll1->isVisibleTo(&form));
                           EXPECT_FALSE(form.HScroll1->isVisibleTo(&form));
                           form.resize(500, 400);
                           EXPECT_TRUE(form.VScroll1->isVisibleTo(&form));
                           EXPECT_TRUE(form.HScroll1->isVisibleTo(&form));
                           QTest::keyClick(&form, Qt::Key_Down, Qt::ControlModifier);
                           EXPECT_EQ(form.VScroll1->value(), form.VScroll1->maximum());
                           // The page's bottom edge sits at the viewport's bottom edge.
                           QWidget* page = form.Page()->widget();
                           EXPECT_NEAR(page->y() + page->height(), form.Picture1->height(), 2);
                           QTest::keyClick(&form, Qt::Key_Up, Qt::ShiftModifier);
                           EXPECT_EQ(form.VScroll1->value(), form.VScroll1->maximum() - form.VScroll1->pageStep());
                           QTest::keyClick(&form, Qt::Key_Up, Qt::ControlModifier);
                           EXPECT_EQ(form.VScroll1->value(), 0);
                           // Dragging the page up and left by one inch scrolls by 100 each.
                           const int dpi = static_cast<int>(form.Page()->PixelsPerInch());
                           QTest::mousePress(page, Qt::LeftButton, Qt::NoModifier, QPoint(2 * dpi, 2 * dpi));
                           QMouseEvent move(QEvent::MouseMove, QPointF(dpi, dpi), page->mapToGlobal(QPointF(dpi, dpi)),
                                            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                           QApplication::sendEvent(page, &move);
                           EXPECT_EQ(form.VScroll1->value(), 100);
                           EXPECT_EQ(form.HScroll1->value(), 100);
                         }),
                    {"frmPreview", [](QDialog& d) {
                       QTest::keyClick(&d, Qt::Key_Escape);
                       return d.result();
                     }}};
  Preview();
  EXPECT_EQ(runs, 2);
}

// The preview stays open across the pages it turns to, and its pages are one question: a clerk
// who pages on by Page Down at 600 ms a key, the first a look after it showed, turns a page with
// every key (on the key clock the test drives, the keys stamped as the display would).
TEST(PreviewKeys, EveryPageDownAtAClerksPaceTurnsAPage) {
  QtUserInterface qt;
  UserInterface* kept = SetUserInterface(&qt);
  quint64 now = 90'000'000;
  SetKeyClock([&now] { return now; });
  {
    rpt::frmPreview form;
    form.SetPage(8.5f, 11.0f);
    QStringList answers;
    bool held = false;
    for (int page = 1; page <= 6 && !held; ++page) {
      QTimer::singleShot(0, &form, [&, page] {
        // The preview has the keyboard, as a window manager gives it to the window shown.
        const bool ready = QTest::qWaitFor(
            [&] {
              if (form.isVisible() && QApplication::activeWindow() != &form) QApplication::setActiveWindow(&form);
              return form.isVisible() && form.isEnabled() && QApplication::activeWindow() == &form &&
                     form.windowHandle() && form.windowHandle()->isExposed();
            },
            10000);
        EXPECT_TRUE(ready) << "the preview never had the keyboard";
        QApplication::processEvents();
        now += page == 1 ? kClerksLookMsecs : 600;
        KeyClockMoved();
        if (ready) {
          for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent key(type, Qt::Key_PageDown, Qt::NoModifier);
            key.setTimestamp(now);
            QSpontaneKeyEvent::setSpontaneous(&key);
            QApplication::sendEvent(form.focusWidget() ? form.focusWidget() : &form, &key);
          }
        }
        // A Page Down held back (the window still waits): the clerk gives up.
        if (form.isVisible() && form.Command.isEmpty()) {
          held = true;
          form.reject();
        }
      });
      answers << form.Display(QStringLiteral("Citations by Officer Page %1 of 7").arg(page));
    }
    EXPECT_EQ(answers.join(u' ').toStdString(), "NEXT NEXT NEXT NEXT NEXT NEXT") << "the Page Downs that turned";
  }
  SetKeyClock({});
  SetUserInterface(kept);
}

// Keys the window system hands over together, the first of them a page turn (Page Down, Page
// Down, Page Up, Escape, delivered before the window's wait ends): each acts, in order, on the
// page it was typed for; none is lost to the turn before it.
TEST(PreviewKeys, KeysDeliveredWithAPageTurnEachActInOrder) {
  QtUserInterface qt;
  UserInterface* kept = SetUserInterface(&qt);
  quint64 now = 91'000'000;
  SetKeyClock([&now] { return now; });
  {
    rpt::frmPreview form;
    form.SetPage(8.5f, 11.0f);
    QTimer::singleShot(0, &form, [&] {
      const bool ready = QTest::qWaitFor(
          [&] {
            if (form.isVisible() && QApplication::activeWindow() != &form) QApplication::setActiveWindow(&form);
            return form.isVisible() && QApplication::activeWindow() == &form && form.windowHandle() &&
                   form.windowHandle()->isExposed();
          },
          10000);
      ASSERT_TRUE(ready) << "the preview never had the keyboard";
      QApplication::processEvents();
      now += kClerksLookMsecs;
      KeyClockMoved();
      for (const Qt::Key pressed : {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Escape}) {
        now += 300;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
          QKeyEvent key(type, pressed, Qt::NoModifier);
          key.setTimestamp(now);
          QSpontaneKeyEvent::setSpontaneous(&key);
          QApplication::sendEvent(&form, &key);
        }
      }
    });
    QStringList answers;
    for (int view = 1; view <= 5; ++view) {
      // Every key has been handed over by the time a later view waits: one that waits lost a key.
      if (view > 1) QTimer::singleShot(0, &form, [&] { form.reject(); });
      answers << form.Display(QStringLiteral("Citations by Officer Page %1 of 7").arg(view));
      if (answers.back() == QLatin1String("CLOSE")) break;
    }
    EXPECT_EQ(answers.join(u' ').toStdString(), "NEXT NEXT PREV CLOSE");
    EXPECT_FALSE(form.isVisible());
  }
  SetKeyClock({});
  SetUserInterface(kept);
}

// Every toolbar button answers to a key a clerk already knows, and its tool tip names it;
// Ctrl+P prints the whole report and closes the preview as the toolbar's Print does.
TEST_P(PreviewTest, EveryToolbarButtonHasItsKeyAndCtrlPPrints) {
  const struct {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } presses[] = {{Qt::Key_End, Qt::NoModifier},      {Qt::Key_PageUp, Qt::NoModifier},
                 {Qt::Key_Home, Qt::NoModifier},     {Qt::Key_PageDown, Qt::NoModifier},
                 {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ControlModifier},
                 {Qt::Key_P, Qt::NoModifier},        {Qt::Key_P, Qt::ControlModifier}};
  ScriptedUser user;
  for (const auto& press : presses)
    user.Then({"frmPreview", [this, press](QDialog& d) {
                 captions.push_back(d.windowTitle().toStdString());
                 QTest::keyClick(&d, press.key, press.modifiers);
                 // A key that is no command leaves the window waiting: the next view is this one.
                 auto& form = static_cast<rpt::frmPreview&>(d);
                 if (press.key == Qt::Key_P && press.modifiers == Qt::NoModifier) {
                   EXPECT_TRUE(form.Command.isEmpty());
                   form.Toolbar1->findChild<QAction*>("FIRST")->trigger();
                 }
                 return d.result();
               }});
  Preview();
  EXPECT_EQ(user.remaining(), 0u);
  std::vector<std::string> pages;
  for (const std::string& caption : captions) pages.push_back(caption.substr(caption.rfind("Page ") + 5));
  EXPECT_EQ(pages, (std::vector<std::string>{"1 of 7", "7 of 7", "6 of 7", "1 of 7", "2 of 7", "7 of 7", "1 of 7",
                                             "1 of 7"}));
  const auto files = Captured();
  ASSERT_EQ(files.size(), 1u) << "Ctrl+P prints";
  EXPECT_EQ(PdfPages(files[0]), 7);

  rpt::frmPreview form;
  std::map<std::string, std::string> tips;
  for (QAction* action : form.Toolbar1->actions()) tips[action->objectName().toStdString()] = action->toolTip().toStdString();
  EXPECT_EQ(tips, (std::map<std::string, std::string>{{"PRINT", "Print to Printer (Ctrl+P)"},
                                                      {"FIRST", "First Page (Home)"},
                                                      {"PREV", "Previous Page (Page Up)"},
                                                      {"NEXT", "Next Page (Page Down)"},
                                                      {"LAST", "Last Page (End)"},
                                                      {"CLOSE", "Close Preview (Esc)"}}));
}

TEST_P(PreviewTest, NoPreviewInsideABrokerTransaction) {
  BrokerTransaction transaction(*broker);
  report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
  try {
    report.Begin(true, {});
    FAIL() << "the preview ran";
  } catch (const Error& e) {
    EXPECT_EQ(e.description(), "Reports cannot be printed while the database is being updated.");
  }
  EXPECT_TRUE(rows.empty());
}

// Pictures for a person to look at, written only when TARNWICK_SHOTS names a folder: the
// preview on page 2 in a window smaller than the page, the progress box during a run, a
// printed page and a sheet of the four barcodes.
TEST_P(PreviewTest, Screenshots) {
  const char* folder = std::getenv("TARNWICK_SHOTS");
  if (!folder || GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "TARNWICK_SHOTS names no folder";
  const fs::path shots(folder);
  ScriptedUser user{View("NEXT"), View("CLOSE", [&](rpt::frmPreview& form) {
                                    form.resize(760, 560);
                                    QCoreApplication::processEvents();
                                    form.grab().save(QString::fromStdString((shots / "iss18-preview.png").string()));
                                  })};
  Preview();
  report.observer = [&](RptEngine& e, ePrintEvents id, int16_t) {
    if (id == rpt::pePageHeader && e.PageNo() == 3 && rpt::Dialog::IsShown())
      rpt::Dialog::Instance().grab().save(QString::fromStdString((shots / "iss18-progress.png").string()));
  };
  ASSERT_TRUE(Print());
  const auto files = Captured();
  ASSERT_EQ(files.size(), 1u);
  Output("pdftoppm -png -r 80 -f 1 -l 1 '" + files[0].string() + "' '" + (shots / "iss18-printed").string() + "'");
  rpt::RptEngine sheet;
  sheet.SQLSource.clear();
  sheet.setOutputDevice(rpt::Printer());
  sheet.PrintEvent = [&](ePrintEvents id, int16_t, float& height) {
    if (id != rpt::peDetail) return;
    const char* const names[] = {"Code 39: TARN-42", "Code 128: 1234567890123456789", "Interleaved 2 of 5: 12345",
                                 "UPC-A: 03600029145"};
    const char* const values[] = {"TARN-42", "1234567890123456789", "12345", "03600029145"};
    for (int16_t s = 0; s < 4; ++s) {
      sheet.PrintElements({RptEngine::MakeElement(1, 1 + s * 2.2f, names[s])}, true);
      rpt::clsDrawBarcode().Draw(s, *sheet.Device(), 1, 1.3f + s * 2.2f, 1.2f, 5, values[s]);
    }
    height = -1;
  };
  ASSERT_TRUE(sheet.PrintReport());
  const auto all = Captured();
  ASSERT_EQ(all.size(), 2u);
  Output("pdftoppm -png -r 80 -f 1 -l 1 '" + all[1].string() + "' '" + (shots / "iss18-barcodes").string() + "'");
  Output("pdftoppm -png -r 300 -f 1 -l 1 '" + all[1].string() + "' '" + (temp.path() / "codes").string() + "'");
  std::fprintf(stderr, "%s\n", Output("zbarimg --raw '" + (temp.path() / "codes-1.png").string() + "' 2>/dev/null").c_str());
}

TARNWICK_BROKER_BACKENDS(PrintingTest);
TARNWICK_BROKER_BACKENDS(PreviewTest);

}  // namespace
}  // namespace tw::test
