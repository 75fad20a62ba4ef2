// The payments' fixture: an upgraded database of the test's backend, open in a broker, with
// short ways to store citations and transaction rows and to read back what was written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "testsupport/BrokerFixture.h"

namespace ado {
class Connection;
class Recordset;
}  // namespace ado

namespace tw::test {

/// A citation's stored charges and dates (money in currency units, dates as ISO texts).
struct StoredCitation {
  int32_t book = 12;
  int32_t number = 100;
  std::string citDate = "2010-03-01";
  std::string latePayDate = "2010-04-01";  // "" stores none
  int32_t status = 1;
  double setFine = 50, earlyFine = 30, court = 20, admin = 5;
};

class PaymentFixture : public BrokerDatabaseTest {
 protected:
  void SetUp() override;

  void Exec(const std::string& sql);
  /// The first column of the first row ("-" for Null, "<none>" when there is no row).
  std::string One(const std::string& sql);

  /// Stores a citation; answers its UniqueID.
  int32_t StoreCitation(const StoredCitation& citation = {});
  /// Stores a live Detail row of the citation: type, amount in ten-thousandths, tender, NSF
  /// mark, date; answers its UniqueID.
  int32_t StoreDetail(int32_t citation, int32_t type, int32_t amount, int32_t tender = 0, int32_t nsf = 0,
                      const std::string& date = "2010-03-10", const std::string& checkNum = "",
                      const std::string& card = "");

  /// The citation's rows through the broker (request 65) and the citation row (request 38,
  /// filtered to its key).
  std::shared_ptr<ado::Recordset> Detail(int32_t citation);
  std::shared_ptr<ado::Recordset> Citation(int32_t book, int32_t number, int32_t citation);

  /// The citation's rows as "type amount alloc" lines in entry order.
  std::string Rows(int32_t citation);

  std::shared_ptr<ado::Connection> direct;
};

}  // namespace tw::test

namespace tw::payments {
/// One currency unit as amounts are stored (ten-thousandths).
inline constexpr int32_t k = 10000;
}  // namespace tw::payments
