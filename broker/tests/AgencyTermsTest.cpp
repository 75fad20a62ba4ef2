// The agency's terms and the document template paths on databases of each backend: built-in
// words, stored words, template files in and out of the templates folder, and the one
// reading of each list per run.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DllRegistration.h"
#include "broker/DocPath.h"
#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/settings/ClassRegistration.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

// These are the listener's events for one request: status 1 with "Please Wait...", then status 0
// with an empty message, formatted as the state number, a space and the message.
const std::vector<std::string> kOneRequest = {"1 Please Wait...", "0 "};

// An upgraded database whose lists 100 and 116 are emptied, then a fresh run of the
// library on it; the templates folder points into the test's temporary folder.
class AgencyTermsTest : public test::BrokerDatabaseTest {
 protected:
  // `templates` is built from the base fixture's `temp` before this body runs. The variable's
  // earlier value is saved so that the destructor can put it back, or unset it if there was none,
  // and the setting does not carry over to other tests.
  AgencyTermsTest() {
    if (const char* value = std::getenv("TARNWICK_TEMPLATES_DIR")) savedTemplates_ = value;
    ::setenv("TARNWICK_TEMPLATES_DIR", templates.c_str(), 1);
  }
  ~AgencyTermsTest() override {
    if (savedTemplates_) {
      ::setenv("TARNWICK_TEMPLATES_DIR", savedTemplates_->c_str(), 1);
    } else {
      ::unsetenv("TARNWICK_TEMPLATES_DIR");
    }
  }

  // The order matters: upgrade, open a direct connection, empty lists 100 and 116, then start a
  // run. The broker's first read of each list therefore sees the emptied tables.
  // ASSERT_NO_FATAL_FAILURE stops SetUp when the upgrade fails.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
    Exec("DELETE FROM config WHERE ConfigID IN (100, 116)");
    NewRun();
  }

  /// The end of the program's run and the start of the next one on the same database.
  void NewRun() {
    // Releasing the library's state after the broker is dropped discards the lists read in this
    // run. The tests below show that the next Broker reads them again.
    broker.reset();
    LibraryState::Release();
    broker = Broker::Create();
    broker->SetListener(&listener);
    OpenDatabase();
  }

  // These writes go through the direct connection, not the broker, so they record no listener
  // events and leave the broker's copies of the lists as they were.
  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// Stores an element of a list; `text` "NULL" stores no text.
  void Element(int32_t list, int32_t element, const std::string& text, int32_t deleted = 0) {
    // `text` is pasted in unquoted, so callers pass an SQL literal such as 'Ticket' or the word
    // NULL. Every element stored here has ElementType 1.
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, DeletedRecord) VALUES (" +
         std::to_string(list) + ", " + std::to_string(element) + ", 1, " + text + ", " + std::to_string(deleted) +
         ")");
  }

  std::filesystem::path templates = temp / "templates";
  std::shared_ptr<ado::Connection> direct;

 private:
  std::optional<std::string> savedTemplates_;
};

// With list 100 empty, each term with a built-in word answers that word. Numbers without one
// answer an empty string and show no box.
TEST_P(AgencyTermsTest, WithoutStoredTermsTheBuiltInWordsAnswer) {
  struct Case {
    int32_t term;
    const char* word;
  };
  const Case cases[] = {
      {eVenCitation, "Citation"},   {eVenOfficer, "Officer"},        {eVenPlate, "Plate"},
      {eVenJurisdiction, "Jurisdiction"}, {eVenEarlyFine, "Early Fine"}, {eVenEstabFine, "Set Fee"},
      {eVenCourtFee, "Court Fee"},  {eVenNoticeLetter, "Notice Letter"}, {eVenCourtConvict, "Court Convict"},
      {eVenState, "State"},         {eVenAgency, "Agency"},          {eVenOrdinance, "Ordinance"},
      {eVenDMV, "DMV"},             {eVenCourt, "Court"},            {eVenAdminFee, "Admin Fee"},
      {eVenPA, "PA"},               {eVenCheck, "Check"},            {eVenpostal, "Zip Code"},
      {18, ""},                     {eVenDocket, ""},                {eVenDismissed, ""},
      {eVenReschedule, ""},         {eVenDefaulted, ""},             {0, ""},
      {-1, ""},                     {1, ""},                         {26, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(broker->Vernacular(c.term), c.word);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(AgencyTermsTest, StoredTermsAnswerWhereTheyHoldAText) {
  Element(100, 3, "'Ticket'");
  Element(100, 4, "''");
  Element(100, 5, "NULL");
  Element(100, 6, "'Gone'", 1);
  Element(100, 23, "'Thrown Out'");
  Element(100, 150, "'Far Away'");
  Element(100, 0, "'Zero'");
  Element(100, -1, "'Minus'");
  Element(116, 7, "'a path, not a term'");
  // This row has no ElementID, so no term number should match it.
  Exec("INSERT INTO config (ConfigID, ElementType, ElementText) VALUES (100, 1, 'no number')");
  struct Case {
    const char* name;
    int32_t term;
    const char* word;
  };
  // Term 150 answers its stored word, while 120 and 151 answer empty. Lookup therefore goes by the
  // stored element numbers, not a fixed range.
  const Case cases[] = {
      {"stored word", 3, "Ticket"},
      {"empty text: built-in", 4, "Officer"},
      {"no text: built-in", 5, "Plate"},
      {"deleted element: built-in", 6, "Jurisdiction"},
      {"element of another list: built-in", 7, "Early Fine"},
      {"stored word without a built-in", 23, "Thrown Out"},
      {"beyond 100", 150, "Far Away"},
      {"between 100 and the highest", 120, ""},
      {"above the highest", 151, ""},
      {"element 0", 0, ""},
      {"element -1", -1, ""},
      {"18", 18, ""},
      {"22", 22, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(broker->Vernacular(c.term), c.word);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(AgencyTermsTest, EachListIsReadOnceARunWithOneRequestOfItsOwn) {
  Element(100, 3, "'Ticket'");
  Element(116, 1, "'Citation.html'");
  // The first term asked for reads all of list 100 in one request.
  EXPECT_EQ(broker->Vernacular(3), "Ticket");
  EXPECT_EQ(listener.events, kOneRequest);
  listener.events.clear();

  // Changes made after the read are not seen: term 3 keeps "Ticket", and term 4 still answers its
  // built-in word.
  Exec("UPDATE config SET ElementText = 'Notice' WHERE ConfigID = 100 AND ElementID = 3");
  Element(100, 4, "'Deputy'");
  EXPECT_EQ(broker->Vernacular(3), "Ticket");
  EXPECT_EQ(broker->Vernacular(4), "Officer");
  EXPECT_TRUE(listener.events.empty());

  // A bare name from list 116 is placed in the templates folder. Reading the paths is a request of
  // its own, separate from the terms.
  EXPECT_EQ(broker->DocPath(1), (templates / "Citation.html").string());
  EXPECT_EQ(listener.events, kOneRequest) << "the paths are a list of their own";
  listener.events.clear();
  Exec("DELETE FROM config WHERE ConfigID = 116");
  EXPECT_EQ(broker->DocPath(1), (templates / "Citation.html").string());
  EXPECT_TRUE(listener.events.empty());

  // Only a new run reads the changed words, and with list 116 deleted, path 1 now answers empty.
  NewRun();
  EXPECT_EQ(broker->Vernacular(3), "Notice");
  EXPECT_EQ(broker->Vernacular(4), "Deputy");
  EXPECT_EQ(broker->DocPath(1), "");
}

TEST_P(AgencyTermsTest, AFailedReadIsShownOnceAndLeavesTheBuiltInWords) {
  // This starts a run like NewRun but opens no database, so the read of list 100 fails.
  broker.reset();
  LibraryState::Release();
  broker = Broker::Create();
  broker->SetListener(&listener);  // no database opened in this run

  EXPECT_EQ(broker->Vernacular(3), "Citation");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.shown(0).prompt.find("\r\n 71 Empty "), std::string::npos) << boxes.shown(0).prompt;
  EXPECT_EQ(listener.events, kOneRequest);

  boxes.clear();
  listener.events.clear();
  OpenDatabase();
  Element(100, 3, "'Ticket'");
  // After a failed read, the empty copy stays for the run. Term 3 keeps answering its built-in
  // word even once a database is open, with no second box or request.
  EXPECT_EQ(broker->Vernacular(3), "Citation") << "the empty copy stays for the run";
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(listener.events.empty());
}

TEST_P(AgencyTermsTest, ATermAskedForDuringTheReadAnswersWithoutASecondRead) {
  Element(100, 3, "'Ticket'");
  std::vector<std::string> nested;
  // The hook runs inside the read at its status-1 event. A term asked for there answers the
  // built-in word and causes no second request.
  listener.onStatus = [&](int16_t state) {
    if (state == 1) nested.push_back(broker->Vernacular(3));
  };
  EXPECT_EQ(broker->Vernacular(3), "Ticket");
  EXPECT_EQ(nested, std::vector<std::string>{"Citation"});
  EXPECT_EQ(listener.events, kOneRequest);
}

TEST_P(AgencyTermsTest, TemplatePathsPutABareNameIntoTheTemplatesFolderOnly) {
  Element(116, eDocCitation, "'Citation.html'");
  Element(116, eDocReceipt, "'/srv/agency/Receipt.html'");
  Element(116, eDocViolationNotice, "'C:\\Agency\\NIC.doc'");
  Element(116, eDocCourtRequest, "'..'");
  Element(116, eDocMiscReceipt, "'.'");
  Element(116, eDocDispDefault, "'../Default.html'");
  Element(116, 150, "'Far.html'");
  struct Case {
    const char* name;
    int32_t type;
    std::string path;
  };
  // "." and ".." answer empty, and a name that contains a separator is returned exactly as stored.
  const Case cases[] = {
      {"bare name", eDocCitation, (templates / "Citation.html").string()},
      {"full path", eDocReceipt, "/srv/agency/Receipt.html"},
      {"path with backslashes", eDocViolationNotice, "C:\\Agency\\NIC.doc"},
      {"parent folder", eDocCourtRequest, ""},
      {"the folder itself", eDocMiscReceipt, ""},
      {"a name with a separator is the agency's own path", eDocDispDefault, "../Default.html"},
      {"no element", eDocDispNoShow, ""},
      {"beyond 100", 150, (templates / "Far.html").string()},
      {"zero", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(broker->DocPath(c.type), c.path);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(AgencyTermsTest, AClientsOwnDocPathObjectReadsTheListAndTakesADefault) {
  Element(116, eDocReceipt, "'Receipt.html'");
  // Creating the object reads list 116 at once, in one request.
  std::shared_ptr<clsDocPath> paths = clsDocPath::Create();
  EXPECT_EQ(listener.events, kOneRequest);
  EXPECT_EQ(paths->TypeName(), "clsDocPath");
  EXPECT_EQ(paths->DocPathRetrieve(eDocReceipt, "Other.html"), (templates / "Receipt.html").string());
  // The default is used when the type has no element, following the same folder rules. Without a
  // default, the answer is empty.
  EXPECT_EQ(paths->DocPathRetrieve(eDocWorksheet, "Other.html"), (templates / "Other.html").string());
  EXPECT_EQ(paths->DocPathRetrieve(eDocWorksheet, "/tmp/Other.html"), "/tmp/Other.html");
  EXPECT_EQ(paths->DocPathRetrieve(eDocWorksheet, ".."), "");
  EXPECT_EQ(paths->DocPathRetrieve(eDocWorksheet), "");
}

TEST_P(AgencyTermsTest, ADocPathObjectNeedsTheThreadsBroker) {
  // With no Broker on the thread, creating the object throws an Error numbered 91.
  broker.reset();
  LibraryState::Release();
  try {
    clsDocPath::Create();
    ADD_FAILURE() << "created without a Broker";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), 91);
  }
}

TEST_P(AgencyTermsTest, TheTemplatesFolderDefaultsToTheOneBesideTheLibrary) {
  ::unsetenv("TARNWICK_TEMPLATES_DIR");
  const std::filesystem::path library = ModuleFile(reinterpret_cast<const void*>(&DllRegisterServer));
  EXPECT_EQ(clsDocPath::TemplatesFolder(), library.parent_path() / "templates");
  Element(116, eDocCitation, "'Citation.html'");
  EXPECT_EQ(broker->DocPath(eDocCitation), (library.parent_path() / "templates" / "Citation.html").string());
}

// Instantiates each TEST_P above through the shared backend macro.
TARNWICK_BROKER_BACKENDS(AgencyTermsTest);

}  // namespace
}  // namespace tw
