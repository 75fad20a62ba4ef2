// Reading through a recordset: field types from declared types, dates, names, moving.
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "platform/ado/DeclaredType.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/tests/AdoTestSupport.h"

namespace ado::test {
namespace {

class RecordsetReadTest : public AdoTest {};
ADO_TEST_ON_EVERY_BACKEND(RecordsetReadTest);

TEST_P(RecordsetReadTest, FieldTypesFollowTheDeclaredTypes) {
  conn->Execute(
      "CREATE TABLE everything (cInt int, cInteger INTEGER, cSmall smallint, cTiny TINYINT, "
      "cBit bit, cBool BOOLEAN, cReal real, cFloat float, cDouble DOUBLE, cMoney money, "
      "cDateTime datetime, cDate DATE, cStamp timestamp, cSmallDate smalldatetime, "
      "cVarchar varchar(40) COLLATE NOCASE, cNVarchar NVARCHAR ( 12 ), cChar char(4), "
      "cText text COLLATE NOCASE, cMemo memo, cNText ntext)");
  conn->Execute(
      "INSERT INTO everything VALUES (70000, -3, 300, 200, 1, 0, 1.5, 2.5, 3.25, 12.5, "
      "'2024-05-03 14:30:00', '2024-05-03', '2024-05-03', '2024-05-03 08:00:00', 'abc', 'déjà', "
      "'ab', 'long text', 'memo', 'ntext')");
  struct Case {
    const char* column;
    DataTypeEnum type;
    int32_t size;
    tw::VarType value;
  } cases[] = {
      {"cInt", adInteger, 4, tw::VarType::Long},
      {"cInteger", adInteger, 4, tw::VarType::Long},
      {"cSmall", adSmallInt, 2, tw::VarType::Integer},
      {"cTiny", adUnsignedTinyInt, 1, tw::VarType::Integer},
      {"cBit", adBoolean, 2, tw::VarType::Boolean},
      {"cBool", adBoolean, 2, tw::VarType::Boolean},
      {"cReal", adDouble, 8, tw::VarType::Double},
      {"cFloat", adDouble, 8, tw::VarType::Double},
      {"cDouble", adDouble, 8, tw::VarType::Double},
      {"cMoney", adCurrency, 8, tw::VarType::Currency},
      {"cDateTime", adDBTimeStamp, 16, tw::VarType::Date},
      {"cDate", adDBTimeStamp, 16, tw::VarType::Date},
      {"cStamp", adDBTimeStamp, 16, tw::VarType::Date},
      {"cSmallDate", adDBTimeStamp, 16, tw::VarType::Date},
      {"cVarchar", adVarChar, 40, tw::VarType::String},
      {"cNVarchar", adVarChar, 12, tw::VarType::String},
      {"cChar", adChar, 4, tw::VarType::String},
      {"cText", adLongVarChar, kUnboundedText, tw::VarType::String},
      {"cMemo", adLongVarChar, kUnboundedText, tw::VarType::String},
      {"cNText", adLongVarChar, kUnboundedText, tw::VarType::String},
  };
  auto rs = open("SELECT * FROM everything");
  ASSERT_EQ(rs->Fields().Count(), static_cast<int32_t>(std::size(cases)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    Field& f = rs->Fields(c.column);
    EXPECT_EQ(f.Type(), c.type);
    EXPECT_EQ(f.DefinedSize(), c.size);
    EXPECT_EQ(f.Value().type(), c.value);
    EXPECT_EQ(f.BaseTableName(), "everything");
    EXPECT_EQ(f.BaseColumnName(), c.column);
  }
  EXPECT_EQ(rs->Fields("cInt").Value(), tw::Variant(int32_t{70000}));
  EXPECT_EQ(rs->Fields("cTiny").Value(), tw::Variant(int16_t{200}));
  EXPECT_EQ(rs->Fields("cBit").Value(), tw::Variant(true));
  EXPECT_EQ(rs->Fields("cBool").Value(), tw::Variant(false));
  EXPECT_EQ(rs->Fields("cMoney").Value(), tw::Variant::Currency(125000));
  EXPECT_EQ(rs->Fields("cDateTime").Value(), tw::Variant::Date(tw::DateSerial(2024, 5, 3) + tw::TimeSerial(14, 30, 0)));
  EXPECT_EQ(rs->Fields("cNVarchar").Value(), tw::Variant("déjà"));
}

TEST_P(RecordsetReadTest, ExpressionColumnsTakeTheTypeOfTheirFirstValue) {
  auto rs = open("SELECT 1 + 1 AS n, 2.5 AS d, 'x' AS t, NULL AS z, 5000000000 AS big");
  struct Case {
    const char* column;
    DataTypeEnum type;
    tw::Variant value;
  } cases[] = {
      {"n", adInteger, tw::Variant(int32_t{2})},
      {"d", adDouble, tw::Variant(2.5)},
      {"t", adVarChar, tw::Variant("x")},
      {"z", adVarChar, tw::Variant::Null()},
      {"big", adDouble, tw::Variant(5000000000.0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(rs->Fields(c.column).Type(), c.type);
    EXPECT_EQ(rs->Fields(c.column).Value(), c.value);
    EXPECT_EQ(rs->Fields(c.column).BaseTableName(), "");
  }
}

TEST_P(RecordsetReadTest, DatesAreStoredAsIsoTextAndReadAsDates) {
  conn->Execute("CREATE TABLE visit (id " + identityKey() + ", at DATETIME)");
  const double midnight = tw::DateSerial(2024, 5, 3);
  const double withTime = midnight + tw::TimeSerial(14, 30, 5);
  auto rs = open("SELECT id, at FROM visit");
  for (double serial : {midnight, withTime}) {
    rs->AddNew();
    rs->Fields("at").setValue(tw::Variant::Date(serial));
    rs->Update();
  }
  conn->Execute("INSERT INTO visit (at) VALUES ('next Tuesday')");
  EXPECT_EQ(stored("SELECT at || '' FROM visit ORDER BY id"),
            (std::vector<std::string>{"2024-05-03", "2024-05-03 14:30:05", "next Tuesday"}));

  auto back = open("SELECT at FROM visit ORDER BY id");
  EXPECT_EQ(back->Fields(0).Value(), tw::Variant::Date(midnight));
  back->MoveNext();
  EXPECT_EQ(back->Fields(0).Value(), tw::Variant::Date(withTime));
  back->MoveNext();
  EXPECT_EQ(back->Fields(0).Value(), tw::Variant("next Tuesday"));  // not a stored date
  // An equality with a day literal matches the midnight row.
  EXPECT_EQ(stored("SELECT count(*) FROM visit WHERE at = '2024-05-03'"), std::vector<std::string>{"1"});
}

TEST_P(RecordsetReadTest, LargeResultsKeepEveryValue) {
  // Enough rows and text to fill many chunks of the row store, one text larger than a
  // chunk, and empty texts that must stay texts.
  conn->Execute("CREATE TABLE big (id INT, label VARCHAR(80), amount FLOAT)");
  conn->Execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO big SELECT i, substr('abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz', "
      "1 + i % 7, i % 61), i * 0.5 FROM n");
  conn->Execute("INSERT INTO big VALUES (20001, NULL, NULL), (20002, zeroblob(5000000), 1)");
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz";
  auto rs = open("SELECT id, label, amount FROM big ORDER BY id", adLockReadOnly);
  ASSERT_EQ(rs->RecordCount(), 20002);
  int32_t expected = 1;
  for (; expected <= 20000; ++expected, rs->MoveNext()) {
    const tw::Variant& label = rs->Fields(1).Value();
    ASSERT_EQ(rs->Fields(0).Value().toLong(), expected);
    ASSERT_EQ(label, tw::Variant(alphabet.substr(expected % 7, expected % 61))) << expected;
    ASSERT_EQ(rs->Fields(2).Value().toDouble(), expected * 0.5);
  }
  EXPECT_TRUE(rs->Fields("label").Value().isNull());
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("label").Value().str().size(), 5000000u);
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
}

TEST_P(RecordsetReadTest, FieldsByNameIgnoreCaseAndTheFirstColumnWins) {
  auto rs = open("SELECT 1 AS x, 2 AS X, 3 AS \"Long Name\"");
  EXPECT_EQ(rs->Fields().Count(), 3);
  EXPECT_EQ(rs->Fields("x").Value().toLong(), 1);
  EXPECT_EQ(rs->Fields("X").Value().toLong(), 1);
  EXPECT_EQ(rs->Fields(1).Value().toLong(), 2);
  EXPECT_EQ(rs->Fields(1).Name(), "X");
  EXPECT_EQ(rs->Fields("LONG name").Value().toLong(), 3);
  EXPECT_TRUE(rs->Fields().Exists("long NAME"));
  EXPECT_FALSE(rs->Fields().Exists("long"));
  EXPECT_EQ(ErrorOf([&] { rs->Fields("nope"); }), errors::ItemNotFound);
  EXPECT_EQ(ErrorOf([&] { rs->Fields(3); }), errors::ItemNotFound);
  EXPECT_EQ(ErrorOf([&] { rs->Fields(-1); }), errors::ItemNotFound);
}

TEST_P(RecordsetReadTest, MovingThroughTheRows) {
  conn->Execute("CREATE TABLE t (n INT); INSERT INTO t VALUES (1), (2), (3)");
  auto rs = open("SELECT n FROM t ORDER BY n");
  auto n = [&] { return rs->Fields("n").Value().toLong(); };
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->Bof());
  EXPECT_EQ(n(), 1);
  EXPECT_EQ(rs->AbsolutePosition(), 1);
  rs->MoveNext();
  const int64_t second = rs->Bookmark();
  rs->MoveNext();
  EXPECT_EQ(n(), 3);
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
  EXPECT_EQ(rs->AbsolutePosition(), -1);
  EXPECT_EQ(ErrorOf([&] { n(); }), errors::NoCurrentRecord);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), errors::NoCurrentRecord);
  rs->MovePrevious();
  EXPECT_EQ(n(), 3);
  rs->Move(-5);
  EXPECT_TRUE(rs->Bof());
  EXPECT_EQ(ErrorOf([&] { rs->MovePrevious(); }), errors::NoCurrentRecord);
  rs->Move(2);
  EXPECT_EQ(n(), 2);
  rs->MoveLast();
  EXPECT_EQ(n(), 3);
  rs->setBookmark(second);
  EXPECT_EQ(n(), 2);
  rs->setAbsolutePosition(1);
  EXPECT_EQ(n(), 1);
  EXPECT_EQ(ErrorOf([&] { rs->setAbsolutePosition(4); }), errors::InvalidArgument);

  auto empty = open("SELECT n FROM t WHERE n > 10");
  EXPECT_TRUE(empty->Eof());
  EXPECT_TRUE(empty->Bof());
  EXPECT_EQ(empty->RecordCount(), 0);
  empty->MoveFirst();
  EXPECT_TRUE(empty->Eof());
}

TEST_P(RecordsetReadTest, AStatementWithoutColumnsRunsAndLeavesTheRecordsetClosed) {
  conn->Execute("CREATE TABLE t (n INT)");
  auto rs = open("INSERT INTO t VALUES (42)");
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(stored("SELECT n FROM t"), std::vector<std::string>{"42"});
  EXPECT_EQ(ErrorOf([&] { rs->Fields(); }), errors::ObjectClosed);
  EXPECT_EQ(ErrorOf([&] { rs->Eof(); }), errors::ObjectClosed);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), errors::ObjectClosed);

  auto open = this->open("SELECT n FROM t");
  EXPECT_EQ(ErrorOf([&] { open->Open("SELECT n FROM t", conn); }), errors::ObjectOpen);
  conn->Execute("INSERT INTO t VALUES (43)");
  EXPECT_EQ(open->RecordCount(), 1);  // the rows were read when it opened
  open->Requery();
  EXPECT_EQ(open->RecordCount(), 2);
  open->Close();
  EXPECT_EQ(open->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { open->Fields("n"); }), errors::ObjectClosed);
}

TEST_P(RecordsetReadTest, OpenFailuresAreListedOnTheConnection) {
  auto rs = Recordset::Create();
  EXPECT_EQ(ErrorOf([&] { rs->Open("SELECT * FROM nowhere", conn); }), errors::ProviderError);
  ASSERT_EQ(conn->Errors().size(), 1u);
  EXPECT_EQ(conn->Errors()[0].Description, "no such table: nowhere");
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { rs->Open("SELECT 1", nullptr); }), errors::ConnectionClosed);
}

}  // namespace
}  // namespace ado::test
