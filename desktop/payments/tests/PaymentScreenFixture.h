// The payment screens' fixture: the screen fixture with the details entry screen registered,
// the tender, phase and transaction lists an agency keeps, the payment date set, a clerk
// logged in, and short ways to find a citation on the screen and to drive the wizard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <QString>

#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

class QDialog;
class QLineEdit;

namespace tw {
class frmDetail;
class frmOPDetail;
}  // namespace tw

namespace tw::test {

class PaymentScreenFixture : public ScreenTest {
 protected:
  PaymentScreenFixture();
  /// Receipts print to the print capture, in a folder of the fixture's own.
  void SetUp() override;
  void TearDown() override;

  frmOPDetail* Details() const;
  /// How many receipts and reports the print capture holds so far.
  size_t PrintedCount() const;

  void Exec(const std::string& sql);
  /// The first column of the first row ("-" for Null, "<none>" when there is no row).
  std::string One(const std::string& sql);

  /// Stores citation 12/`number` issued on `citDate` (set fine 50, early 30, court 20, admin
  /// 5; late after `latePayDate`, "" for none), owned by Ann B Adams; answers its UniqueID.
  int32_t StoreCitation(int32_t number, const std::string& citDate = "2010-03-01",
                        const std::string& latePayDate = "2010-04-30");
  /// A live Detail row of the citation; answers its UniqueID.
  int32_t StoreDetail(int32_t citation, int32_t type, int32_t amount, int32_t tender = 1,
                      const std::string& checkNum = "");
  /// The citation's rows as "type amount alloc" lines in entry order.
  std::string Rows(int32_t citation);
  std::string Status(int32_t citation);

  /// Another cashier, at a workstation of its own (a broker of its own on a thread of its
  /// own), pays citation 12/`number` `amount` (ten-thousandths) in cash at the rapid desk, its
  /// set fine charged; fails the test when that payment is refused.
  void PayAtAnotherDesk(int32_t number, int32_t amount);
  /// The words a payment screen says when another user changed its citation meanwhile.
  static std::string ChangedWords();

  /// Enters mode 14, finds 12/`number` and shows it.
  void ShowCitation(int32_t number);
  /// Opens the wizard for a new transaction on the shown citation, driven by `drive`; `then`
  /// answers the boxes the wizard shows.
  void NewTransaction(const std::function<void(frmDetail&)>& drive, std::initializer_list<ScriptedUser::Step> then = {});

 public:
  // Reached from the wizard's drivers.
  static void Choose(frmDetail& wizard, const char* list, const QString& text);
  static QLineEdit* Box(frmDetail& wizard, const char* name);
  static void Type(frmDetail& wizard, const char* name, const QString& text);
  static void Continue(frmDetail& wizard);

 private:
  TempDir receipts_;
};

}  // namespace tw::test
