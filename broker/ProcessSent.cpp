#include "broker/ProcessSent.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/SqlLiterals.h"
#include "common/Error.h"
#include "common/Variant.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// Citations per statement: a file or a letter run records tens of thousands of them, and one
// statement a citation spends its time parsing; this many keeps each text a few kilobytes.
constexpr size_t kPerStatement = 500;

std::string Number(int32_t value) { return SqlLong(Variant(value)); }

// Each citation once, in ascending order.
std::vector<int32_t> Distinct(std::vector<int32_t> citations) {
  std::sort(citations.begin(), citations.end());
  citations.erase(std::unique(citations.begin(), citations.end()), citations.end());
  return citations;
}

// Calls `each` with the citations of every group of at most kPerStatement, in order.
template <typename Each>
void InGroups(const std::vector<int32_t>& citations, Each each) {
  for (size_t first = 0; first < citations.size(); first += kPerStatement) {
    const size_t last = std::min(citations.size(), first + kPerStatement);
    each(citations.begin() + static_cast<std::ptrdiff_t>(first), citations.begin() + static_cast<std::ptrdiff_t>(last));
  }
}

// Runs `head` + a row source of the citations + `tail` once for all of them: the values
// first, then the list (the row source's parameter comes after the select list's).
void WriteForEach(ado::Connection& connection, const std::vector<int32_t>& citations, const std::string& head,
                  const std::string& tail, std::vector<Variant> values) {
  if (citations.empty()) return;
  const Dialect& dialect = Dialect::For(connection);
  values.emplace_back(dialect.NumberList(citations));
  connection.provider().executePrepared(head + dialect.NumbersFromParameter("ids") + tail, values);
}

// " where Major = m and CitationUnique in (a, b, ...)"
template <typename It>
std::string Among(int32_t major, It first, It last) {
  std::string where = " where Major = " + Number(major) + " and CitationUnique in (";
  for (It it = first; it != last; ++it) {
    if (it != first) where += ", ";
    where += Number(*it);
  }
  return where + ")";
}

// The first column of every row of a query, as whole numbers.
std::vector<int32_t> Citations(const std::string& query) {
  auto rows = ado::Recordset::Create();
  rows->Open(query, LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::vector<int32_t> citations;
  for (; !rows->Eof(); rows->MoveNext()) citations.push_back(rows->Fields(0).Value().toLong());
  rows->Close();
  return citations;
}

// Rows of one page of a long read of the record: each page one statement that seeks to
// where the last ended, so that the program repaints between them and tells how far it is.
constexpr size_t kPerPage = 5000;

// The citations of the record `from` (" from <table> where ..." with `values` for its
// parameters) in ascending order, read a page at a time by their key; `done` (if any) told
// after each page how many were read of how many the record holds.
std::vector<int32_t> CitationsInPages(const std::string& from, const std::vector<Variant>& values,
                                      const CitationsDone& done) {
  auto connection = LibraryState::Current().RequireConnection();
  ado::Provider& provider = connection->provider();
  size_t total = 0;
  if (done) {
    ado::QueryResult counted;
    provider.query("select count(*)" + from, values, true, counted);
    if (counted.rows.rows() > 0) total = static_cast<size_t>(counted.rows.get(0, 0).toDouble());
    if (total == 0) return {};  // nothing to read, and nothing to tell
    done(0, total);
  }
  const std::string limit = " order by CitationUnique limit " + std::to_string(kPerPage);
  const std::string first = "select CitationUnique" + from + limit;
  const std::string next = "select CitationUnique" + from + " and CitationUnique > ?" + limit;
  std::vector<int32_t> citations;
  for (;;) {
    std::vector<Variant> parameters = values;
    if (!citations.empty()) parameters.emplace_back(citations.back());
    ado::QueryResult page;
    provider.query(citations.empty() ? first : next, parameters, true, page);
    const size_t rows = page.rows.rows();
    for (size_t row = 0; row < rows; ++row) citations.push_back(page.rows.get(row, 0).toLong());
    if (done) done(citations.size(), std::max(total, citations.size()));
    if (rows < kPerPage) break;
  }
  return citations;
}

}  // namespace

void AddProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations, double sentOn) {
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  // A citation recorded already keeps its row and takes the new time.
  WriteForEach(*connection, Distinct(citations),
               "insert into processsent (Major, CitationUnique, SentOn) select ?, ids.value, ? from ",
               " where true on conflict (Major, CitationUnique) do update set SentOn = excluded.SentOn",
               {Variant(major), Variant::Date(sentOn)});
  transaction.Commit();
}

std::vector<int32_t> ProcessSentCitations(int32_t major, const CitationsDone& done) {
  return CitationsInPages(" from processsent where Major = ?", {Variant(major)}, done);
}

namespace {

// Citations a statement of a long step removes: a few thousand keys take each statement some
// tens of milliseconds, so that the program repaints between them and shows how far it is.
constexpr size_t kPerStep = 2000;

// The names under which files of `major` carry citations, each found by a seek in the key's
// order (a handful of names over a million rows), in ascending order.
std::vector<std::string> NamesCarrying(ado::Connection& connection, int32_t major) {
  std::vector<std::string> names;
  for (;;) {
    std::vector<Variant> values{Variant(major)};
    if (!names.empty()) values.emplace_back(names.back());
    ado::QueryResult out;
    connection.provider().query(
        std::string("select min(FileName) from processfile where Major = ?") + (names.empty() ? "" : " and FileName > ?"),
        values, true, out);
    if (out.rows.rows() == 0) break;
    const Variant name = out.rows.get(0, 0);
    if (name.isNull() || name.isEmpty()) break;
    names.push_back(name.toText());
  }
  return names;
}

}  // namespace

void RemoveProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations,
                       const CitationsDone& done) {
  auto connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  BrokerTransaction transaction(broker);
  const std::vector<int32_t> gone = Distinct(citations);
  // Each file's rows by their whole key: the process's rows are read once for the names,
  // not once for every group of citations.
  const std::vector<std::string> names = gone.empty() ? std::vector<std::string>() : NamesCarrying(*connection, major);
  const std::string among = " and " + dialect.AmongNumbersParameter("CitationUnique");
  const std::string sent = "delete from processsent where Major = ?" + among;
  const std::string carried = "delete from processfile where Major = ? and FileName = ?" + among;
  for (size_t first = 0; first < gone.size(); first += kPerStep) {
    const size_t last = std::min(gone.size(), first + kPerStep);
    const Variant list(dialect.NumberList(std::vector<int32_t>(gone.begin() + static_cast<std::ptrdiff_t>(first),
                                                               gone.begin() + static_cast<std::ptrdiff_t>(last))));
    connection->provider().executePrepared(sent, std::vector<Variant>{Variant(major), list});
    for (const std::string& name : names)
      connection->provider().executePrepared(carried, std::vector<Variant>{Variant(major), Variant(name), list});
    if (done) done(last, gone.size());
  }
  transaction.Commit();
}

void ClearProcessSent(int32_t major) {
  auto connection = LibraryState::Current().RequireConnection();
  connection->Execute("delete from processsent where Major = " + Number(major));
  connection->Execute("delete from processfile where Major = " + Number(major));
  connection->Execute("delete from processfilesum where Major = " + Number(major));
  connection->Execute("delete from processfilewriter where Major = " + Number(major));
  connection->Execute("delete from processfiletoken where Major = " + Number(major));
  connection->Execute("delete from processfilenote where Major = " + Number(major));
  connection->Execute("delete from processfilenotetoken where Major = " + Number(major));
}

void ForgetSettledSent(Broker& broker, int32_t major, const std::string& stillToSend, const CitationsDone& done) {
  auto connection = LibraryState::Current().RequireConnection();
  ado::Provider& provider = connection->provider();
  BrokerTransaction transaction(broker);
  ado::QueryResult counted;
  provider.query("select count(*) from processsent where Major = ?", std::vector<Variant>{Variant(major)}, true,
                 counted);
  const size_t total = counted.rows.rows() > 0 ? static_cast<size_t>(counted.rows.get(0, 0).toDouble()) : 0;
  if (done) done(0, total);
  // A range of keys at a time, each range ending at the kPerStep-th recorded citation after
  // the last (the last range open above): both tables are cut by the same ranges through
  // their indexes on the citation, so that a file's citation that the process's record
  // lacks is judged all the same, and each statement reads only its range.
  const auto deleteIn = [&](const std::string& range, const std::vector<Variant>& bounds) {
    for (const char* table : {"processfile", "processsent"}) {
      const std::string in = table;
      std::vector<Variant> values{Variant(major)};
      values.insert(values.end(), bounds.begin(), bounds.end());
      provider.executePrepared("delete from " + in + " where Major = ?" + range +
                                   " and not exists (select 1 from citation where citation.UniqueID = " + in +
                                   ".CitationUnique and (" + stillToSend + "))",
                               values);
    }
  };
  const std::string step = " order by CitationUnique limit 1 offset " + std::to_string(kPerStep - 1);
  std::optional<int32_t> after;
  for (size_t passed = 0;;) {
    std::vector<Variant> from{Variant(major)};
    if (after) from.emplace_back(*after);
    ado::QueryResult end;
    provider.query(std::string("select CitationUnique from processsent where Major = ?") +
                       (after ? " and CitationUnique > ?" : "") + step,
                   from, true, end);
    const std::string lower = after ? " and CitationUnique > ?" : "";
    std::vector<Variant> bounds;
    if (after) bounds.emplace_back(*after);
    if (end.rows.rows() == 0) {
      deleteIn(lower, bounds);
      if (done) done(total, total);
      break;
    }
    const int32_t upper = end.rows.get(0, 0).toLong();
    bounds.emplace_back(upper);
    deleteIn(lower + " and CitationUnique <= ?", bounds);
    passed += kPerStep;
    if (done) done(std::min(passed, total), std::max(passed, total));
    after = upper;
  }
  transaction.Commit();
}

std::vector<int32_t> FileCitationsToSend(int32_t major, const std::string& file, const std::string& stillToSend) {
  return Citations("select f.CitationUnique from processfile f join citation on citation.UniqueID = f.CitationUnique"
                   " where f.Major = " + Number(major) + " and f.FileName = " + SqlText(Variant(file)) + " and (" +
                   stillToSend + ") order by f.CitationUnique");
}

std::vector<int32_t> FileSentCitations(int32_t major, const std::string& file, const CitationsDone& done) {
  return CitationsInPages(" from processfile where Major = ? and FileName = ?", {Variant(major), Variant(file)},
                          done);
}

void ForgetFileSent(Broker& broker, int32_t major, const std::string& file, const std::vector<int32_t>& carried,
                    const CitationsDone& done) {
  const std::vector<int32_t> kept = Distinct(carried);
  // The read tells the first half of the bar: what it drops is known once it is read.
  size_t recorded = 0;
  const std::vector<int32_t> citations = FileSentCitations(major, file, [&](size_t read, size_t total) {
    recorded = total;
    if (done) done(read, 2 * total);
  });
  std::vector<int32_t> dropped;
  for (int32_t citation : citations)
    if (!std::binary_search(kept.begin(), kept.end(), citation)) dropped.push_back(citation);
  const size_t total = recorded + dropped.size();
  if (dropped.empty()) {
    if (done && total > 0) done(total, total);
    return;
  }
  auto connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  BrokerTransaction transaction(broker);
  const std::string among = " and " + dialect.AmongNumbersParameter("CitationUnique");
  const std::string carriedHere = "delete from processfile where Major = ? and FileName = ?" + among;
  // A citation another file of the process still carries stays recorded; each is looked up
  // by the file record's index on the citation, never by a read of the whole record.
  const std::string sent = "delete from processsent where Major = ?" + among +
                           " and not exists (select 1 from processfile f where f.Major = processsent.Major"
                           " and f.CitationUnique = processsent.CitationUnique)";
  for (size_t first = 0; first < dropped.size(); first += kPerStep) {
    const size_t last = std::min(dropped.size(), first + kPerStep);
    const Variant list(dialect.NumberList(std::vector<int32_t>(dropped.begin() + static_cast<std::ptrdiff_t>(first),
                                                               dropped.begin() + static_cast<std::ptrdiff_t>(last))));
    connection->provider().executePrepared(carriedHere, std::vector<Variant>{Variant(major), Variant(file), list});
    connection->provider().executePrepared(sent, std::vector<Variant>{Variant(major), list});
    if (done) done(recorded + last, total);
  }
  transaction.Commit();
}

void SetAsideFileSent(Broker& broker, int32_t major, const std::string& file) {
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  const std::string name = SqlText(Variant(file));
  const std::string of = " where Major = " + Number(major) + " and FileName = " + name;
  // Files taken away from one name all go under one other name: a citation two of them
  // carried needs to stay recorded only once.
  connection->Execute("insert into processfile (Major, FileName, CitationUnique) select Major, " +
                      SqlText(Variant(TakenAwayName(file))) + ", CitationUnique from processfile" + of +
                      " on conflict (Major, FileName, CitationUnique) do nothing");
  connection->Execute("delete from processfile" + of);
  connection->Execute("delete from processfilesum" + of);
  connection->Execute("delete from processfilewriter" + of);
  connection->Execute("delete from processfiletoken" + of);
  transaction.Commit();
}

void ForgetFileRecord(Broker& broker, int32_t major, const std::string& file) {
  BrokerTransaction transaction(broker);
  ForgetFileSent(broker, major, file, {});
  const std::string of = " where Major = " + Number(major) + " and FileName = " + SqlText(Variant(file));
  auto connection = LibraryState::Current().RequireConnection();
  connection->Execute("delete from processfilesum" + of);
  connection->Execute("delete from processfilewriter" + of);
  connection->Execute("delete from processfiletoken" + of);
  transaction.Commit();
}

std::string TakenAwayName(const std::string& file) { return "taken away: " + file; }

std::vector<std::string> NamesRecorded(int32_t major) {
  auto connection = LibraryState::Current().RequireConnection();
  // The file record's names by seeks in its key's order; the digests and notes are a row a name.
  std::vector<std::string> recorded = NamesCarrying(*connection, major);
  const std::string of = " where Major = " + Number(major);
  auto rows = ado::Recordset::Create();
  rows->Open("select FileName from processfilesum" + of + " union select FileName from processfilenote" + of,
             connection, ado::adOpenForwardOnly, ado::adLockReadOnly);
  for (; !rows->Eof(); rows->MoveNext()) recorded.push_back(rows->Fields(0).Value().toText());
  rows->Close();
  const std::string takenAway = TakenAwayName("");
  std::vector<std::string> names;
  for (std::string& name : recorded) {
    if (name.rfind(takenAway, 0) == 0) name.erase(0, takenAway.size());
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

namespace {

// Whether the query answers a row.
bool AnyRow(const std::string& query) {
  auto rows = ado::Recordset::Create();
  rows->Open(query, LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  const bool any = !rows->Eof();
  rows->Close();
  return any;
}

// Whether a file is recorded under the name: citations it carries, or its digest (a file
// whose citations were all marked still has one).
bool RecordsAFile(int32_t major, const std::string& file) {
  const std::string of = " where Major = " + Number(major) + " and FileName = " + SqlText(Variant(file));
  return AnyRow("select 1 from processfile" + of) || AnyRow("select 1 from processfilesum" + of);
}

}  // namespace

void MoveFileRecord(Broker& broker, int32_t major, const std::string& from, const std::string& to) {
  if (from == to) return;
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  const auto of = [&](const std::string& name) {
    return " where Major = " + Number(major) + " and FileName = " + SqlText(Variant(name));
  };
  const bool fromFile = RecordsAFile(major, from);
  const bool toFile = RecordsAFile(major, to);
  for (const auto& [source, target] : {std::pair{from, to}, std::pair{TakenAwayName(from), TakenAwayName(to)}}) {
    connection->Execute("insert into processfile (Major, FileName, CitationUnique) select Major, " +
                        SqlText(Variant(target)) + ", CitationUnique from processfile" + of(source) +
                        " on conflict (Major, FileName, CitationUnique) do nothing");
    connection->Execute("delete from processfile" + of(source));
  }
  for (const char* table : {"processfilesum", "processfilewriter", "processfiletoken"}) {
    const std::string in = table;
    if (fromFile && !toFile) {
      connection->Execute("update " + in + " set FileName = " + SqlText(Variant(to)) + of(from));
      continue;
    }
    connection->Execute("delete from " + in + of(from));
    // Two records of one file: which of them describes the file under the name cannot be told.
    if (fromFile) connection->Execute("delete from " + in + of(to));
  }
  if (!AnyRow("select 1 from processfilenote" + of(to))) {
    for (const char* table : {"processfilenote", "processfilenotetoken"})
      connection->Execute(std::string("update ") + table + " set FileName = " + SqlText(Variant(to)) + of(from));
  }
  transaction.Commit();
}

std::vector<std::string> FilesSent(int32_t major) {
  const std::string takenAway = TakenAwayName("");
  std::vector<std::string> files;
  for (std::string& file : NamesCarrying(*LibraryState::Current().RequireConnection(), major))
    if (file.rfind(takenAway, 0) != 0) files.push_back(std::move(file));
  return files;
}

void RecordFileSentDigest(Broker& broker, int32_t major, const std::string& file, const std::string& digest,
                          const std::string& workstation, const std::string& token) {
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  const std::vector<Variant> values{Variant(major), Variant(file), Variant(digest)};
  connection->provider().executePrepared(
      "insert into processfilesum (Major, FileName, Digest) values (?, ?, ?)"
      " on conflict (Major, FileName) do update set Digest = excluded.Digest",
      values);
  // A writer that cannot be told is no writer: its file counts as another workstation's.
  if (workstation.empty()) {
    connection->Execute("delete from processfilewriter where Major = " + Number(major) +
                        " and FileName = " + SqlText(Variant(file)));
  } else {
    const std::vector<Variant> writer{Variant(major), Variant(file), Variant(workstation)};
    connection->provider().executePrepared(
        "insert into processfilewriter (Major, FileName, Workstation) values (?, ?, ?)"
        " on conflict (Major, FileName) do update set Workstation = excluded.Workstation",
        writer);
  }
  // No token: nothing in any folder speaks for the file.
  if (token.empty()) {
    connection->Execute("delete from processfiletoken where Major = " + Number(major) +
                        " and FileName = " + SqlText(Variant(file)));
  } else {
    const std::vector<Variant> told{Variant(major), Variant(file), Variant(token), Variant(digest)};
    connection->provider().executePrepared(
        "insert into processfiletoken (Major, FileName, Token, Digest) values (?, ?, ?, ?)"
        " on conflict (Major, FileName) do update set Token = excluded.Token, Digest = excluded.Digest",
        told);
  }
  transaction.Commit();
}

std::optional<std::string> FileSentToken(int32_t major, const std::string& file) {
  auto rows = ado::Recordset::Create();
  // A record written without a token (by an earlier version) has a digest of its own.
  rows->Open("select t.Token from processfiletoken t join processfilesum s on s.Major = t.Major and "
             "s.FileName = t.FileName and s.Digest = t.Digest where t.Major = " + Number(major) +
                 " and t.FileName = " + SqlText(Variant(file)),
             LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::optional<std::string> token;
  if (!rows->Eof()) token = rows->Fields(0).Value().toText();
  rows->Close();
  if (token && token->empty()) token.reset();
  return token;
}

std::optional<std::string> FileSentWriter(int32_t major, const std::string& file) {
  auto rows = ado::Recordset::Create();
  rows->Open("select Workstation from processfilewriter where Major = " + Number(major) +
                 " and FileName = " + SqlText(Variant(file)),
             LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::optional<std::string> writer;
  if (!rows->Eof()) writer = rows->Fields(0).Value().toText();
  rows->Close();
  return writer;
}

std::optional<std::string> FileSentDigest(int32_t major, const std::string& file) {
  auto rows = ado::Recordset::Create();
  rows->Open("select Digest from processfilesum where Major = " + Number(major) +
                 " and FileName = " + SqlText(Variant(file)),
             LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::optional<std::string> digest;
  if (!rows->Eof()) digest = rows->Fields(0).Value().toText();
  rows->Close();
  return digest;
}

std::optional<double> FileSentOn(int32_t major, const std::string& file) {
  auto rows = ado::Recordset::Create();
  rows->Open("select s.SentOn from processsent s join processfile f on f.Major = s.Major and "
             "f.CitationUnique = s.CitationUnique where f.Major = " + Number(major) +
                 " and f.FileName = " + SqlText(Variant(file)) + " order by s.SentOn desc limit 1",
             LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::optional<double> on;
  if (!rows->Eof()) {
    const Variant& value = rows->Fields(0).Value();
    if (!value.isNull() && !value.isEmpty()) on = value.toDate();
  }
  rows->Close();
  return on;
}

namespace {

// The records a query of (Major, FileName, Workstation) answers.
std::vector<FileRecord> FileRecords(const std::string& query) {
  auto rows = ado::Recordset::Create();
  rows->Open(query, LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::vector<FileRecord> records;
  for (; !rows->Eof(); rows->MoveNext()) {
    FileRecord record;
    record.major = rows->Fields(0).Value().toLong();
    record.file = rows->Fields(1).Value().toText();
    const Variant& writer = rows->Fields(2).Value();
    if (!writer.isNull() && !writer.isEmpty() && !writer.toText().empty()) record.writer = writer.toText();
    records.push_back(std::move(record));
  }
  rows->Close();
  return records;
}

}  // namespace

std::vector<FileRecord> FileRecordsOfDigest(const std::string& digest) {
  return FileRecords("select s.Major, s.FileName, w.Workstation from processfilesum s left join processfilewriter w"
                     " on w.Major = s.Major and w.FileName = s.FileName where s.Digest = " +
                     SqlText(Variant(digest)) + " order by s.Major, s.FileName");
}

std::vector<FileRecord> FileRecordsOfToken(const std::string& token) {
  // A token holds only while its digest is the one recorded for the name.
  return FileRecords("select t.Major, t.FileName, w.Workstation from processfiletoken t join processfilesum s"
                     " on s.Major = t.Major and s.FileName = t.FileName and s.Digest = t.Digest"
                     " left join processfilewriter w on w.Major = t.Major and w.FileName = t.FileName"
                     " where t.Token = " +
                     SqlText(Variant(token)) + " order by t.Major, t.FileName");
}

void AddFileSent(Broker& broker, int32_t major, const std::string& file, const std::vector<int32_t>& citations,
                 double sentOn, const CitationsDone& done) {
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  const std::vector<int32_t> added = Distinct(citations);
  // A few thousand citations a statement pair, with `done` told after each: a city's file
  // of a million is recorded with the window drawn between them.
  if (done && !added.empty()) done(0, added.size());
  for (size_t first = 0; first < added.size(); first += kPerStep) {
    const size_t last = std::min(added.size(), first + kPerStep);
    const std::vector<int32_t> group(added.begin() + static_cast<std::ptrdiff_t>(first),
                                     added.begin() + static_cast<std::ptrdiff_t>(last));
    // A citation recorded already keeps its row and takes the new time.
    WriteForEach(*connection, group, "insert into processsent (Major, CitationUnique, SentOn) select ?, ids.value, ? from ",
                 " where true on conflict (Major, CitationUnique) do update set SentOn = excluded.SentOn",
                 {Variant(major), Variant::Date(sentOn)});
    WriteForEach(*connection, group,
                 "insert into processfile (Major, FileName, CitationUnique) select ?, ?, ids.value from ",
                 " where true on conflict (Major, FileName, CitationUnique) do nothing",
                 {Variant(major), Variant(file)});
    if (done) done(last, added.size());
  }
  transaction.Commit();
}

}  // namespace tw

namespace tw {

void ReplaceFileSent(Broker& broker, int32_t major, const std::string& file, const std::vector<int32_t>& citations,
                     double sentOn, const CitationsDone& done) {
  BrokerTransaction transaction(broker);
  // One bar for both: the forgetting's share first, then the new file's.
  const size_t adding = Distinct(citations).size();
  size_t forgotten = 0;
  ForgetFileSent(broker, major, file, citations, [&](size_t did, size_t total) {
    forgotten = total;
    if (done) done(did, total + adding);
  });
  AddFileSent(broker, major, file, citations, sentOn, [&](size_t did, size_t total) {
    if (done) done(forgotten + did, forgotten + total);
  });
  transaction.Commit();
}

namespace {

// The lock key of an export file name: the same on every workstation and every build
// (FNV-1a over the name with its ASCII letters folded), in a range of keys of its own.
int64_t FileLockKey(const std::string& file) {
  uint64_t hash = 14695981039346656037ull;
  for (char c : file) {
    hash ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)));
    hash *= 1099511628211ull;
  }
  constexpr uint64_t kExportFileLocks = 0x5458ull << 48;
  return static_cast<int64_t>(kExportFileLocks | (hash & 0xFFFFFFFFFFFFull));
}

// How long one try for a lock waits: the waiting side is told between tries, so that the
// program repaints and says what it waits for.
constexpr std::chrono::milliseconds kLockTry{100};

// Begins the transaction. Where its beginning takes the database's write lock (SQLite), that
// lock is another writer's, not a run's of the name: it is waited for as any write waits, up
// to the connection's wait for another program's lock, in short tries with `waiting` told
// between them.
std::unique_ptr<BrokerTransaction> BeginWaitingForWriters(Broker& broker, ado::Connection& connection,
                                                          const Dialect& dialect, const FileLockWaiting& waiting) {
  const auto start = std::chrono::steady_clock::now();
  ado::Provider& provider = connection.provider();
  const std::chrono::milliseconds bound(provider.lockWaitMilliseconds());
  provider.setLockWait(static_cast<int32_t>(kLockTry.count()));
  const std::unique_ptr<ado::Provider, void (*)(ado::Provider*)> shortTries(&provider,
                                                                            [](ado::Provider* p) { p->setLockWait(0); });
  for (;;) {
    try {
      return std::make_unique<BrokerTransaction>(broker);
    } catch (const Error& e) {
      if (!dialect.IsLockTimeout(e)) throw;
      if (bound.count() > 0 && std::chrono::steady_clock::now() - start >= bound)
        throw DatabaseBusy(e.number(), "The database is busy with another change; try again when it has finished.",
                           "TarnwickDB");
    }
    if (waiting) waiting(FileLockWait::Database);
  }
}

}  // namespace

std::unique_ptr<SessionLock> HoldFileName(const std::string& file, int32_t waitSeconds,
                                          const FileLockWaiting& waiting) {
  auto connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(waitSeconds, 1));
  const int64_t key = FileLockKey(file);
  for (;;) {
    if (std::unique_ptr<SessionLock> held = dialect.TrySessionLock(*connection, key)) return held;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    if (waiting) waiting(FileLockWait::AnotherRun);
    std::this_thread::sleep_for(kLockTry);
  }
}

bool FileNameHeldElsewhere(const std::string& file) {
  auto connection = LibraryState::Current().RequireConnection();
  return Dialect::For(*connection).TrySessionLock(*connection, FileLockKey(file)) == nullptr;
}

namespace {

// The citations of a note as the text its column holds: "12,15,40".
std::string CitationText(const std::vector<int32_t>& citations) {
  std::string text;
  for (int32_t citation : citations) text += (text.empty() ? "" : ",") + std::to_string(citation);
  return text;
}

std::vector<int32_t> CitationsOf(const std::string& text) {
  std::vector<int32_t> citations;
  size_t start = 0;
  while (start < text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    citations.push_back(static_cast<int32_t>(std::stol(text.substr(start, comma - start))));
    start = comma + 1;
  }
  return citations;
}

constexpr const char* kNoteColumns =
    "FileName, Digest, Earlier, Part, Replacing, Citations, Workstation, Account, StartedOn, Placed";

// What the note's run noted of its folder; nothing where the row is not the note's own (one
// an earlier version wrote has no row, or a row left by another note of the name).
void ReadNoteToken(int32_t major, ExportNote& note) {
  auto rows = ado::Recordset::Create();
  rows->Open("select Token, EarlierHere from processfilenotetoken where Major = " + Number(major) +
                 " and FileName = " + SqlText(Variant(note.file)) + " and Digest = " + SqlText(Variant(note.digest)),
             LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  if (!rows->Eof()) {
    note.token = rows->Fields(0).Value().toText();
    note.earlierHere = !note.token.empty() && rows->Fields(1).Value().toLong() != 0;
  }
  rows->Close();
}

std::vector<ExportNote> NotesWhere(const std::string& where) {
  auto rows = ado::Recordset::Create();
  rows->Open(std::string("select Major, ") + kNoteColumns + " from processfilenote where " + where +
                 " order by FileName",
             LibraryState::Current().RequireConnection(), ado::adOpenForwardOnly, ado::adLockReadOnly);
  std::vector<ExportNote> notes;
  std::vector<int32_t> majors;
  for (; !rows->Eof(); rows->MoveNext()) {
    majors.push_back(rows->Fields("Major").Value().toLong());
    ExportNote note;
    const auto text = [&](const char* column) {
      const Variant& value = rows->Fields(column).Value();
      return value.isNull() ? std::string() : value.toText();
    };
    note.file = text("FileName");
    note.digest = text("Digest");
    if (!rows->Fields("Earlier").Value().isNull()) note.earlier = text("Earlier");
    note.part = text("Part");
    note.replacing = rows->Fields("Replacing").Value().toLong() != 0;
    note.citations = CitationsOf(text("Citations"));
    note.workstation = text("Workstation");
    note.account = text("Account");
    note.startedOn = rows->Fields("StartedOn").Value().toDate();
    note.placed = rows->Fields("Placed").Value().toLong() != 0;
    notes.push_back(std::move(note));
  }
  rows->Close();
  for (size_t i = 0; i < notes.size(); ++i) ReadNoteToken(majors[i], notes[i]);
  return notes;
}

}  // namespace

void NoteExportUnderWay(Broker& broker, int32_t major, const ExportNote& note) {
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  ClearExportNote(broker, major, note.file);
  const std::vector<Variant> values{Variant(major),
                                    Variant(note.file),
                                    Variant(note.digest),
                                    note.earlier ? Variant(*note.earlier) : Variant::Null(),
                                    Variant(note.part),
                                    Variant(int32_t{note.replacing ? 1 : 0}),
                                    Variant(CitationText(note.citations)),
                                    Variant(note.workstation),
                                    Variant(note.account),
                                    Variant::Date(note.startedOn),
                                    Variant(int32_t{note.placed ? 1 : 0})};
  connection->provider().executePrepared(
      std::string("insert into processfilenote (Major, ") + kNoteColumns + ") values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      values);
  if (!note.token.empty()) {
    const std::vector<Variant> disk{Variant(major), Variant(note.file), Variant(note.digest), Variant(note.token),
                                    Variant(int32_t{note.earlierHere ? 1 : 0})};
    connection->provider().executePrepared(
        "insert into processfilenotetoken (Major, FileName, Digest, Token, EarlierHere) values (?, ?, ?, ?, ?)", disk);
  }
  transaction.Commit();
}

std::optional<ExportNote> ExportNoteOf(int32_t major, const std::string& file) {
  std::vector<ExportNote> notes = NotesWhere("Major = " + Number(major) + " and FileName = " + SqlText(Variant(file)));
  if (notes.empty()) return std::nullopt;
  return std::move(notes.front());
}

std::vector<ExportNote> ExportNotes(int32_t major) { return NotesWhere("Major = " + Number(major)); }

std::vector<ExportNote> ExportNotesOfFile(const std::string& file) {
  return NotesWhere("FileName = " + SqlText(Variant(file)));
}

std::vector<ExportNote> AllExportNotes() { return NotesWhere("true"); }

void SetExportNotePlaced(Broker&, int32_t major, const std::string& file, bool placed) {
  LibraryState::Current().RequireConnection()->Execute(
      std::string("update processfilenote set Placed = ") + (placed ? "1" : "0") + " where Major = " + Number(major) +
      " and FileName = " + SqlText(Variant(file)));
}

void ClearExportNote(Broker&, int32_t major, const std::string& file) {
  const std::string of = " where Major = " + Number(major) + " and FileName = " + SqlText(Variant(file));
  auto connection = LibraryState::Current().RequireConnection();
  connection->Execute("delete from processfilenote" + of);
  connection->Execute("delete from processfilenotetoken" + of);
}

bool WaitForFileLock(const std::string& file, int32_t waitSeconds, const FileLockWaiting& waiting) {
  auto connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  // Tried, never waited for inside a statement: the program repaints and says why it waits,
  // and the clerk can stop it, where a statement's wait would hold it until the time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(waitSeconds, 1));
  const int64_t key = FileLockKey(file);
  while (!dialect.TryTransactionLock(*connection, key)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (waiting) waiting(FileLockWait::AnotherRun);
    std::this_thread::sleep_for(kLockTry);
  }
  return true;
}

std::unique_ptr<BrokerTransaction> BeginWaitingForWriters(Broker& broker, const FileLockWaiting& waiting) {
  auto connection = LibraryState::Current().RequireConnection();
  return BeginWaitingForWriters(broker, *connection, Dialect::For(*connection), waiting);
}

std::unique_ptr<BrokerTransaction> BeginWithFileLock(Broker& broker, const std::string& file, int32_t waitSeconds,
                                                     const FileLockWaiting& waiting) {
  auto connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  std::unique_ptr<BrokerTransaction> transaction = BeginWaitingForWriters(broker, *connection, dialect, waiting);
  // Only another run of the name is waited for the short while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(waitSeconds, 1));
  const int64_t key = FileLockKey(file);
  while (!dialect.TryTransactionLock(*connection, key)) {
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    if (waiting) waiting(FileLockWait::AnotherRun);
    std::this_thread::sleep_for(kLockTry);
  }
  return transaction;
}

}  // namespace tw
