// What the benchmarks of the DMV query export share: the bare export the program's is set
// against. It reads the program's own selection text (every column of every row into typed
// locals), writes the same records in layout 2 with buffered stdio to a temporary file,
// flushed and renamed onto the target, and records the same rows: the citations sent and
// the file that carries them, in one transaction, one statement per table over a list of
// the ids (a JSON list on SQLite, an array on PostgreSQL). A file that replaces one
// recorded under its name first forgets, by key, what the earlier file carried and the new
// one does not.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "common/Clock.h"
#include "common/DateTime.h"

namespace bench::dmv {

/// One detail record of layout 2 from the selection's values.
inline std::string Detail(const char* tag, const char* date, int book, int citation) {
  std::string detail = "PKTD" + std::string(tag) + std::string(10 - std::min<size_t>(10, strlen(tag)), ' ') +
                       std::string(date + 2, 2) + std::string(date + 5, 2) + std::string(date + 8, 2) +
                       std::to_string(book) + "/" + std::to_string(citation);
  detail.resize(43, ' ');
  return detail + "\r\n";
}

/// The run's date in the header's form: the century (1 for 2000 on) and yymmdd, from the
/// clock both sides read.
inline std::string HeaderDate() {
  const tw::DateParts today = tw::SplitDate(tw::Clock::Today());
  char text[32];
  std::snprintf(text, sizeof text, "%d%02d%02d%02d", today.year / 100 - 19, today.year % 100, today.month, today.day);
  return text;
}

/// When the sent rows were sent: the clock's time, as the program records it.
inline std::string SentOn() { return tw::IsoDateTime(tw::Clock::Now()); }

/// The name a file is recorded under: its absolute path.
inline std::string Recorded(const std::string& target) {
  return std::filesystem::absolute(target).lexically_normal().string();
}

/// The records between header and trailer written with stdio to a temporary file, flushed
/// and renamed onto the target.
inline void WriteFile(const std::string& records, size_t count, const std::string& target) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06zu", count);
  const std::string temporary = target + ".tmp";
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) throw std::runtime_error("cannot write " + temporary);
  const std::string header = "PKTA    " + HeaderDate() + digits + "YN\r\n";
  std::fwrite(header.data(), 1, header.size(), out);
  std::fwrite(records.data(), 1, records.size(), out);
  const std::string trailer = std::string("PKTZ") + digits + "\r\n";
  std::fwrite(trailer.data(), 1, trailer.size(), out);
  std::fflush(out);
  ::fsync(fileno(out));
  std::fclose(out);
  std::filesystem::rename(temporary, target);
}

/// What the bare side read from the selection: the file's records and the citations they
/// carry, in the selection's order.
struct Selected {
  std::string records;
  std::vector<int> ids;
  int64_t sink = 0;
};

/// The selection read through sqlite3.
inline Selected Select(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, sql.c_str());
  const int columns = sqlite3_column_count(select);
  int tagColumn = -1, idColumn = -1, bookColumn = -1, citationColumn = -1, dateColumn = -1;
  for (int c = 0; c < columns; ++c) {
    const std::string name = sqlite3_column_name(select, c);
    if (name == "Tag") tagColumn = c;
    if (name == "UniqueID") idColumn = c;
    if (name == "Book") bookColumn = c;
    if (name == "Citation") citationColumn = c;
    if (name == "CitDate") dateColumn = c;
  }
  Selected out;
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(select, c) == SQLITE_TEXT) {
        const std::string text(reinterpret_cast<const char*>(sqlite3_column_text(select, c)),
                               sqlite3_column_bytes(select, c));
        out.sink += static_cast<int64_t>(text.size());
      } else {
        out.sink += sqlite3_column_int64(select, c);
      }
    }
    const char* tag = reinterpret_cast<const char*>(sqlite3_column_text(select, tagColumn));
    if (!tag || std::string(tag) == "NONE") continue;
    out.records += Detail(tag, reinterpret_cast<const char*>(sqlite3_column_text(select, dateColumn)),
                          sqlite3_column_int(select, bookColumn), sqlite3_column_int(select, citationColumn));
    out.ids.push_back(sqlite3_column_int(select, idColumn));
  }
  sqlite3_finalize(select);
  return out;
}

/// The selection's statement prepared and run once through libpq, every value of every row
/// read into a typed local by its column's type.
inline Selected SelectPg(PGconn* db, const std::string& sql) {
  Result select(PQprepare(db, "selection", sql.c_str(), 0, nullptr));
  if (PQresultStatus(select.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
  const Result selection(PQexecPrepared(db, "selection", 0, nullptr, nullptr, nullptr, 0));
  if (PQresultStatus(selection.get()) != PGRES_TUPLES_OK) throw std::runtime_error(PQerrorMessage(db));
  Run(db, "deallocate selection", "deallocate");
  PGresult* r = selection.get();
  const int columns = PQnfields(r);
  int tagColumn = -1, idColumn = -1, bookColumn = -1, citationColumn = -1, dateColumn = -1;
  std::vector<bool> numeric(columns);
  for (int c = 0; c < columns; ++c) {
    const char* name = PQfname(r, c);
    if (strcasecmp(name, "Tag") == 0) tagColumn = c;
    if (strcasecmp(name, "UniqueID") == 0) idColumn = c;
    if (strcasecmp(name, "Book") == 0) bookColumn = c;
    if (strcasecmp(name, "Citation") == 0) citationColumn = c;
    if (strcasecmp(name, "CitDate") == 0) dateColumn = c;
    const Oid type = PQftype(r, c);
    numeric[c] = type == 20 || type == 21 || type == 23 || type == 700 || type == 701 || type == 1700;
  }
  Selected out;
  for (int row = 0; row < PQntuples(r); ++row) {
    for (int c = 0; c < columns; ++c) {
      if (PQgetisnull(r, row, c)) continue;
      if (numeric[c]) {
        out.sink += static_cast<int64_t>(std::strtod(PQgetvalue(r, row, c), nullptr));
      } else {
        const std::string text(PQgetvalue(r, row, c), PQgetlength(r, row, c));
        out.sink += static_cast<int64_t>(text.size());
      }
    }
    if (PQgetisnull(r, row, tagColumn)) continue;
    const char* tag = PQgetvalue(r, row, tagColumn);
    if (std::string(tag) == "NONE") continue;
    out.records += Detail(tag, PQgetvalue(r, row, dateColumn), std::atoi(PQgetvalue(r, row, bookColumn)),
                          std::atoi(PQgetvalue(r, row, citationColumn)));
    out.ids.push_back(std::atoi(PQgetvalue(r, row, idColumn)));
  }
  return out;
}

/// The ids as a list between `open` and `close`, comma-separated ("[..]" for json_each,
/// "{..}" for a PostgreSQL array).
inline std::string List(const std::vector<int>& ids, char open, char close) {
  std::string list(1, open);
  for (int id : ids) {
    if (list.size() > 1) list += ',';
    list += std::to_string(id);
  }
  return list + close;
}

/// What the file recorded under `file` carried and `carried` does not (both in ascending
/// order; `carried` sorted here).
inline std::vector<int> Dropped(const std::vector<int>& recorded, std::vector<int> carried) {
  std::sort(carried.begin(), carried.end());
  std::vector<int> dropped;
  std::set_difference(recorded.begin(), recorded.end(), carried.begin(), carried.end(), std::back_inserter(dropped));
  return dropped;
}

/// The names other than `file` under which files of the DMV query carry citations, each
/// found by a seek in the key's order.
constexpr const char* kOtherNamesSql =
    "with recursive n(name) as (select min(FileName) from processfile where Major = 1 union all "
    "select (select min(FileName) from processfile where Major = 1 and FileName > n.name) from n "
    "where n.name is not null) select name from n where name is not null";

/// A condition on processsent that no file of `names` carries its citation.
inline std::string NoOtherFile(const std::vector<std::string>& names, const std::string& file,
                               const std::function<std::string(const std::string&)>& literal) {
  std::string condition;
  for (const std::string& name : names)
    if (name != file)
      condition += " and not exists (select 1 from processfile f where f.Major = 1 and f.FileName = " + literal(name) +
                   " and f.CitationUnique = processsent.CitationUnique)";
  return condition;
}

inline std::string SqliteText(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

/// The bare record through sqlite3 of `ids` sent in the file `target`, in one transaction;
/// with `replacing`, what the file recorded under the name carried and this one does not is
/// forgotten first: its ids read by the name's key, the difference taken, and the rows
/// deleted by key (from processsent only where no other file carries them).
inline void RecordSent(sqlite3* db, const std::vector<int>& ids, const std::string& target, bool replacing) {
  const std::string list = List(ids, '[', ']');
  const std::string sentOn = SentOn(), file = Recorded(target);
  auto exec = [&](const std::string& sql, const std::vector<const std::string*>& texts) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
    for (size_t i = 0; i < texts.size(); ++i)
      sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i]->data(), static_cast<int>(texts[i]->size()),
                        SQLITE_STATIC);
    int rc;
    std::vector<std::string> rows;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
      rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)),
                        sqlite3_column_bytes(statement, 0));
    Check(rc, db, sql.c_str());
    sqlite3_finalize(statement);
    return rows;
  };
  Check(sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr), db, "begin");
  if (replacing) {
    std::vector<int> recorded;
    sqlite3_stmt* read = nullptr;
    const char* of = "select CitationUnique from processfile where Major = 1 and FileName = ? order by CitationUnique";
    Check(sqlite3_prepare_v2(db, of, -1, &read, nullptr), db, of);
    sqlite3_bind_text(read, 1, file.data(), static_cast<int>(file.size()), SQLITE_STATIC);
    while (sqlite3_step(read) == SQLITE_ROW) recorded.push_back(sqlite3_column_int(read, 0));
    sqlite3_finalize(read);
    const std::string dropped = List(Dropped(recorded, ids), '[', ']');
    const std::vector<std::string> names = exec(kOtherNamesSql, {});
    exec("delete from processfile where Major = 1 and FileName = ? and CitationUnique in (select value from "
         "json_each(?))",
         {&file, &dropped});
    exec("delete from processsent where Major = 1 and CitationUnique in (select value from json_each(?))" +
             NoOtherFile(names, file, SqliteText),
         {&dropped});
  }
  exec("insert into processsent (Major, CitationUnique, SentOn) select 1, value, ? from json_each(?) where true "
       "on conflict (Major, CitationUnique) do update set SentOn = excluded.SentOn",
       {&sentOn, &list});
  exec("insert into processfile (Major, FileName, CitationUnique) select 1, ?, value from json_each(?) where true "
       "on conflict (Major, FileName, CitationUnique) do nothing",
       {&file, &list});
  Check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db, "commit");
}

/// The same record through libpq, each statement prepared over an array of the ids, so that
/// a table's rows take one round trip.
inline void RecordSentPg(PGconn* db, const std::vector<int>& ids, const std::string& target, bool replacing) {
  const std::string array = List(ids, '{', '}');
  const std::string sentOn = SentOn(), file = Recorded(target);
  auto exec = [&](const std::string& sql, const std::vector<const char*>& values) {
    Result done(PQexecParams(db, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                             nullptr, 0));
    const ExecStatusType status = PQresultStatus(done.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw std::runtime_error("record: " + std::string(PQerrorMessage(db)));
    return done;
  };
  Run(db, "begin", "begin");
  if (replacing) {
    const Result read = exec(
        "select CitationUnique from processfile where Major = 1 and FileName = $1 order by CitationUnique",
        {file.c_str()});
    std::vector<int> recorded;
    recorded.reserve(static_cast<size_t>(PQntuples(read.get())));
    for (int row = 0; row < PQntuples(read.get()); ++row) recorded.push_back(std::atoi(PQgetvalue(read.get(), row, 0)));
    const std::string dropped = List(Dropped(recorded, ids), '{', '}');
    const Result named = exec(kOtherNamesSql, {});
    std::vector<std::string> names;
    for (int row = 0; row < PQntuples(named.get()); ++row) names.emplace_back(PQgetvalue(named.get(), row, 0));
    auto literal = [&](const std::string& text) {
      char* escaped = PQescapeLiteral(db, text.data(), text.size());
      const std::string quoted = escaped;
      PQfreemem(escaped);
      return quoted;
    };
    exec("delete from processfile where Major = 1 and FileName = $1 and CitationUnique = any($2::integer[])",
         {file.c_str(), dropped.c_str()});
    exec("delete from processsent where Major = 1 and CitationUnique = any($1::integer[])" +
             NoOtherFile(names, file, literal),
         {dropped.c_str()});
  }
  exec("insert into processsent (Major, CitationUnique, SentOn) select 1, unnest($1::integer[]), $2::timestamp "
       "on conflict (Major, CitationUnique) do update set SentOn = excluded.SentOn",
       {array.c_str(), sentOn.c_str()});
  exec("insert into processfile (Major, FileName, CitationUnique) select 1, $2, unnest($1::integer[]) "
       "on conflict (Major, FileName, CitationUnique) do nothing",
       {array.c_str(), file.c_str()});
  Run(db, "commit", "commit");
}

/// Whether both sides wrote the same file; where they part is printed as a detail (or that
/// they hold the same lines in another order).
inline void CompareFiles(const char* name, const std::string& ours, const std::string& bare) {
  auto bytes = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string a = bytes(ours), b = bytes(bare);
  if (a == b) return;
  auto lines = [](const std::string& text) {
    std::vector<std::string_view> all;
    for (size_t at = 0; at < text.size();) {
      const size_t end = std::min(text.find('\n', at), text.size());
      all.emplace_back(text.data() + at, end - at);
      at = end + 1;
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  if (lines(a) == lines(b)) {
    std::printf("%s: the files hold the same lines, in another order where the selection's order ties\n", name);
    return;
  }
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  std::printf("%s: the files differ (%zu and %zu bytes), from \"%s\" against \"%s\"\n", name, a.size(), b.size(),
              a.substr(line, 60).c_str(), b.substr(line, 60).c_str());
}

}  // namespace bench::dmv
