// Connection strings: keys, blanks, quoting, and values that try to add an option.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/tests/AdoTestSupport.h"

namespace ado::test {
namespace {

// One text to parse, the key asked for in it, and the value expected; nullopt means the key must
// be missing.
struct ParseCase {
  const char* text;
  const char* key;
  std::optional<std::string> value;
};

TEST(ConnectionStringTest, ParsesKeysBlanksAndQuotes) {
  // Keys match whatever their case, and blanks around keys and unquoted values drop. Quotes keep
  // ';' inside a value, a doubled quote stands for one, and a quoted ";Provider=..." adds no key.
  // A repeated key keeps its last value ("A=1;a=2" gives "2"), an empty value is present but
  // empty, and empty pairs are skipped.
  const ParseCase cases[] = {
      {"Provider=SQLite;Data Source=/tmp/a.db", "Data Source", "/tmp/a.db"},
      {"  data SOURCE  =  /tmp/a b.db  ;", "Data Source", "/tmp/a b.db"},
      {"Data Source=\"a;b.db\"", "data source", "a;b.db"},
      {"Data Source='a;b.db'", "Data Source", "a;b.db"},
      {"Data Source=\"say \"\"hi\"\"\"", "Data Source", "say \"hi\""},
      {"Data Source='it''s'", "Data Source", "it's"},
      {"Data Source=' padded '", "Data Source", " padded "},
      {"Data Source=\"x.db;Provider=Microsoft.Jet.OLEDB.4.0\"", "Provider", std::nullopt},
      {"Data Source=\"x.db;Provider=Jet\";Mode=1", "Mode", "1"},
      {"A=1;a=2", "A", "2"},
      {"Password=;User ID=sa", "Password", ""},
      {";;Provider=SQLite;;", "Provider", "SQLite"},
      {"", "Provider", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ConnectionString::Parse(c.text).Get(c.key), c.value);
  }
}

TEST(ConnectionStringTest, UnterminatedQuoteIsRefused) {
  // In "A=\"x\"\"" the doubled quote is an escaped one, so the quote never closes; in the last
  // case, text after a closing quote is refused.
  for (const char* text : {"Data Source=\"abc", "Data Source='abc", "A=\"x\"\"", "A=\"x\" y;B=1"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ErrorOf([&] { ConnectionString::Parse(text); }), errors::InvalidArgument);
  }
}

TEST(ConnectionStringTest, ToStringQuotesWhatWouldChangeTheMeaning) {
  ConnectionString cs;
  cs.Set("Provider", "SQLite");
  cs.Set("Data Source", "/tmp/x;Provider=Jet");
  cs.Set("Password", "a\"b='c'");
  cs.Set("Note", " blank ");
  cs.Set("provider", "PostgreSQL");  // replaces, keeping its place
  ConnectionString back = ConnectionString::Parse(cs.ToString());
  // "provider" replaced "Provider" whatever its case, so four pairs remain, the first holding the
  // new value.
  ASSERT_EQ(back.pairs().size(), 4u) << cs.ToString();
  EXPECT_EQ(back.pairs()[0].second, "PostgreSQL");
  EXPECT_EQ(back.Get("Data Source"), "/tmp/x;Provider=Jet");
  EXPECT_EQ(back.Get("Password"), "a\"b='c'");
  EXPECT_EQ(back.Get("Note"), " blank ");
  // A string that needs no quoting comes back unchanged.
  EXPECT_EQ(ConnectionString::Parse("Provider=SQLite;Data Source=a.db").ToString(),
            "Provider=SQLite;Data Source=a.db");

  // Remove matches the key whatever its case; Get with a default returns that default once the key
  // is gone.
  back.Remove("DATA SOURCE");
  EXPECT_FALSE(back.Get("Data Source"));
  EXPECT_EQ(back.Get("Data Source", "none"), "none");
}

}  // namespace
}  // namespace ado::test
