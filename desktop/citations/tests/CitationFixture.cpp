// The citation screens' fixture.
#include "desktop/citations/tests/CitationFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include "broker/Broker.h"
#include "desktop/citations/CitationScreens.h"
#include "desktop/citations/frmOPCitations.h"
#include "desktop/citations/frmOPDesktopBook.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw::test {

// The citation screens are registered when the fixture is built, before any SetUp runs.
CitationFixture::CitationFixture() { AddCitationScreens(screens); }

// The base setup runs first and the seeding follows, in an order that matters: officers need the
// agencies' UniqueIDs, and books need the handhelds'.
void CitationFixture::SetUp() {
  ScreenTest::SetUp();
  // Every element is seeded with ElementType 1 and not deleted. List 600 holds the two agencies.
  const char* elements[] = {
      // list, element, text, description
      "600, 1, 'CITY', 'City Police'",  "600, 2, 'UNIV', 'University'",     "602, 901, 'CA', 'California'",
      "602, 902, 'NV', 'Nevada'",       "701, 901, 'BLK', 'Black'",         "702, 901, 'FORD', 'Ford'",
      "117, 901, 'PAS', 'Passenger'",   "802, 901, 'NR', 'No Response'",    "102, 901, 'DUP', 'Duplicate'",
      "2000, 901, 'MAIN', 'Main St'",   "2000, 902, 'ELM', 'Elm St'",       "3000, 901, 'Z1', 'Zone 1'",
  };
  for (const char* e : elements)
    Exec(std::string("insert into config (ConfigID, ElementID, ElementText, Descr, ElementType, DeletedRecord) values (") +
         e + ", 1, 0)");
  // UniqueIDs are made by the database, so they are read back. Officers 101 and 102 go under CITY
  // and 201 under UNIV, with middle names given, empty and Null.
  const int32_t city = Element(600, 1), univ = Element(600, 2);
  Exec("insert into officer (AgencyID, Badge, FName, LName, MName, UserLevel, DeletedRecord) values (" +
       std::to_string(city) + ", '101', 'Ann', 'Adams', 'B', 1, 0), (" + std::to_string(city) +
       ", '102', 'Carl', 'Cole', '', 1, 0), (" + std::to_string(univ) + ", '201', 'Una', 'Urwin', NULL, 1, 0)");
  // Ordinance 10.1 is the one StoreCitation and FillRequired pick.
  Exec("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, EarlyAmt, CourtAmt, FineAllocGroup,"
       " CourtAllocGroup, DeletedRecord) values ('10.1', 'Expired meter', 'Meter', 350000, 250000, 100000, 'PAYCASH',"
       " 'PAYCHECK', 0), ('10.2', 'Red zone', 'Red', 600000, 500000, 0, 'NOSUCH', 'PAYMO', 0)");
  // The two handhelds' UniqueIDs are read back to set the books' LastHandheldID.
  Exec("insert into handheld (HandheldID, DeletedRecord) values ('Desktop', 0), ('UNIT1', 0)");
  const std::string desktop = One("select UniqueID from handheld where HandheldID = 'Desktop'");
  const std::string unit = One("select UniqueID from handheld where HandheldID = 'UNIT1'");
  // Book 12 was last held by the desktop with HighestSeq Null, book 14 by 0, and book 16 by UNIT1
  // with HighestSeq 320.
  Exec("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) values (12, 100, 199, "
       "NULL, " + desktop + ", 0), (14, 1, 50, 0, 0, 0), (16, 300, 399, 320, " + unit + ", 0)");
}

// The citation screen is mode 13 and the desktop book screen mode 12.
frmOPCitations* CitationFixture::Citations() const { return Screen<frmOPCitations>(13); }
frmOPDesktopBook* CitationFixture::DesktopBook() const { return Screen<frmOPDesktopBook>(12); }

// Only the citation screen is searched. A missing control records a failure but returns null, so
// the caller carries on.
QWidget* CitationFixture::Control(const char* name) const {
  QWidget* control = Citations()->findChild<QWidget*>(QString::fromLatin1(name));
  EXPECT_NE(control, nullptr) << name;
  return control;
}
// qobject_cast gives null both for a missing control and for one of another type.
QLineEdit* CitationFixture::Box(const char* name) const { return qobject_cast<QLineEdit*>(Control(name)); }
QComboBox* CitationFixture::List(const char* name) const { return qobject_cast<QComboBox*>(Control(name)); }
QCheckBox* CitationFixture::Tick(const char* name) const { return qobject_cast<QCheckBox*>(Control(name)); }

// The first item whose text begins with `text` is taken. The ASSERT returns only from this helper,
// so a caller that must stop needs ASSERT_NO_FATAL_FAILURE.
void CitationFixture::Choose(const char* list, const QString& text) {
  QComboBox* combo = List(list);
  const int index = combo->findText(text, Qt::MatchStartsWith);
  ASSERT_GE(index, 0) << list << " has no " << text.toStdString();
  combo->setCurrentIndex(index);
}

void CitationFixture::Type(const char* box, const QString& text) { Box(box)->setText(text); }

void CitationFixture::Exec(const std::string& sql) { db()->Execute(sql); }

std::string CitationFixture::One(const std::string& sql) {
  auto rs = ado::Recordset::Create();
  rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
  if (rs->Eof()) return "<none>";
  const Variant& value = rs->Fields(0).Value();
  return value.isNull() ? "-" : value.toText();
}

int32_t CitationFixture::Element(int32_t list, int32_t element) {
  return std::stoi(One("select UniqueID from config where ConfigID = " + std::to_string(list) +
                       " and ElementID = " + std::to_string(element)));
}

// The menu item is the main window's action named "mnuEdit" followed by the command. A missing
// item records a failure and answers false.
bool CitationFixture::CommandOn(const char* command) const {
  auto* item = main->findChild<QAction*>(QStringLiteral("mnuEdit") + QString::fromLatin1(command));
  EXPECT_NE(item, nullptr) << command;
  return item && item->isEnabled();
}

// The citation gets book type 1, status 1, CITY, officer 101's lowest UniqueID, ordinance 10.1's,
// and not archived. The UniqueID is read back by book and number, so two rows with the same pair
// give whichever comes first.
int32_t CitationFixture::StoreCitation(int32_t book, int32_t number, const std::string& tag,
                                       const std::string& citDate) {
  Exec("insert into citation (Book, Citation, BookType, Tag, CitDate, AgencyID, OfficerID, OrdinanceID, Status,"
       " FineAllocGroup, CourtAllocGroup, archived) values (" +
       std::to_string(book) + ", " + std::to_string(number) + ", 1, '" + tag + "', '" + citDate + "', " +
       std::to_string(Element(600, 1)) + ", (select min(UniqueID) from officer where Badge = '101'), "
       "(select min(UniqueID) from ordinance where OrdinanceNo = '10.1'), 1, 'PAYCASH', 'PAYCHECK', 0)");
  return std::stoi(One("select UniqueID from citation where Book = " + std::to_string(book) +
                       " and Citation = " + std::to_string(number)));
}

// Each choice is matched by the start of its item text, as Choose does.
void CitationFixture::FillRequired() {
  Choose("cboAgency", QStringLiteral("CITY"));
  Choose("cboOfficer", QStringLiteral("Adams"));
  Choose("cboOrdinance", QStringLiteral("Expired meter"));
  Type("cPlate", QStringLiteral("ABC123"));
  Type("dCitDate", QStringLiteral("3/1/2010"));
  // A new citation keeps the court fields of the one before: start them empty.
  for (const char* box : {"dCourtDate", "iCourtTime", "dTrialRequest"}) Type(box, QString());
}

// Both terms are read from the broker, so tests can build expected text with whatever words the
// seeded database uses.
QString CitationFixture::CitationTerm() const { return QString::fromStdString(broker().Vernacular(eVenCitation)); }
QString CitationFixture::PlateTerm() const { return QString::fromStdString(broker().Vernacular(eVenPlate)); }

// The label text is copied only when the form has an "lMessage" label, otherwise `*seen` is left
// as it was. The form is always answered as accepted.
int CitationFixture::ReadMessage(QDialog& dialog, std::string* seen) {
  if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lMessage"))) *seen = label->text().toStdString();
  return QDialog::Accepted;
}

}  // namespace tw::test
