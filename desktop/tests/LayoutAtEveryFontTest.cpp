// Every mode's form at 8, 10 and 12 points in the program's first-start window (1024 x 700),
// filled with an agency's longest names: no label's or button's text is wider than the
// widget that shows it, no list is narrower than the value it shows (the citation screen
// shows a stored citation) or than the least it is made to show. A text box scrolls its text
// by design and is not checked. With
// TARNWICK_SHOTS naming a folder it writes a picture of every mode at each font.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QPushButton>
#include <QRadioButton>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/ScreenTest.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// What a widget needs to show its text whole, 0 for one that shows no text of its own.
int Needed(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text().trimmed().isEmpty() || label->wordWrap()) return 0;
    return label->minimumSizeHint().width();
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (button->text().trimmed().isEmpty()) return 0;
    return qobject_cast<QPushButton*>(button) ? button->fontMetrics().horizontalAdvance(button->text().remove(u'&')) + 8
                                              : button->sizeHint().width();
  }
  if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    // Its least contents, and the value it shows.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QFontMetrics metrics = combo->fontMetrics();
    const QSize text(metrics.horizontalAdvance(combo->currentText()), metrics.height());
    return std::max(combo->minimumSizeHint().width(),
                    combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, combo).width());
  }
  return 0;
}

// The text a widget shows, for a failure's message.
std::string Shown(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
  if (auto* box = qobject_cast<QLineEdit*>(widget)) return box->text().toStdString();
  return {};
}

class LayoutAtEveryFontTest : public ScreenTest {
 protected:
  LayoutAtEveryFontTest() {
    AddEveryScreen(screens);
  }

  void SetUp() override {
    ScreenTest::SetUp();
    if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "the layout does not depend on the backend";
    auto sql = [&](const std::string& text) { db()->Execute(text); };
    sql("insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
        "(600, 1, 1, 'HARBOR CITY', 'Harbor City Police Department', 0), (602, 1, 1, 'CA', 'California', 0), "
        "(702, 1, 1, 'CHEV', 'Chevrolet', 0), (701, 1, 1, 'BLK', 'Black', 0), "
        "(2000, 1, 1, 'MAIN', 'Main Street between First and Second', 0), (3000, 1, 1, 'Z1', 'Zone 1', 0), "
        "(601, 1, 1, 'CITY', 'City', 0), (118, 1, 1, 'COPY', 'Copy of a police report', 0)");
    sql("insert into ordinance (JurisdictionID, OrdinanceNo, Descr, OrdinancePrint, SetAmt, EarlyAmt, CourtAmt, "
        "FineAllocGroup, CourtAllocGroup, DeletedRecord) values ((select UniqueID from config where "
        "ConfigID = 601), '10.12.040', 'EXPIRED METER IN A TWO-HOUR ZONE', '10.12.040', 350000, 250000, 0, "
        "'PAYCASH', 'PAYCHECK', 0)");
    sql("insert into handheld (HandheldID, DeletedRecord) values ('Desktop', 0)");
    sql("insert into book (Book, BookType, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) values "
        "(1, 1, 1000, 1049, 0, (select UniqueID from handheld where HandheldID = 'Desktop'), 0)");
    sql("insert into officer (AgencyID, Badge, FName, LName, UserLevel, DeletedRecord) values ((select UniqueID "
        "from config where ConfigID = 600), '100', 'ROSA', 'QUILL', 1, 0)");
    // A citation with the agency's longest choices, opened on the citation screen.
    sql("insert into citation (Book, Citation, BookType, Tag, CitDate, AgencyID, OfficerID, OrdinanceID, StateID, "
        "MakeID, ColorID, LocationID, ZoneID, TagExpire, Status, SetFineAmt, EarlyFineAmt, FineAllocGroup, "
        "CourtAllocGroup, OwnerFName, OwnerLName, OwnerAddr1, OwnerCity, archived) values (1, 1000, 1, '7ABC123', "
        "'2004-09-01', (select UniqueID from config where ConfigID = 600), (select UniqueID from officer), "
        "(select UniqueID from ordinance), (select UniqueID from config where ConfigID = 602), "
        "(select UniqueID from config where ConfigID = 702), (select UniqueID from config where ConfigID = 701), "
        "(select UniqueID from config where ConfigID = 2000), (select UniqueID from config where ConfigID = 3000), "
        "202712, 1, 350000, 250000, 'PAYCASH', 'PAYCHECK', 'MARGARET', 'OKONKWO-FAIRWEATHER', "
        "'1200 HARBOR VIEW BLVD', 'HARBOR CITY', 0)");
    sql("insert into Docket (CourtDate, CourtTime, CourtRoom, Judge, DocketStatus) values "
        "('2004-09-20', 930, 'Room 204', 'Hon. M. Okonkwo', 'O')");
  }

  // Visits every mode at `points`, checks its form and takes its picture.
  void CheckEveryMode(double points) {
    Globals().NewFont = FontPreference{"MS Sans Serif", points};
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    main->resize(1024, 700);
    const std::string docket = One("select max(DocketNo) from Docket");
    const struct {
      int32_t mode;
      Variant data;
    } modes[] = {{5, Variant()},  {6, Variant(int32_t{eCfgCashDrawer})}, {7, Variant()},  {8, Variant()},
                 {10, Variant()}, {11, Variant()},  {12, Variant()},  {13, Variant::Array({Variant(int32_t{1}), Variant(int32_t{1000})})},
                 {14, Variant()}, {15, Variant()},  {16, Variant()},  {17, Variant()},
                 {18, Variant()}, {19, Variant()},  {20, Variant()},  {21, Variant()},
                 {22, Variant()}, {23, Variant(int32_t(std::stoi(docket)))}};
    for (const auto& m : modes) {
      SCOPED_TRACE("mode " + std::to_string(m.mode) + " at " + std::to_string(int(points)) + " points");
      ChangeMode(m.mode, m.data);
      // The miscellaneous receipt's entry panel shows for a new receipt.
      if (m.mode == 20) Modes().GetModeForm(20)->NotifyMenu(QStringLiteral("New"));
      QApplication::processEvents();
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      QApplication::setActiveWindow(main);
      QWidget* form = Modes().GetModeForm(m.mode);
      ASSERT_NE(form, nullptr);
      ASSERT_EQ(Modes().CurrentMode(), m.mode);
      for (QWidget* widget : form->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(form) || widget->isWindow()) continue;
        const int needed = Needed(widget);
        EXPECT_GE(widget->width(), needed)
            << widget->metaObject()->className() << " " << widget->objectName().toStdString() << " \""
            << Shown(widget) << "\" is cut";
      }
      // At the default font every screen fits the window without scrolling.
      if (points == 8) {
        EXPECT_EQ(form->size(), main->ClientViewSize()) << "the screen scrolls at 8 points";
      }
      Shot(m.mode, points);
      if (m.mode == 5) user.Then({"Do you wish to remove expired Ordinance from the Handhelds?", vbNo});
      ChangeMode(3);
    }
  }

  std::string One(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Eof() || rs->Fields(0).Value().isNull() ? std::string("0") : rs->Fields(0).Value().toText();
  }

  void Shot(int32_t mode, double points) {
    const char* shots = std::getenv("TARNWICK_SHOTS");
    if (!shots || !*shots) return;
    QApplication::processEvents();
    main->grab().save(QString::fromStdString(
        (fs::path(shots) / ("mode-" + std::to_string(mode) + "-" + std::to_string(int(points)) + "pt.png")).string()));
  }
};

TEST_P(LayoutAtEveryFontTest, EveryModeShowsItsTextsWholeAt8Points) { CheckEveryMode(8); }
TEST_P(LayoutAtEveryFontTest, EveryModeShowsItsTextsWholeAt10Points) { CheckEveryMode(10); }
TEST_P(LayoutAtEveryFontTest, EveryModeShowsItsTextsWholeAt12Points) { CheckEveryMode(12); }

TARNWICK_SCREEN_BACKENDS(LayoutAtEveryFontTest);

}  // namespace
}  // namespace tw::test
