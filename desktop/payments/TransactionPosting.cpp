// The posting of one transaction on one citation.
#include "desktop/payments/TransactionPosting.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/CitationLocks.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

namespace tw::payments {

namespace {

// The failure of a posting whose citation row is gone from the database.
constexpr const char* kCitationGone = "The citation this transaction is for is no longer in the database.";

Variant TextValue(const std::string& text) { return Variant(text); }

class Writer {
 public:
  Writer(ado::Recordset& detail, const TransactionEntry& entry) : detail_(detail), entry_(entry) {}

  // Adds a row with the columns every row of the citation carries.
  void Begin(int32_t transType, int32_t amount, double date) {
    detail_.AddNew();
    Set("CitationUnique", Variant(entry_.citationUnique));
    Set("TransDate", Variant::Date(date));
    Set("TransType", Variant(static_cast<int16_t>(transType)));
    Set("TransAmt", Variant(amount));
    Set("DeletedRecord", Variant(int16_t{0}));
  }
  void Set(const char* column, const Variant& value) { detail_.Fields(column).setValue(value); }
  void Phase() { Set("PaymentPhase", Variant(static_cast<int16_t>(entry_.phase))); }
  void Uncleared() { Set("ClearedFlag", Variant(int16_t{0})); }
  void Finish() { detail_.Update(); }

 private:
  ado::Recordset& detail_;
  const TransactionEntry& entry_;
};

int32_t Long(ado::Recordset& rs, const char* column) { return num::Long(Val(rs.Fields(column).Value())); }

Variant Kept(ado::Recordset& rs, const char* column) {
  const Variant& value = rs.Fields(column).Value();
  return value.isNull() || value.isEmpty() ? Variant(std::string()) : value;
}

// Runs `write` in one broker transaction and commits. Answers the failure's description when
// anything failed: the row pending in the recordset `pending` answers is then cancelled and
// everything rolled back.
std::optional<std::string> RunWrites(Broker& broker, const std::function<ado::Recordset*()>& pending,
                                     const std::function<void()>& write) {
  // A transaction refused at its begin (the database replaced under the program, a lock never
  // freed) is a failure of the posting like any other, told in the screen's own box.
  std::optional<BrokerTransaction> transaction;
  std::optional<std::string> failure;
  try {
    transaction.emplace(broker);
    write();
    if (!transaction->RequestFailed()) {
      transaction->Commit();
      return std::nullopt;
    }
  } catch (const Error& error) {
    failure = error.description();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  // A request that failed stopped the posting: its words are the posting's failure, told in the
  // posting's box alone (its own box is taken back).
  if (transaction && transaction->RequestFailed()) failure = transaction->TakeRequestFailure();
  // The refused row must not stay pending in the recordset.
  if (ado::Recordset* rows = pending();
      rows && (rows->EditMode() == ado::adEditAdd || rows->EditMode() == ado::adEditInProgress)) {
    try {
      rows->CancelUpdate();
    } catch (const std::exception&) {
    }
  }
  if (transaction) transaction->Rollback();
  return failure;
}

void WriteCharges(Writer& row, const TransactionEntry& entry) {
  struct Charge {
    int32_t type;
    int32_t amount;
    std::string word;
  };
  const Charge charges[] = {{eTransCourt, entry.due.court, entry.charges.courtAllocGroup},
                            {eTransFine, entry.due.fine, entry.charges.fineAllocGroup},
                            {eTransAdminFee, entry.due.admin, "ADMINFEE"}};
  for (const Charge& charge : charges) {
    if (charge.amount == 0) continue;
    row.Begin(charge.type, charge.amount, entry.receiptDate);
    row.Phase();
    row.Set("AllocGroup", TextValue(charge.word));
    row.Finish();
  }
}

void WriteVoids(ado::Recordset& detail, Writer& row, const TransactionEntry& entry) {
  // The rows read when the wizard opened; the reversals are added after them.
  std::vector<int64_t> marked;
  for (detail.MoveFirst(); !detail.Eof(); detail.MoveNext()) {
    const int32_t id = Long(detail, "UniqueID");
    for (int32_t voided : entry.voided) {
      if (voided != id) continue;
      detail.Fields("NSF").setValue(Variant(int16_t{1}));
      detail.Fields("NSFDate").setValue(Variant::Date(entry.paymentDate));
      detail.Fields("NSFFee").setValue(Variant(entry.nsfFee));
      detail.Update();
      marked.push_back(detail.Bookmark());
      break;
    }
  }
  struct Reversal {
    int32_t amount, tender;
    Variant word, checkNum, card;
  };
  std::vector<Reversal> reversals;
  for (int32_t voided : entry.voided) {
    for (int64_t bookmark : marked) {
      detail.setBookmark(bookmark);
      if (Long(detail, "UniqueID") != voided) continue;
      reversals.push_back({-Long(detail, "TransAmt"), Long(detail, "TenderType"), Kept(detail, "AllocGroup"),
                           Kept(detail, "CheckNum"), Kept(detail, "CCard")});
      break;
    }
  }
  for (const Reversal& reversal : reversals) {
    row.Begin(eTransVoidedPayment, reversal.amount, entry.paymentDate);
    row.Set("AllocGroup", reversal.word);
    row.Set("CheckNum", reversal.checkNum);
    row.Set("CCard", reversal.card);
    row.Set("TenderType", Variant(static_cast<int16_t>(reversal.tender)));
    row.Uncleared();
    row.Set("Remarks", TextValue(entry.remarks));
    row.Finish();
  }
}

}  // namespace

void SetPayerColumns(ado::Recordset& row, const Payer& payer) {
  const std::pair<const char*, const std::string*> columns[] = {
      {"FName", &payer.fName}, {"MName", &payer.mName}, {"LName", &payer.lName}, {"Addr1", &payer.addr1},
      {"Addr2", &payer.addr2}, {"City", &payer.city},   {"State", &payer.state}, {"Postal", &payer.postal},
      {"Phone", &payer.phone}, {"Fax", &payer.fax},     {"EMail", &payer.email}};
  for (const auto& [column, text] : columns) row.Fields(column).setValue(TextValue(*text));
}

void AddPaymentRow(ado::Recordset& detail, const TransactionEntry& entry) {
  Writer row(detail, entry);
  row.Begin(eTransPayment, -entry.entryAmount, entry.receiptDate);
  row.Phase();
  const std::string word = AllocationWord(entry.tender);
  if (!word.empty()) row.Set("AllocGroup", TextValue(word));
  row.Uncleared();
  row.Set("TenderType", Variant(static_cast<int16_t>(entry.tender)));
  row.Set("CheckNum", TextValue(entry.checkNo));
  if (entry.checkDate) row.Set("CheckDate", Variant::Date(*entry.checkDate));
  row.Set("CCard", TextValue(MaskedCard(entry.card)));
  row.Set("CCExpire", Variant(num::Integer(entry.cardExpiry)));
  // A card's security code is never kept.
  row.Set("CCCode", Variant(int16_t{0}));
  SetPayerColumns(detail, entry.payer);
  row.Set("Remarks", TextValue(entry.remarks));
  row.Finish();
}

void AddChargeRow(ado::Recordset& detail, int32_t citationUnique, int32_t type, int32_t amount, double date,
                  int32_t phase, const std::string& word) {
  TransactionEntry entry;
  entry.citationUnique = citationUnique;
  entry.phase = phase;
  Writer row(detail, entry);
  row.Begin(type, amount, date);
  row.Phase();
  row.Set("AllocGroup", TextValue(word));
  row.Finish();
}

std::optional<std::string> RunInTransaction(Broker& broker, ado::Recordset& pending,
                                            const std::function<void()>& write) {
  return RunWrites(broker, [&] { return &pending; }, write);
}

bool CitationAsShown::operator==(const CitationAsShown& other) const {
  const CitationCharges& a = charges;
  const CitationCharges& b = other.charges;
  return status == other.status && archived == other.archived && a.setFine == b.setFine &&
         a.earlyFine == b.earlyFine && a.court == b.court && a.admin == b.admin &&
         a.fineAllocGroup == b.fineAllocGroup && a.courtAllocGroup == b.courtAllocGroup && rows == other.rows;
}

CitationAsShown ReadAsShown(ado::Recordset& citation, ado::Recordset& detail) {
  CitationAsShown shown;
  shown.status = Long(citation, "Status");
  shown.archived = Long(citation, "archived") != 0;
  shown.charges = ReadCharges(citation);
  if (detail.RecordCount() != 0) {
    for (detail.MoveFirst(); !detail.Eof(); detail.MoveNext()) {
      shown.rows.push_back({Long(detail, "UniqueID"), Long(detail, "TransType"), Long(detail, "TransAmt"),
                            Long(detail, "NSF")});
    }
    detail.MoveFirst();
  }
  // The rows come by date; two rows of one date may come in either order.
  std::sort(shown.rows.begin(), shown.rows.end());
  return shown;
}

std::string CitationChangedText(Broker& broker) {
  return "This " + broker.Vernacular(eVenCitation) +
         " was changed by another user after it was opened here. Nothing was posted: look at it again.";
}

std::optional<PostingFailure> RunPosting(Broker& broker, std::shared_ptr<ado::Recordset>& detail,
                                         int32_t citationUnique, const CitationAsShown& shown,
                                         const std::function<bool(const CitationAsShown&)>& refused,
                                         const std::function<void(ado::Recordset& citation)>& write) {
  bool changed = false;
  std::optional<std::string> failure = RunWrites(broker, [&] { return detail.get(); }, [&] {
    // The lock comes first: a posting of another workstation on this citation has either
    // committed before it (and its rows are read below) or waits until this one has ended.
    auto citation = LockCitation(citationUnique);
    if (!citation) throw Error(0, kCitationGone);
    auto now = broker.Request(bkrDetail_CitationUnique, {Variant(citationUnique)}).as<ado::Recordset>();
    if (!now) throw Error(0, kRequestAnsweredNothing);
    const CitationAsShown found = ReadAsShown(*citation, *now);
    if (!(found == shown) || (refused && refused(found))) {
      // Told in the agency's words once the database is free again.
      changed = true;
      throw Error(0, "The citation was changed by another user.");
    }
    detail = now;
    write(*citation);
    citation->Close();
  });
  if (!failure) return std::nullopt;
  // The rolled-back rows must not stay in the recordset: read the citation's rows again, so
  // the next attempt posts the whole transaction, its charges included.
  if (auto again = broker.Request(bkrDetail_CitationUnique, {Variant(citationUnique)}).as<ado::Recordset>())
    detail = again;
  if (changed) return PostingFailure{CitationChangedText(broker), true};
  return PostingFailure{*failure, false};
}

namespace {

void WriteStatus(ado::Recordset& citation, const TransactionEntry& entry) {
  if (entry.transType == eTransNSF) {
    citation.Fields("Status").setValue(Variant(static_cast<int16_t>(eTicketPartiallyPaid)));
  } else if (SettledAsShown(entry.balance)) {
    const int32_t status = entry.tender == eTenderPACheck ? eTicketFullyPaidCRC : eTicketFullyPaid;
    citation.Fields("Status").setValue(Variant(static_cast<int16_t>(status)));
    citation.Fields("PaidDate").setValue(Variant::Date(entry.paymentDate));
  }
  citation.Update();
}

}  // namespace

std::string AllocationWord(int32_t tender) {
  if (tender >= eTenderCash_Begin && tender <= eTenderCash_End) return "PAYCASH";
  if (tender == eTenderTravelersCheck) return "PAYTC";
  if (tender == eTenderMoneyOrder) return "PAYMO";
  if (tender >= eTenderCheck_Begin && tender <= eTenderCheck_End) return "PAYCHECK";
  if (tender >= eTenderCC_Begin && tender <= eTenderCC_End) return "PAYCC";
  if (tender >= eTenderDebit_Begin && tender <= eTenderDebit_End) return "PAYDEBIT";
  return {};
}

std::string MaskedCard(const std::string& card) {
  if (card.size() <= 4) return card;
  return std::string(card.size() - 4, 'X') + card.substr(card.size() - 4);
}

std::optional<PostingFailure> PostTransaction(Broker& broker, std::shared_ptr<ado::Recordset>& detail,
                                              const TransactionEntry& entry) {
  return RunPosting(broker, detail, entry.citationUnique, entry.shown, {}, [&](ado::Recordset& citation) {
    // The rows as they are now, under the citation's lock.
    const bool hadRows = detail->RecordCount() != 0;
    Writer row(*detail, entry);
    // The charges are fixed by the phase of the citation's first transaction.
    if (!hadRows) WriteCharges(row, entry);
    if (entry.transType == eTransNSF) {
      WriteVoids(*detail, row, entry);
    } else if (entry.transType == eTransAdjust) {
      if (entry.adjustAmount != 0) {
        row.Begin(eTransAdjust, -entry.adjustAmount, entry.receiptDate);
        row.Phase();
        row.Set("AllocGroup", TextValue("ADJUST"));
        row.Uncleared();
        row.Set("Remarks", TextValue(entry.remarks));
        row.Finish();
      }
    } else if (entry.transType == eTransPayment && entry.entryAmount != 0) {
      AddPaymentRow(*detail, entry);
    }
    if (entry.nsfFee != 0) {
      row.Begin(eTransNSF, entry.nsfFee, entry.paymentDate);
      row.Set("AllocGroup", TextValue("NSF"));
      row.Uncleared();
      row.Set("Remarks", TextValue(entry.remarks));
      row.Finish();
    }
    WriteStatus(citation, entry);
  });
}

}  // namespace tw::payments
