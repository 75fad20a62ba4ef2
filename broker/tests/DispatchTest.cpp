// The dispatch: events, key conversions, failure boxes, codes without a handler, ObjVal
// and the broker's lifetime.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/RequestHandlers.h"
#include "broker/RequestTable.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

using test::BrokerTest;

// The keys the test handler was called with.
std::vector<Variant> capturedKeys;

// Keeps the keys in capturedKeys for the test to inspect after the request returns, and answers an
// ObjVal holding "handled" so that a call which reached the handler can be told apart from the
// Empty or Nothing answers of the other paths.
Variant CaptureKeys(Broker&, const std::vector<Variant>& keys) {
  capturedKeys = keys;
  return Variant(ObjVal::Create(Variant("handled")));
}

// Registers a handler for one code for the length of a test.
class ScopedHandler {
 public:
  // Set returns the handler it replaces. It is kept so the destructor can put it back, which also
  // happens when an ASSERT ends the test early, so no case's handler is left installed for later
  // cases or tests.
  ScopedHandler(int32_t code, RequestHandler handler)
      : code_(code), previous_(RequestHandlers::Instance().Set(code, handler)) {}
  ~ScopedHandler() { RequestHandlers::Instance().Set(code_, previous_); }

 private:
  int32_t code_;
  RequestHandler previous_;
};

// Values compared with their subtype, so that an int32 key that came out as a 16-bit
// integer is caught.
std::vector<std::string> Typed(const std::vector<Variant>& values) {
  std::vector<std::string> out;
  // Each entry is the type name, a colon and the text, with Null spelled out, so an int16 5 reads
  // "Integer:5" and an int32 5 reads "Long:5" although both print 5.
  for (const Variant& v : values)
    out.push_back(v.TypeName() + ":" + (v.isNull() ? std::string("Null") : v.toText()));
  return out;
}

// A case either lists the keys the handler must receive and leaves expectedBox empty, or gives the
// failure box's prompt; the loop picks the branch by whether expectedBox is empty.
struct ConversionCase {
  const char* name;
  int32_t code;
  Variant key;
  std::vector<std::string> expectedKeys;  // when the request succeeds
  std::string expectedBox = {};           // when it fails
};

TEST_F(BrokerTest, KeysReachTheHandlerConvertedOrTheRequestFails) {
  const double march5 = DateSerial(2024, 3, 5);
  // Mixed types in fixed positions: the expected list shows, position by position, which keys
  // become text, which become int32, which stay Null and which become Boolean, such as "True"
  // turning into Boolean:True and the int32 0 into Boolean:False.
  const std::vector<Variant> fourteen = {
      Variant("a"), Variant(int32_t{1}), Variant("2"), Variant(3.4), Variant(int16_t{5}), Variant("6"),
      Variant("g"), Variant("h"), Variant("i"), Variant("j"), Variant::Null(), Variant(int32_t{11}),
      Variant("True"), Variant(int32_t{0})};
  // Worked cases: "12" and 3.6 become the int32s 12 and 4, so fractions round. 40000 exceeds the
  // int16 range and gives the Overflow box. Two keys where three are allowed leave the optional
  // third and the later ones at 0. A filter text with outer spaces and an apostrophe comes out
  // trimmed, with the apostrophe as an underscore. The change and delete codes get "C" or "D"
  // appended as a third key. A key that is not an array fails like text holding no number.
  const ConversionCase cases[] = {
      {"int32 from text and fraction", bkrConfig_Get_Value, Variant::Array({Variant("12"), Variant(3.6)}),
       {"Long:12", "Long:4"}},
      {"keys beyond the listed ones are ignored", bkrConfig_Get_Value,
       Variant::Array({Variant(int32_t{1}), Variant(int32_t{2}), Variant("extra")}), {"Long:1", "Long:2"}},
      {"missing key", bkrConfig_Get_Value, Variant::Array({Variant(int32_t{1})}), {},
       "Subscript out of range\r\n 73 Empty 0 seconds"},
      {"text holding no number for an int32", bkrConfig_Get_Value,
       Variant::Array({Variant("abc"), Variant(int32_t{1})}), {}, "Type mismatch\r\n 73 Empty 0 seconds"},
      {"int16 overflow", bkrCitation_Status_Days, Variant::Array({Variant(int32_t{40000}), Variant(int32_t{1})}),
       {}, "Overflow\r\n 40 Empty 0 seconds"},
      {"optional third key missing", bkrCitation_Status_Days,
       Variant::Array({Variant(int32_t{1}), Variant(int32_t{2})}),
       {"Integer:1", "Long:2", "Integer:0", "Long:0", "Long:0", "Long:0"}},
      {"optional third key given", bkrCitation_Status_Days,
       Variant::Array({Variant(int32_t{1}), Variant(int32_t{2}), Variant("3")}),
       {"Integer:1", "Long:2", "Integer:3", "Long:0", "Long:0", "Long:0"}},
      {"filter text", bkrOrdinance_Jurisdiction, Variant::Array({Variant("5"), Variant(" O'Brien ")}),
       {"Long:5", "String:O_Brien"}},
      {"text of a number", bkrHandHeld, Variant::Array({Variant(int32_t{42})}), {"String:42"}},
      {"null where text is needed", bkrHandHeld, Variant::Array({Variant::Null()}), {},
       "Invalid use of Null\r\n 50 Empty 0 seconds"},
      {"change kind C appended", bkrMod_Change, Variant::Array({Variant("officer"), Variant("7")}),
       {"String:officer", "Long:7", "String:C"}},
      {"change kind D appended", bkrMod_Delete, Variant::Array({Variant("plate"), Variant(int32_t{8})}),
       {"String:plate", "Long:8", "String:D"}},
      {"dates", bkrDocket_Status,
       Variant::Array({Variant(int32_t{1}), Variant("2024-03-05"), Variant::Date(march5)}),
       {"String:1", "Date:3/5/2024", "Date:3/5/2024"}},
      {"unconverted key keeps its type", bkrConfig_Set_Value,
       Variant::Array({Variant(int32_t{1}), Variant(int32_t{2}), Variant::Null()}),
       {"Long:1", "Long:2", "Null:Null"}},
      {"fourteen keys of the citation search", bkrCitation_Filter_Ex, Variant::Array(fourteen),
       {"String:a", "String:1", "Long:2", "String:3.4", "Long:5", "Long:6", "String:g", "String:h",
        "String:i", "String:j", "Null:Null", "String:11", "Boolean:True", "Boolean:False"}},
      {"key that is no array", bkrConfig_Get_Value, Variant(int32_t{1}), {},
       "Type mismatch\r\n 73 Empty 0 seconds"},
  };
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Installed for this case only and removed when the iteration ends, so each code is answered
    // by CaptureKeys only while its own case runs.
    ScopedHandler handler(c.code, &CaptureKeys);
    // Reset per case so that keys, boxes or events left by an earlier case cannot satisfy this
    // case's checks.
    capturedKeys.clear();
    boxes.clear();
    listener.events.clear();
    Variant result = broker->Request(c.code, c.key);
    if (c.expectedBox.empty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
      EXPECT_EQ(Typed(capturedKeys), c.expectedKeys);
      ASSERT_EQ(result.TypeName(), "ObjVal");
      EXPECT_EQ(result.as<ObjVal>()->Value(), Variant("handled"));
    } else {
      // A failed conversion stops before the handler: no keys are captured, exactly one OK-only
      // box with the failure text appears, and the answer is Nothing.
      EXPECT_TRUE(capturedKeys.empty());
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.shown(0).prompt, c.expectedBox);
      EXPECT_EQ(boxes.shown(0).style, vbOKOnly);
      EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
      EXPECT_TRUE(result.isNothing());
    }
    // Success or failure, the listener sees the busy state 1 with its message first and the idle
    // state 0 last, and nothing else.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "0 "}));
  }
}

Variant FailAfterThreeSeconds(Broker&, const std::vector<Variant>&) {
  // Advancing the test clock inside the handler makes the box's elapsed time 3 seconds, showing
  // that the time is measured across the handler call.
  Clock::Advance(3);
  throw Error(3021, "No current record");
}

TEST_F(BrokerTest, FailureBoxCountsTheSecondsAndComesBeforeTheLastEvent) {
  ScopedHandler handler(bkrOrdinance_UniqueID, &FailAfterThreeSeconds);
  // Runs after the event is recorded. Finding 1 box when state 0 arrives shows that the failure
  // box was shown before the last event was raised.
  listener.onStatus = [&](int16_t state) {
    if (state == 0) listener.events.push_back("boxes shown: " + std::to_string(boxes.size()));
  };
  Variant result = broker->Request(bkrOrdinance_UniqueID, {Variant(int32_t{1})});
  EXPECT_TRUE(result.isNothing());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt, "No current record\r\n 12 Empty 3 seconds");
  EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "0 ", "boxes shown: 1"}));
}

TEST_F(BrokerTest, CodesWithoutAHandlerShowTheirGroupsBoxAndAnswerEmpty) {
  struct Case {
    int32_t code;
    std::string box;  // empty: nothing is shown
  };
  // Codes without a handler answer Empty and either show a box naming their group and the code, or
  // show nothing. Even -1 and 200 get the Database box with the code in it, while the DMV and
  // Docket range markers and bkrDB_Close stay silent.
  const Case cases[] = {
      {rngDB_Start, "Unhandled Database Request 0"},
      {bkrDB_Version, "Unhandled Database Request 4"},
      {rngPreference_End, "Unhandled Database Request 9"},
      {rngSection_End, "Unhandled Database Request 30"},
      {rngCitation_End, "Unhandled Ticket Request 48"},
      {rngWarrant_End, "Unhandled Database Request 63"},
      {bkrMakeNew, "Unhandled Database Request 77"},
      {-1, "Unhandled Database Request -1"},
      {200, "Unhandled Database Request 200"},
      {rngOrdinance_Start, "Unhandled Ordinance Request 10"},
      {rngPlates_End, "Unhandled Plates Request 85"},
      {rngDMV_Start, ""},
      {rngDMV_End, ""},
      {rngDocket_Start, ""},
      {rngDocket_End, ""},
      {bkrDB_Close, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    boxes.clear();
    listener.events.clear();
    Variant result = broker->Request(c.code);
    // Empty here, where a handler that fails answers Nothing, so the answer alone tells the two
    // outcomes apart.
    EXPECT_TRUE(result.isEmpty()) << result.TypeName();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.shown(0).prompt, c.box);
      EXPECT_EQ(boxes.shown(0).style, vbOKOnly);
      EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
    }
    EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "0 "}));
  }
}

TEST_F(BrokerTest, ShowStatusIsTrueFromCreationAndChangesNoEvent) {
  EXPECT_TRUE(broker->ShowStatus());
  // Turning the flag off is written through to the library-wide state, yet the request below still
  // reports its busy and idle events, so the flag does not silence the listener.
  broker->setShowStatus(false);
  EXPECT_FALSE(broker->ShowStatus());
  EXPECT_FALSE(LibraryState::Current().ShowStatus);
  EXPECT_TRUE(broker->Request(bkrDB_Close).isEmpty());
  EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "0 "}));
}

TEST_F(BrokerTest, TheRequestTableKnowsEveryHandledCodeAndNoMarker) {
  // 62 specs in all. Each code must fall inside a known range and be neither that range's start
  // marker nor its end marker.
  EXPECT_EQ(RequestSpecs().size(), 62u);
  for (const RequestSpec& spec : RequestSpecs()) {
    SCOPED_TRACE(spec.name);
    const RequestRange* range = FindRequestRange(spec.code);
    ASSERT_NE(range, nullptr);
    EXPECT_NE(spec.code, range->start);
    EXPECT_NE(spec.code, range->end);
  }
  for (int32_t code : {bkrDB_Version, bkrMakeNew, bkrSave})
    EXPECT_EQ(FindRequestSpec(code), nullptr) << code;
  EXPECT_THROW(RequestHandlers::Instance().Set(bkrDB_Version, &CaptureKeys), Error);
}

TEST_F(BrokerTest, ObjValHoldsOneValue) {
  // A new ObjVal holds Empty. DefaultValue and the "value" property read the same stored value as
  // Value, and a Variant wrapping it reports ObjVal and converts to a long through that value.
  auto value = ObjVal::Create();
  EXPECT_TRUE(value->Value().isEmpty());
  value->setValue(Variant(int32_t{5}));
  EXPECT_EQ(value->Value(), Variant(int32_t{5}));
  EXPECT_EQ(value->DefaultValue(), Variant(int32_t{5}));
  EXPECT_EQ(value->Property("value"), Variant(int32_t{5}));
  Variant asResult(value);
  EXPECT_EQ(asResult.TypeName(), "ObjVal");
  EXPECT_EQ(asResult.toLong(), 5);
}

TEST_F(BrokerTest, TheLibraryKeepsTheLastBrokerAlive) {
  // The library's CurrentBroker holds its own reference. Dropping the test's pointer leaves the
  // first broker alive, and creating another broker replaces that reference, which destroys the
  // first.
  std::weak_ptr<Broker> first = broker;
  broker.reset();
  ASSERT_FALSE(first.expired());
  EXPECT_EQ(LibraryState::Current().CurrentBroker, first.lock());

  broker = Broker::Create();
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(LibraryState::Current().CurrentBroker, broker);
}

}  // namespace
}  // namespace tw

namespace tw::test {
namespace {

// Every code the request table converts keys for is answered by a handler of its own.
TEST(RequestTable, EveryRequestHasItsHandler) {
  // Each code with a spec must have a registered handler; bkrDB_Version and bkrMakeNew, which have
  // no spec, have none.
  for (const RequestSpec& spec : RequestSpecs())
    EXPECT_NE(RequestHandlers::Instance().Find(spec.code), nullptr) << spec.code;
  EXPECT_EQ(RequestHandlers::Instance().Find(bkrDB_Version), nullptr);
  EXPECT_EQ(RequestHandlers::Instance().Find(bkrMakeNew), nullptr);
}

}  // namespace
}  // namespace tw::test
