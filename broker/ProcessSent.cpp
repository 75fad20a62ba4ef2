#include "broker/ProcessSent.h"

#include <memory>
#include <string>

#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "broker/SqlLiterals.h"
#include "common/Variant.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

std::string Key(int32_t major, int32_t citation) {
  return " where Major = " + SqlLong(Variant(major)) + " and CitationUnique = " + SqlLong(Variant(citation));
}

}  // namespace

void AddProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations, double sentOn) {
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  const std::string when = SqlDateTime(sentOn);
  for (int32_t citation : citations) {
    if (connection->Execute("update processsent set SentOn = " + when + Key(major, citation)) > 0) continue;
    connection->Execute("insert into processsent (Major, CitationUnique, SentOn) values (" + SqlLong(Variant(major)) +
                        ", " + SqlLong(Variant(citation)) + ", " + when + ")");
  }
  transaction.Commit();
}

std::vector<int32_t> ProcessSentCitations(int32_t major) {
  auto rows = ado::Recordset::Create();
  rows->Open("select CitationUnique from processsent where Major = " + SqlLong(Variant(major)) +
                 " order by CitationUnique",
             LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::vector<int32_t> citations;
  for (; !rows->Eof(); rows->MoveNext()) citations.push_back(rows->Fields(0).Value().toLong());
  rows->Close();
  return citations;
}

void RemoveProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations) {
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  for (int32_t citation : citations) connection->Execute("delete from processsent" + Key(major, citation));
  transaction.Commit();
}

void ClearProcessSent(int32_t major) {
  LibraryState::Current().RequireConnection()->Execute("delete from processsent where Major = " +
                                                       SqlLong(Variant(major)));
}

}  // namespace tw
