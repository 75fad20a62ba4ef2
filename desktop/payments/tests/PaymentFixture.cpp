// The payments' fixture.
#include "desktop/payments/tests/PaymentFixture.h"

#include <cmath>

#include "common/Requests.h"
#include "desktop/payments/tests/StoredRows.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw::test {

namespace {

// Converts currency units to the stored ten-thousandths. For example, 12.5 gives "125000".
// Rounding rather than truncating keeps a product that lands just below a whole number from losing
// one.
std::string Money(double units) { return std::to_string(std::llround(units * 10000)); }
// Empty text becomes an unquoted SQL NULL, which is how a latePayDate of "" stores none. Any other
// text is placed between single quotes as it stands.
std::string Quoted(const std::string& text) { return text.empty() ? "NULL" : "'" + text + "'"; }

}  // namespace

// If the upgraded database cannot be opened, the fatal failure ends SetUp here, before direct is
// opened. direct is a connection of its own, separate from the broker's.
void PaymentFixture::SetUp() {
  ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
  direct = database.open();
}

void PaymentFixture::Exec(const std::string& sql) { direct->Execute(sql); }

std::string PaymentFixture::One(const std::string& sql) { return FirstValue(direct, sql); }

// Inserts one citation with a fixed book type, tag and allocation groups, and with its charges
// converted through Money.
int32_t PaymentFixture::StoreCitation(const StoredCitation& c) {
  Exec("insert into citation (Book, Citation, BookType, Tag, CitDate, LatePayDate, Status, SetFineAmt, EarlyFineAmt,"
       " CourtAmt, AdminFee, FineAllocGroup, CourtAllocGroup, archived) values (" +
       std::to_string(c.book) + ", " + std::to_string(c.number) + ", 1, 'ABC123', '" + c.citDate + "', " +
       Quoted(c.latePayDate) + ", " + std::to_string(c.status) + ", " + Money(c.setFine) + ", " +
       Money(c.earlyFine) + ", " + Money(c.court) + ", " + Money(c.admin) + ", 'FINEGRP', 'COURTGRP', 0)");
  // Answers the largest UniqueID, taken to be the row just inserted.
  return std::stoi(One("select max(UniqueID) from citation"));
}

// Unlike StoreCitation, the amount is already in ten-thousandths and goes in unchanged. Every row
// gets PAYCASH and DeletedRecord 0.
int32_t PaymentFixture::StoreDetail(int32_t citation, int32_t type, int32_t amount, int32_t tender, int32_t nsf,
                                    const std::string& date, const std::string& checkNum, const std::string& card) {
  Exec("insert into Detail (CitationUnique, TransDate, TransType, TransAmt, TenderType, NSF, CheckNum, CCard,"
       " AllocGroup, DeletedRecord) values (" +
       std::to_string(citation) + ", '" + date + "', " + std::to_string(type) + ", " + std::to_string(amount) + ", " +
       std::to_string(tender) + ", " + std::to_string(nsf) + ", " + Quoted(checkNum) + ", " + Quoted(card) +
       ", 'PAYCASH', 0)");
  return std::stoi(One("select max(UniqueID) from Detail"));
}

std::shared_ptr<ado::Recordset> PaymentFixture::Detail(int32_t citation) {
  return broker->Request(bkrDetail_CitationUnique, {Variant(citation)}).as<ado::Recordset>();
}

// The request by book and number is narrowed by a recordset filter to the one UniqueID asked for.
std::shared_ptr<ado::Recordset> PaymentFixture::Citation(int32_t book, int32_t number, int32_t citation) {
  auto rs = broker->Request(bkrCitation_Book_Seq, {Variant(book), Variant(number)}).as<ado::Recordset>();
  rs->setFilter("UniqueID = " + std::to_string(citation));
  return rs;
}

// Reads the rows over direct rather than through the broker.
std::string PaymentFixture::Rows(int32_t citation) { return DetailRows(direct, citation); }

}  // namespace tw::test
