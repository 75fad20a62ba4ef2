// What the payment tests read back from the database.
#include "desktop/payments/tests/StoredRows.h"

#include "common/Variant.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw::test {

std::string FirstValue(const std::shared_ptr<ado::Connection>& connection, const std::string& sql) {
  auto rs = ado::Recordset::Create();
  rs->Open(sql, connection, ado::adOpenStatic, ado::adLockReadOnly);
  if (rs->Eof()) return "<none>";
  const Variant& value = rs->Fields(0).Value();
  return value.isNull() ? "-" : value.toText();
}

// Rows come in UniqueID order, so the lines follow the order the rows were stored in. A citation
// with no Detail rows gives an empty string.
std::string DetailRows(const std::shared_ptr<ado::Connection>& connection, int32_t citation) {
  auto rs = ado::Recordset::Create();
  rs->Open("select TransType, TransAmt, AllocGroup from Detail where CitationUnique = " + std::to_string(citation) +
               " order by UniqueID",
           connection, ado::adOpenStatic, ado::adLockReadOnly);
  std::string rows;
  for (; !rs->Eof(); rs->MoveNext()) {
    // Only AllocGroup is checked for Null; TransType and TransAmt are turned to text as they are.
    const Variant& word = rs->Fields(2).Value();
    rows += rs->Fields(0).Value().toText() + " " + rs->Fields(1).Value().toText() + " " +
            (word.isNull() ? std::string("-") : word.toText()) + "\n";
  }
  return rows;
}

}  // namespace tw::test
