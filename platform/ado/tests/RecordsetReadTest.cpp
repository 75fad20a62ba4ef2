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

// One column of the table the type test creates: its declaration, a value, and what the
// field must report.
struct TypeCase {
  // Column name used in CREATE, INSERT and the field lookup.
  const char* column;
  // Type text placed verbatim after the column name in CREATE TABLE.
  std::string declared;
  // SQL literal inserted as the column's single value.
  const char* literal;
  DataTypeEnum type;
  // DefinedSize expected: byte widths for numbers and dates, the declared length for sized texts,
  // kUnboundedText for unsized ones.
  int32_t size;
  // Variant type the field's value must have once read.
  tw::VarType value;
};

std::vector<TypeCase> TypeCases(Backend backend) {
  // The two lists differ where the backends do: on SQLite, real and float report adDouble at 8
  // bytes, while PostgreSQL's real reports adSingle at 4.
  if (backend == Backend::SQLite)
    // The SQL Server names the schema keeps, and SQLite's own.
    return {
        {"cInt", "int", "70000", adInteger, 4, tw::VarType::Long},
        {"cInteger", "INTEGER", "-3", adInteger, 4, tw::VarType::Long},
        {"cSmall", "smallint", "300", adSmallInt, 2, tw::VarType::Integer},
        {"cTiny", "TINYINT", "200", adUnsignedTinyInt, 1, tw::VarType::Integer},
        {"cBig", "bigint", "70000", adBigInt, 8, tw::VarType::Long},
        {"cBit", "bit", "1", adBoolean, 2, tw::VarType::Boolean},
        {"cBool", "BOOLEAN", "0", adBoolean, 2, tw::VarType::Boolean},
        {"cReal", "real", "1.5", adDouble, 8, tw::VarType::Double},
        {"cFloat", "float", "2.5", adDouble, 8, tw::VarType::Double},
        {"cDouble", "DOUBLE", "3.25", adDouble, 8, tw::VarType::Double},
        {"cMoney", "money", "12.5", adCurrency, 8, tw::VarType::Currency},
        {"cDateTime", "datetime", "'2024-05-03 14:30:00'", adDBTimeStamp, 16, tw::VarType::Date},
        {"cDate", "DATE", "'2024-05-03'", adDBTimeStamp, 16, tw::VarType::Date},
        {"cStamp", "timestamp", "'2024-05-03'", adDBTimeStamp, 16, tw::VarType::Date},
        {"cSmallDate", "smalldatetime", "'2024-05-03 08:00:00'", adDBTimeStamp, 16, tw::VarType::Date},
        {"cVarchar", "varchar(40) COLLATE NOCASE", "'abc'", adVarChar, 40, tw::VarType::String},
        {"cNVarchar", "NVARCHAR ( 12 )", "'déjà'", adVarChar, 12, tw::VarType::String},
        {"cChar", "char(4)", "'ab'", adChar, 4, tw::VarType::String},
        {"cText", "text COLLATE NOCASE", "'long text'", adLongVarChar, kUnboundedText, tw::VarType::String},
        {"cMemo", "memo", "'memo'", adLongVarChar, kUnboundedText, tw::VarType::String},
        {"cNText", "ntext", "'ntext'", adLongVarChar, kUnboundedText, tw::VarType::String},
    };
  // PostgreSQL's own names, and the domains the schema declares for its texts.
  return {
      {"cInt", "int", "70000", adInteger, 4, tw::VarType::Long},
      {"cInteger", "integer", "-3", adInteger, 4, tw::VarType::Long},
      {"cSmall", "smallint", "300", adSmallInt, 2, tw::VarType::Integer},
      {"cBig", "bigint", "70000", adBigInt, 8, tw::VarType::Long},
      {"cBool", "boolean", "TRUE", adBoolean, 2, tw::VarType::Boolean},
      {"cReal", "real", "1.5", adSingle, 4, tw::VarType::Single},
      {"cDouble", "double precision", "3.25", adDouble, 8, tw::VarType::Double},
      {"cNumeric", "numeric(10, 2)", "12.5", adDouble, 8, tw::VarType::Double},
      {"cMoney", "money", "12.5", adCurrency, 8, tw::VarType::Currency},
      {"cStamp", "timestamp", "'2024-05-03 14:30:00'", adDBTimeStamp, 16, tw::VarType::Date},
      {"cStamp0", "timestamp(0)", "'2024-05-03'", adDBTimeStamp, 16, tw::VarType::Date},
      {"cStampTz", "timestamptz", "'2024-05-03 14:30:00'", adDBTimeStamp, 16, tw::VarType::Date},
      {"cDate", "date", "'2024-05-03'", adDBTimeStamp, 16, tw::VarType::Date},
      {"cTime", "time", "'14:30:00'", adDBTimeStamp, 16, tw::VarType::Date},
      {"cVarchar", "varchar(40)", "'abc'", adVarChar, 40, tw::VarType::String},
      {"cChar", "char(4)", "'ab'", adChar, 4, tw::VarType::String},
      {"cText", "text", "'long text'", adLongVarChar, kUnboundedText, tw::VarType::String},
      {"cCitext", "citext", "'long text'", adLongVarChar, kUnboundedText, tw::VarType::String},
      {"cCiVarchar", "civarchar12", "'déjà'", adVarChar, 12, tw::VarType::String},
      {"cCiChar", "cichar4", "'ab'", adChar, 4, tw::VarType::String},
      {"cBytea", "bytea", "'\\x0102'", adLongVarChar, kUnboundedText, tw::VarType::String},
  };
}

TEST_P(RecordsetReadTest, FieldTypesFollowTheDeclaredTypes) {
  const std::vector<TypeCase> cases = TypeCases(GetParam());
  std::string create = "CREATE TABLE everything (", insert = "INSERT INTO everything VALUES (";
  for (size_t i = 0; i < cases.size(); ++i) {
    // A separator goes before every entry except the first, so both statements end up as
    // comma-separated lists that close with ")".
    create += (i ? ", " : "") + std::string(cases[i].column) + " " + cases[i].declared;
    insert += (i ? ", " : "") + std::string(cases[i].literal);
  }
  conn->Execute(create + ")");
  conn->Execute(insert + ")");
  auto rs = open("SELECT * FROM everything");
  // Every column declared must come back as a field, and no others.
  ASSERT_EQ(rs->Fields().Count(), static_cast<int32_t>(cases.size()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    Field& f = rs->Fields(c.column);
    EXPECT_EQ(f.Type(), c.type);
    EXPECT_EQ(f.DefinedSize(), c.size);
    EXPECT_EQ(f.Value().type(), c.value);
    EXPECT_EQ(f.BaseTableName(), "everything");
    // PostgreSQL folds unquoted names to lower case.
    std::string column = c.column;
    if (onPostgreSQL())
      for (char& ch : column) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // On SQLite the base column name keeps the declared spelling, e.g. "cVarchar"; on PostgreSQL
    // it is "cvarchar".
    EXPECT_EQ(f.BaseColumnName(), column);
  }
  // Date serial for 2024-05-03 at midnight; times of day are added to it below.
  const double day = tw::DateSerial(2024, 5, 3);
  EXPECT_EQ(rs->Fields("cInt").Value(), tw::Variant(int32_t{70000}));
  EXPECT_EQ(rs->Fields("cInteger").Value(), tw::Variant(int32_t{-3}));
  EXPECT_EQ(rs->Fields("cSmall").Value(), tw::Variant(int16_t{300}));
  // bigint reports adBigInt yet a value that fits reads as a 32-bit Long.
  EXPECT_EQ(rs->Fields("cBig").Value(), tw::Variant(int32_t{70000}));
  EXPECT_EQ(rs->Fields("cDouble").Value(), tw::Variant(3.25));
  // The money literal 12.5 reads as Currency(125000): ten thousand units for each whole.
  EXPECT_EQ(rs->Fields("cMoney").Value(), tw::Variant::Currency(125000));
  if (onPostgreSQL()) {
    EXPECT_EQ(rs->Fields("cBool").Value(), tw::Variant(true));
    EXPECT_EQ(rs->Fields("cReal").Value(), tw::Variant(1.5f));
    EXPECT_EQ(rs->Fields("cNumeric").Value(), tw::Variant(12.5));
    EXPECT_EQ(rs->Fields("cStamp").Value(), tw::Variant::Date(day + tw::TimeSerial(14, 30, 0)));
    EXPECT_EQ(rs->Fields("cStamp0").Value(), tw::Variant::Date(day));
    EXPECT_EQ(rs->Fields("cStampTz").Value(), tw::Variant::Date(day + tw::TimeSerial(14, 30, 0)));
    EXPECT_EQ(rs->Fields("cDate").Value(), tw::Variant::Date(day));
    EXPECT_EQ(rs->Fields("cTime").Value(), tw::Variant::Date(tw::TimeSerial(14, 30, 0)));
    EXPECT_EQ(rs->Fields("cCiVarchar").Value(), tw::Variant("déjà"));
    // Only PostgreSQL's char(4) is checked for padding: 'ab' comes back as "ab" plus two spaces.
    EXPECT_EQ(rs->Fields("cChar").Value(), tw::Variant("ab  "));  // char(n) pads
    EXPECT_EQ(rs->Fields("cBytea").Value(), tw::Variant("\\x0102"));
  } else {
    EXPECT_EQ(rs->Fields("cTiny").Value(), tw::Variant(int16_t{200}));
    EXPECT_EQ(rs->Fields("cBit").Value(), tw::Variant(true));
    // The literal 0 in the BOOLEAN column reads as false, just as bit's 1 reads as true.
    EXPECT_EQ(rs->Fields("cBool").Value(), tw::Variant(false));
    EXPECT_EQ(rs->Fields("cDateTime").Value(), tw::Variant::Date(day + tw::TimeSerial(14, 30, 0)));
    EXPECT_EQ(rs->Fields("cNVarchar").Value(), tw::Variant("déjà"));
  }
}

TEST_P(RecordsetReadTest, ExpressionColumnsTakeTheTypeOfTheirFirstValue) {
  // No column has a base table, so each type comes from the value in the first row.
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
    // An expression has no table behind it, so BaseTableName stays empty.
    EXPECT_EQ(rs->Fields(c.column).BaseTableName(), "");
  }
}

TEST_P(RecordsetReadTest, DatesAreWrittenAndReadAsDates) {
  conn->Execute("CREATE TABLE visit (id " + identityKey() + ", at " + ctx.date() + ")");
  const double midnight = tw::DateSerial(2024, 5, 3);
  const double withTime = midnight + tw::TimeSerial(14, 30, 5);
  auto rs = open("SELECT id, at FROM visit");
  for (double serial : {midnight, withTime}) {
    rs->AddNew();
    // Both rows are written through the recordset as Date variants, one at midnight and one at
    // 14:30:05.
    rs->Fields("at").setValue(tw::Variant::Date(serial));
    rs->Update();
  }
  // SQLite keeps ISO text, so that text order is date order.
  const std::vector<std::string> texts{onPostgreSQL() ? "2024-05-03 00:00:00" : "2024-05-03", "2024-05-03 14:30:05"};
  // A midnight date is stored on SQLite as the bare day and on PostgreSQL with a zero time; the
  // row with a time keeps its seconds on both.
  EXPECT_EQ(stored("SELECT CAST(at AS TEXT) FROM visit ORDER BY id"), texts);

  auto back = open("SELECT at FROM visit ORDER BY id");
  EXPECT_EQ(back->Fields(0).Value(), tw::Variant::Date(midnight));
  back->MoveNext();
  EXPECT_EQ(back->Fields(0).Value(), tw::Variant::Date(withTime));
  // An equality with a day literal matches the midnight row.
  EXPECT_EQ(stored("SELECT count(*) FROM visit WHERE at = '2024-05-03'"), std::vector<std::string>{"1"});
  // Only the 14:30:05 row is greater than the day literal, so each count is 1.
  EXPECT_EQ(stored("SELECT count(*) FROM visit WHERE at > '2024-05-03'"), std::vector<std::string>{"1"});
}

// A plain test, not run on every backend: it opens its own SQLite test database.
TEST(SQLiteRecordsetReadTest, ATextThatIsNoDateIsShownAsItIs) {
  tw::test::TestDatabase db;
  auto conn = db.open();
  conn->Execute("CREATE TABLE visit (at DATETIME); INSERT INTO visit VALUES ('next Tuesday')");
  auto rs = Recordset::Create();
  rs->Open("SELECT at FROM visit", conn);
  // A DATETIME column whose text does not parse as a date reads back as that same string, not as
  // an error.
  EXPECT_EQ(rs->Fields(0).Value(), tw::Variant("next Tuesday"));
}

TEST_P(RecordsetReadTest, LargeResultsKeepEveryValue) {
  // Enough rows and text to fill many chunks of the row store, one text larger than a
  // chunk, and empty texts that must stay texts.
  conn->Execute("CREATE TABLE big (id INT, label " + ctx.longText() + ", amount FLOAT)");
  // The SQL substr is 1-based: with start 1 + i % 7 and length i % 61 it matches the C++ substr(i
  // % 7, i % 61) below. For i = 8 both take 8 characters from the second one; at i = 61 the length
  // is 0, giving an empty text.
  conn->Execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
      "INSERT INTO big SELECT i, substr('abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz', "
      "1 + i % 7, i % 61), i * 0.5 FROM n");
  // Row 20001 is all NULL; row 20002 holds a five-million-character label on either backend.
  conn->Execute("INSERT INTO big VALUES (20001, NULL, NULL), (20002, " +
                std::string(onPostgreSQL() ? "repeat('x', 5000000)" : "zeroblob(5000000)") + ", 1)");
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz";
  // A read-only lock is enough, since nothing is written.
  auto rs = open("SELECT id, label, amount FROM big ORDER BY id", adLockReadOnly);
  ASSERT_EQ(rs->RecordCount(), 20002);
  int32_t expected = 1;
  // The loop leaves the cursor on row 20001, which the checks after it rely on.
  for (; expected <= 20000; ++expected, rs->MoveNext()) {
    const tw::Variant& label = rs->Fields(1).Value();
    ASSERT_EQ(rs->Fields(0).Value().toLong(), expected);
    // An empty label must equal an empty text Variant, not Null.
    ASSERT_EQ(label, tw::Variant(alphabet.substr(expected % 7, expected % 61))) << expected;
    // i * 0.5 is exact in a double, so the comparison can be exact.
    ASSERT_EQ(rs->Fields(2).Value().toDouble(), expected * 0.5);
  }
  EXPECT_TRUE(rs->Fields("label").Value().isNull());
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("label").Value().str().size(), 5000000u);
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());
}

TEST_P(RecordsetReadTest, BigResultsSideBySideAndOneAfterAnotherKeepTheirOwnRows) {
  // The memory a big result leaves is taken by the next one: results open at once, and
  // one opened after another was closed, each read their own rows.
  conn->Execute("CREATE TABLE seq (n INT, label " + ctx.longText() + ")");
  conn->Execute(
      "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 30000) "
      "INSERT INTO seq SELECT i, 'row ' || i FROM c");
  // The factor makes each result's first column differ, so rows read from the wrong result show up
  // in the check.
  auto read = [&](int32_t factor) {
    return open("SELECT n * " + std::to_string(factor) + ", label FROM seq ORDER BY n");
  };
  auto check = [](const std::shared_ptr<Recordset>& rs, int32_t factor) {
    int32_t n = 1;
    // MoveFirst rewinds, so the same recordset can be checked more than once.
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext(), ++n) {
      ASSERT_EQ(rs->Fields(0).Value().toLong(), n * factor);
      ASSERT_EQ(rs->Fields(1).Value().str(), "row " + std::to_string(n));
    }
    // One past 30000 means every row was seen.
    EXPECT_EQ(n, 30001);
  };
  for (int32_t round = 0; round < 3; ++round) {
    auto first = read(1);
    auto second = read(2);
    check(first, 1);
    check(second, 2);
    // Closing the first result before opening the third lets the third take what the first gave
    // up, while the second stays open throughout.
    first->Close();
    auto third = read(3);
    check(second, 2);
    check(third, 3);
  }
}

TEST_P(RecordsetReadTest, FieldsByNameIgnoreCaseAndTheFirstColumnWins) {
  // Two names differ only in case; the quoted "X" keeps its case on PostgreSQL too.
  auto rs = open("SELECT 1 AS x, 2 AS \"X\", 3 AS \"Long Name\"");
  EXPECT_EQ(rs->Fields().Count(), 3);
  EXPECT_EQ(rs->Fields("x").Value().toLong(), 1);
  // A lookup by name ignores case, and when two fields share a name the first one wins, so "X"
  // still yields 1.
  EXPECT_EQ(rs->Fields("X").Value().toLong(), 1);
  EXPECT_EQ(rs->Fields(1).Value().toLong(), 2);
  // Only an index reaches the second field, whose name keeps its own spelling.
  EXPECT_EQ(rs->Fields(1).Name(), "X");
  EXPECT_EQ(rs->Fields("LONG name").Value().toLong(), 3);
  EXPECT_TRUE(rs->Fields().Exists("long NAME"));
  // A name must match whole, so "long" finds nothing.
  EXPECT_FALSE(rs->Fields().Exists("long"));
  EXPECT_EQ(ErrorOf([&] { rs->Fields("nope"); }), errors::ItemNotFound);
  EXPECT_EQ(ErrorOf([&] { rs->Fields(3); }), errors::ItemNotFound);
  // Indexes are 0-based, so 3 is one past the end with three fields, and a negative index is
  // refused the same way.
  EXPECT_EQ(ErrorOf([&] { rs->Fields(-1); }), errors::ItemNotFound);
}

TEST_P(RecordsetReadTest, MovingThroughTheRows) {
  conn->Execute("CREATE TABLE t (n INT); INSERT INTO t VALUES (1), (2), (3)");
  auto rs = open("SELECT n FROM t ORDER BY n");
  auto n = [&] { return rs->Fields("n").Value().toLong(); };
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->Bof());
  EXPECT_EQ(n(), 1);
  // AbsolutePosition is 1-based on a row and -1 past the end.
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
  // Moving back past the first row stops at Bof, one place before the first row.
  rs->Move(-5);
  EXPECT_TRUE(rs->Bof());
  EXPECT_EQ(ErrorOf([&] { rs->MovePrevious(); }), errors::NoCurrentRecord);
  // Counting from Bof, two steps forward lands on the second row.
  rs->Move(2);
  EXPECT_EQ(n(), 2);
  rs->MoveLast();
  EXPECT_EQ(n(), 3);
  rs->setBookmark(second);
  EXPECT_EQ(n(), 2);
  rs->setAbsolutePosition(1);
  EXPECT_EQ(n(), 1);
  // Only 1 to 3 are valid positions with three rows.
  EXPECT_EQ(ErrorOf([&] { rs->setAbsolutePosition(4); }), errors::InvalidArgument);

  auto empty = open("SELECT n FROM t WHERE n > 10");
  EXPECT_TRUE(empty->Eof());
  // An empty result is at Eof and Bof at once, and MoveFirst on it raises no error.
  EXPECT_TRUE(empty->Bof());
  EXPECT_EQ(empty->RecordCount(), 0);
  empty->MoveFirst();
  EXPECT_TRUE(empty->Eof());
}

TEST_P(RecordsetReadTest, AStatementWithoutColumnsRunsAndLeavesTheRecordsetClosed) {
  conn->Execute("CREATE TABLE t (n INT)");
  // The insert runs, but with no columns the recordset stays closed, and every method after that
  // raises ObjectClosed.
  auto rs = open("INSERT INTO t VALUES (42)");
  EXPECT_EQ(rs->State(), adStateClosed);
  EXPECT_EQ(stored("SELECT n FROM t"), std::vector<std::string>{"42"});
  EXPECT_EQ(ErrorOf([&] { rs->Fields(); }), errors::ObjectClosed);
  EXPECT_EQ(ErrorOf([&] { rs->Eof(); }), errors::ObjectClosed);
  EXPECT_EQ(ErrorOf([&] { rs->MoveNext(); }), errors::ObjectClosed);

  // The local name hides the fixture's open, hence the this-> call.
  auto open = this->open("SELECT n FROM t");
  EXPECT_EQ(ErrorOf([&] { open->Open("SELECT n FROM t", conn); }), errors::ObjectOpen);
  conn->Execute("INSERT INTO t VALUES (43)");
  // The rows are read once, when the recordset opens; Requery is what picks up the row added
  // since.
  EXPECT_EQ(open->RecordCount(), 1);  // the rows were read when it opened
  open->Requery();
  EXPECT_EQ(open->RecordCount(), 2);
  open->Close();
  EXPECT_EQ(open->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { open->Fields("n"); }), errors::ObjectClosed);
}

TEST_P(RecordsetReadTest, OpenFailuresAreListedOnTheConnection) {
  auto rs = Recordset::Create();
  // The provider's message is recorded on the connection, and its text differs by backend, hence
  // ctx.noSuchTable.
  EXPECT_EQ(ErrorOf([&] { rs->Open("SELECT * FROM nowhere", conn); }), errors::ProviderError);
  ASSERT_EQ(conn->Errors().size(), 1u);
  EXPECT_EQ(conn->Errors()[0].Description, ctx.noSuchTable("nowhere"));
  EXPECT_EQ(rs->State(), adStateClosed);
  // A null connection is refused as a closed one.
  EXPECT_EQ(ErrorOf([&] { rs->Open("SELECT 1", nullptr); }), errors::ConnectionClosed);
}

TEST_P(RecordsetReadTest, TextComparesWithoutRegardToCase) {
  // The key is the case-insensitive name, and note is a long text, so both short and long texts
  // get case checks.
  conn->Execute("CREATE TABLE fruit (name " + ctx.text(20) + " PRIMARY KEY, note " + ctx.longText() + ")");
  conn->Execute("INSERT INTO fruit VALUES ('Banana', 'Yellow'), ('apple', 'Red'), ('Cherry', 'dark RED')");
  struct Case {
    const char* where;
    std::vector<std::string> names;
  } cases[] = {
      {"name = 'BANANA'", {"Banana"}},
      {"name <> 'APPLE'", {"Banana", "Cherry"}},
      {"name IN ('CHERRY', 'Apple')", {"apple", "Cherry"}},
      {"name LIKE 'b%'", {"Banana"}},
      {"name > 'BANANA'", {"Cherry"}},
      {"note = 'red'", {"apple"}},
      {"note LIKE '%red'", {"apple", "Cherry"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    // Each WHERE form (=, <>, IN, LIKE, >) must ignore case on both kinds of column; ORDER BY name
    // gives a fixed order.
    EXPECT_EQ(stored(std::string("SELECT name FROM fruit WHERE ") + c.where + " ORDER BY name"), c.names);
  }
  // Order ignores case too, and so does the key.
  EXPECT_EQ(stored("SELECT name FROM fruit ORDER BY name"), (std::vector<std::string>{"apple", "Banana", "Cherry"}));
  // 'APPLE' counts as a duplicate of 'apple' under the key.
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO fruit VALUES ('APPLE', NULL)"); }), errors::ProviderError);
  EXPECT_NE(conn->Errors().at(0).Description.find(ctx.duplicateKeyWords()), std::string::npos)
      << conn->Errors().at(0).Description;
  // A row found by a key written in another case is updated.
  auto rs = open("SELECT name, note FROM fruit WHERE name = 'CHERRY'");
  ASSERT_EQ(rs->RecordCount(), 1);
  rs->Fields("note").setValue("black");
  rs->Update();
  // The row opened by 'CHERRY' is written back to the stored 'Cherry' and can then be found by
  // 'cherry'.
  EXPECT_EQ(stored("SELECT note FROM fruit WHERE name = 'cherry'"), std::vector<std::string>{"black"});
}

TEST_P(RecordsetReadTest, RegisteredNamesGiveColumnsTheirSpelling) {
  conn->Execute("CREATE TABLE citation (uniqueid " + identityKey() + ", platenum " + ctx.text(10) + ")");
  conn->Execute("INSERT INTO citation (platenum) VALUES ('ABC123')");
  // These spellings replace the database's own wherever a name matches without regard to case.
  conn->SetCanonicalNames({"Citation", "UniqueID", "PlateNum", "Total"});
  auto rs = open("SELECT uniqueid, platenum, 1 AS total, 2 AS other FROM citation");
  const char* names[] = {"UniqueID", "PlateNum", "Total", "other"};
  // "other" is not in the list and keeps its own name; "total" becomes "Total".
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(rs->Fields(i).Name(), names[i]);
  EXPECT_EQ(rs->Fields("PLATENUM").BaseTableName(), "Citation");
  EXPECT_EQ(rs->Fields("PLATENUM").BaseColumnName(), "PlateNum");
  // Total is an expression, so it takes the spelling but has no base column.
  EXPECT_EQ(rs->Fields("Total").BaseColumnName(), "");

  // Rows are still written under the names the database has.
  rs->Fields("PlateNum").setValue("XYZ789");
  rs->Update();
  rs->AddNew();
  rs->Fields("PlateNum").setValue("NEW1");
  rs->Update();
  // The new row reads back identity 2, the table's second row.
  EXPECT_EQ(rs->Fields("UniqueID").Value().toLong(), 2);
  EXPECT_EQ(stored("SELECT platenum FROM citation ORDER BY uniqueid"), (std::vector<std::string>{"XYZ789", "NEW1"}));
  rs->Requery();
  // Requery reads the fields again, and the registered spelling still applies.
  EXPECT_EQ(rs->Fields(0).Name(), "UniqueID");

  conn->SetCanonicalNames({});
  // An empty list brings back the spelling the database reports.
  EXPECT_EQ(open("SELECT uniqueid FROM citation")->Fields(0).Name(), "uniqueid");
}

}  // namespace
}  // namespace ado::test
