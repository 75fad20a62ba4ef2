// The officer and user editor (mode 8): the save checks and what a save writes (the level,
// the password, the book types in code order), the login of a saved officer, the change
// flags, and the badges, passwords, book types and administrators that a save may not lose.
#include <atomic>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/setup/frmSUOfficers.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "platform/ado/Recordset.h"

namespace tw::test {
namespace {

class OfficerEditorTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
         "(600, 1, 1, 'CITY PD', 'Agency Code', 0), (600, 2, 1, 'COUNTY SO', 'Agency Code', 0), "
         "(115, 7, 1, 'Warning', 'Warning', 0), (115, 12, 1, 'Gone', 'Gone', 1)");
    city = Rows("SELECT UniqueID FROM config WHERE ConfigID = 600 AND ElementID = 1").at(0);
    county = Rows("SELECT UniqueID FROM config WHERE ConfigID = 600 AND ElementID = 2").at(0);
    const std::string columns =
        "INSERT INTO officer (AgencyID, Badge, FName, MName, LName, Password, UserLevel, AuthType0, AuthType1, "
        "DeletedRecord) VALUES ";
    Exec(columns + "(" + city + ", '101', 'ANN', '', 'LEE', 'ANNPW', 4, 1, 12, 0)");
    Exec(columns + "(" + city + ", '102', 'BOB', 'J', 'RAY', 'BOBPW', 3, 2, NULL, 0)");
    Exec(columns + "(" + county + ", '201', 'CAL', '', 'ORR', 'CALPW', 1, NULL, NULL, 0)");
    Exec("INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) SELECT 'Officer', 1, "
         "UniqueID, UniqueID + 100, 0, 0 FROM officer");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(8));
    Choose(QStringLiteral("CITY PD"));
  }

  frmSUOfficers* Editor() const { return Screen<frmSUOfficers>(8); }
  QLineEdit* Box(const char* name) const { return Control<QLineEdit>(8, name); }
  QTreeWidget* List() const { return Control<QTreeWidget>(8, "lvOfficers"); }
  void Choose(const QString& agency) {
    QComboBox* combo = Control<QComboBox>(8, "cboAgency");
    const int at = combo->findText(agency);
    ASSERT_GE(at, 0);
    combo->setCurrentIndex(at);
    emit combo->activated(at);
  }
  void Open(const char* badge) {
    for (int r = 0; r < List()->topLevelItemCount(); ++r)
      if (List()->topLevelItem(r)->text(0).trimmed() == QLatin1String(badge))
        List()->setCurrentItem(List()->topLevelItem(r));
    Editor()->NotifyMenu(QStringLiteral("Open"));
    ASSERT_EQ(Box("nBadge")->text(), QString::fromLatin1(badge));
  }
  void StartNew(const char* badge) {
    Editor()->NotifyMenu(QStringLiteral("New"));
    Type(Box("nBadge"), QString::fromLatin1(badge));
    Press(Qt::Key_Tab);
  }
  void Tick(int32_t type, bool on) {
    QCheckBox* box = Editor()->BookTypeBox(type);
    ASSERT_NE(box, nullptr) << type;
    if (box->isChecked() != on) {
      box->setFocus();
      Press(Qt::Key_Space);
    }
  }
  std::string Officer(const std::string& badge) {
    const auto rows = Rows("SELECT AgencyID, FName, LName, Password, UserLevel, AuthType0, AuthType1, AuthType2, "
                           "AuthType3, DeletedRecord FROM officer WHERE Badge = '" + badge + "'");
    return rows.empty() ? "(none)" : rows.at(0);
  }
  std::vector<std::string> Flags() {
    return Rows("SELECT o.Badge || ':' || h.ModiAttrib || '/' || h.DelAttrib FROM hhmodofficer h JOIN officer o ON "
                "o.UniqueID = h.PCUID WHERE h.ModiAttrib = 1 ORDER BY h.HHUID");
  }
  void DemoteTester() { Exec("UPDATE officer SET UserLevel = 3 WHERE Badge = 'TESTER'"); }

  std::string city, county;
};

TEST_P(OfficerEditorTest, TheBookTypesStandInColumnsOfFive) {
  auto* frame = Control<QGroupBox>(8, "fraBookTypes");
  // The seeded types 1, 2 and 3 and the live 7; the deleted 12 has no box.
  for (int32_t type : {1, 2, 3, 7}) EXPECT_NE(Editor()->BookTypeBox(type), nullptr) << type;
  EXPECT_EQ(Editor()->BookTypeBox(12), nullptr);
  Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, DeletedRecord) VALUES "
       "(115, 8, 1, 'E', 0), (115, 9, 1, 'F', 0)");
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(8));
  Choose(QStringLiteral("CITY PD"));
  Open("101");
  QCheckBox* first = Editor()->BookTypeBox(1);
  QCheckBox* fifth = Editor()->BookTypeBox(8);
  QCheckBox* sixth = Editor()->BookTypeBox(9);
  EXPECT_EQ(sixth->x(), Editor()->BookTypeBox(1)->x() + (sixth->x() - first->x()));
  EXPECT_GT(sixth->x(), fifth->x());
  EXPECT_EQ(sixth->y(), first->y());
  EXPECT_GT(fifth->y(), first->y());
  EXPECT_TRUE(frame->isAncestorOf(sixth));
}

// Each check of a save in its order, its focus, and nothing written.
TEST_P(OfficerEditorTest, ASaveChecksNamesAndPasswords) {
  const struct {
    const char* name;
    const char* first;
    const char* last;
    const char* password;
    const char* again;
    const char* message;
    const char* focus;
  } cases[] = {
      {"no name", "", " ", "X", "X", "First or Last Name required", "cFName"},
      {"no password", "ED", "", "", "", "Password required", "cPassword"},
      {"passwords differ", "", "DOE", "ABC", "ABD", "Passwords do not match", "cAgain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartNew("150");
    ASSERT_EQ(Editor()->EditState(), eEditNewRecord);
    Box("cFName")->setText(QString::fromLatin1(c.first));
    Box("cLName")->setText(QString::fromLatin1(c.last));
    Box("cPassword")->setText(QString::fromLatin1(c.password));
    Box("cAgain")->setText(QString::fromLatin1(c.again));
    ScriptedUser asked{{c.message, vbOK}};
    EXPECT_FALSE(Editor()->SaveOfficer());
    EXPECT_EQ(asked.shown(0).buttons, vbOKOnly);
    EXPECT_EQ(QApplication::focusWidget()->objectName().toStdString(), c.focus);
    EXPECT_EQ(Officer("150"), "(none)");
    ScriptedUser drop{{"Save changes?", vbNo}, {"Find", Cancelled}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
  }
}

// A new officer: the agency chosen, the password in capitals, the level, the ticked book types
// in code order; no change flag; and the officer logs in with it.
TEST_P(OfficerEditorTest, ANewOfficerIsStoredAndLogsIn) {
  StartNew("103");
  Type(Box("cFName"), QStringLiteral("dee"));
  Type(Box("cLName"), QStringLiteral("fox"));
  Type(Box("cPassword"), QStringLiteral(" open sesame "));
  Type(Box("cAgain"), QStringLiteral("open sesame"));
  auto* level = Control<QComboBox>(8, "cboUserLevel");
  EXPECT_EQ(level->currentText(), QStringLiteral("Handheld User"));
  level->setCurrentIndex(level->findData(int(eUserCashier)));
  for (int32_t type : {3, 1, 7}) Tick(type, true);
  Tick(2, false);
  EXPECT_TRUE(Editor()->SaveOfficer());
  EXPECT_EQ(Officer("103"), city + "|DEE|FOX|OPEN SESAME|2|1|3|7|NULL|0");
  EXPECT_EQ(Editor()->EditState(), eEditNewKey);
  EXPECT_TRUE(Flags().empty());

  std::string user = "103", password = "open sesame", database, provider, message;
  int32_t userLevel = -1;
  EXPECT_TRUE(broker().TestCredentials(user, password, database, provider, message, userLevel));
  EXPECT_EQ(userLevel, eUserCashier);
}

// An opened officer: the password boxes start empty and, left so, keep the stored password;
// stored book types without a box are kept; the save flags the handhelds' copy.
TEST_P(OfficerEditorTest, AnOpenedOfficerKeepsWhatThePanelDoesNotShow) {
  Open("101");
  EXPECT_EQ(Box("cPassword")->text(), QString());
  EXPECT_EQ(Box("cPassword")->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(Editor()->BookTypeBox(1)->isChecked());
  Type(Box("cMName"), QStringLiteral("Q"));
  Tick(7, true);
  EXPECT_TRUE(Editor()->SaveOfficer());
  EXPECT_EQ(Officer("101"), city + "|ANN|LEE|ANNPW|4|1|7|12|NULL|0");
  EXPECT_EQ(Flags(), std::vector<std::string>{"101:1/0"});
  // Typed passwords replace it.
  Type(Box("cPassword"), QStringLiteral("new"));
  Type(Box("cAgain"), QStringLiteral("new"));
  EXPECT_TRUE(Editor()->SaveOfficer());
  EXPECT_TRUE(Officer("101").starts_with(city + "|ANN|LEE|NEW|")) << Officer("101");
  // More than ten book types is refused: nothing stored.
  Exec("UPDATE officer SET AuthType1 = 21, AuthType2 = 22, AuthType3 = 23, AuthType4 = 24, AuthType5 = 25, "
       "AuthType6 = 26, AuthType7 = 27, AuthType8 = 28, AuthType9 = 29 WHERE Badge = '102'");
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(8));
  Choose(QStringLiteral("CITY PD"));
  Open("102");
  Tick(3, true);
  ScriptedUser asked{{"", vbOK}};
  EXPECT_FALSE(Editor()->SaveOfficer());
  EXPECT_EQ(Officer("102"), city + "|BOB|RAY|BOBPW|3|2|21|22|23|0");
}

// A badge is checked against every live officer: one of another agency is refused on leaving
// the box and again on saving.
TEST_P(OfficerEditorTest, ABadgeOfAnotherAgencyIsRefused) {
  {
    ScriptedUser asked{{"That officer badge number already exists.", vbOK}};
    StartNew("201");
    EXPECT_EQ(asked.shown(0).buttons, vbOKOnly);
  }
  EXPECT_EQ(Editor()->EditState(), eEditNewKey);
  ScriptedUser asked{{"That officer badge number already exists.", vbOK}};
  Box("nBadge")->setFocus();
  EXPECT_FALSE(Editor()->SaveOfficer());
  EXPECT_EQ(Rows("SELECT count(*) FROM officer WHERE Badge = '201'"), std::vector<std::string>{"1"});
}

// The last administrator cannot be demoted or deleted; the refusal comes after the rollback.
TEST_P(OfficerEditorTest, TheLastAdministratorStays) {
  DemoteTester();
  Open("101");
  auto* level = Control<QComboBox>(8, "cboUserLevel");
  level->setCurrentIndex(level->findData(int(eUserUpdates)));
  {
    ScriptedUser asked{{"At least one officer must keep the Administer level.", vbOK}};
    EXPECT_FALSE(Editor()->SaveOfficer());
  }
  EXPECT_TRUE(Officer("101").starts_with(city + "|ANN|LEE|ANNPW|4|")) << Officer("101");
  EXPECT_TRUE(Flags().empty());
  {
    // The delete asks nothing about the level still changed in the panel.
    ScriptedUser asked{{"Are you sure you wish to delete this officer?", vbYes},
                       {"At least one officer must keep the Administer level.", vbOK}};
    Editor()->NotifyMenu(QStringLiteral("Delete"));
    EXPECT_EQ(asked.shown(0).title, "Confirm Delete");
  }
  EXPECT_EQ(Rows("SELECT DeletedRecord FROM officer WHERE Badge = '101'"), std::vector<std::string>{"0"});
  // With a second administrator the delete goes through and flags the handhelds' copy.
  Exec("UPDATE officer SET UserLevel = 4 WHERE Badge = '102'");
  ScriptedUser asked{{"Are you sure you wish to delete this officer?", vbYes}};
  Editor()->NotifyMenu(QStringLiteral("Delete"));
  EXPECT_EQ(Rows("SELECT count(*) FROM officer WHERE DeletedRecord = 1 AND Badge IS NULL AND Password IS NULL AND "
                 "AgencyID IS NULL AND AuthType0 IS NULL"),
            std::vector<std::string>{"1"});
  EXPECT_EQ(Rows("SELECT ModiAttrib || '/' || DelAttrib FROM hhmodofficer h JOIN officer o ON o.UniqueID = h.PCUID "
                 "WHERE o.DeletedRecord = 1"),
            std::vector<std::string>{"1/1"});
}

// Two workstations demoting the two administrators at once: the second, on a thread with a
// broker of its own, holds its transaction open (the officers locked) while this one saves;
// whichever way they meet, one administrator stays.
TEST_P(OfficerEditorTest, TwoWorkstationsCannotDemoteEachOther) {
  DemoteTester();
  Exec("UPDATE officer SET UserLevel = 4 WHERE Badge = '102'");
  Open("101");
  std::atomic<bool> locked{false};
  std::atomic<bool> committed{false};
  std::thread other([&] {
    {
      std::shared_ptr<Broker> own = Broker::Create();
      if (own->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName() == "Connection") {
        BrokerTransaction transaction(*own);
        auto officers = own->Request(bkrOfficer_Agency, {Variant(int32_t{0}), Variant("")}).as<ado::Recordset>();
        officers->setFilter("Badge = '102'");
        officers->Fields("UserLevel").setValue(Variant(int32_t{eUserUpdates}));
        officers->Update();
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        transaction.Commit();
        committed = true;
      }
    }
    LibraryState::Release();
  });
  while (!locked) std::this_thread::yield();
  auto* level = Control<QComboBox>(8, "cboUserLevel");
  level->setCurrentIndex(level->findData(int(eUserUpdates)));
  ScriptedUser asked{{"At least one officer must keep the Administer level.", vbOK}};
  EXPECT_FALSE(Editor()->SaveOfficer());
  other.join();
  EXPECT_TRUE(committed);
  EXPECT_EQ(Rows("SELECT count(*) FROM officer WHERE UserLevel = 4 AND DeletedRecord = 0"),
            std::vector<std::string>{"1"});
}

TARNWICK_SCREEN_BACKENDS(OfficerEditorTest);

}  // namespace
}  // namespace tw::test
