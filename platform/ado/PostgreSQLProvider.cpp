// The PostgreSQL provider: the session, statements and parameters, typed reading of
// text results, the catalogue lookups and transactions.
#include "platform/ado/PostgreSQLProvider.h"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>

#include "common/DateTime.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Names.h"
#include "platform/ado/PgPlaceholders.h"

namespace ado {
namespace {

constexpr const char* kSource = "PostgreSQL";
constexpr size_t kCacheLimit = 256;

using Clock = std::chrono::steady_clock;
// A statement still running after this may be waiting for another session's lock: from then
// on the looking session is asked, every kLookEvery, and while it says so the watcher is told
// every kSlice (the slices a statement's answer is awaited in).
constexpr std::chrono::milliseconds kMoment(100);
constexpr std::chrono::milliseconds kLookEvery(250);
constexpr int kSliceMs = 25;
// A looking session that could not be had is tried again no sooner than this.
constexpr std::chrono::seconds kLookRetry(5);

// Type OIDs fixed in every PostgreSQL installation (pg_type.dat).
namespace oid {
constexpr uint32_t Bool = 16, Bytea = 17, Char = 18, Name = 19, Int8 = 20, Int2 = 21, Int4 = 23,
                   Text = 25, Oid = 26, Float4 = 700, Float8 = 701, Unknown = 705, Money = 790,
                   Bpchar = 1042, Varchar = 1043, Date = 1082, Time = 1083, Timestamp = 1114,
                   TimestampTz = 1184, Numeric = 1700;
}  // namespace oid

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

bool Succeeded(const PGresult* r) {
  if (!r) return false;
  const ExecStatusType status = PQresultStatus(r);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// Removes every occurrence of a secret from a message.
std::string WithoutSecret(std::string message, const std::string& secret) {
  if (secret.empty()) return message;
  for (size_t at = message.find(secret); at != std::string::npos; at = message.find(secret, at))
    message.replace(at, secret.size(), "********");
  return message;
}

// Whether a command tag is that of a statement that changes the schema.
bool ChangesSchema(std::string_view tag) {
  return StartsWith(tag, "CREATE") || StartsWith(tag, "ALTER") || StartsWith(tag, "DROP") || tag == "DO";
}

// The rows a command changed, from its command tag ("UPDATE 3"); 0 for commands that
// change none (a SELECT counts its rows, which are not changes).
int64_t ChangedRows(const PGresult* r) {
  const std::string_view tag = PQcmdStatus(const_cast<PGresult*>(r));
  if (!StartsWith(tag, "INSERT") && !StartsWith(tag, "UPDATE") && !StartsWith(tag, "DELETE") &&
      !StartsWith(tag, "MERGE"))
    return 0;
  const char* count = PQcmdTuples(const_cast<PGresult*>(r));
  int64_t n = 0;
  std::from_chars(count, count + std::char_traits<char>::length(count), n);
  return n;
}

// How the text of a column's values is read; chosen once per column.
enum class Kind : uint8_t { Whole, Small, Bool, Single, Double, Currency, Date, Text };

// "HH:MM:SS" (a time column) as a serial on day 0.
std::optional<double> ParseTimeOfDay(std::string_view s) {
  int h = 0, m = 0, sec = 0;
  if (s.size() < 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
  auto two = [&](size_t at, int& out) {
    if (!std::isdigit(static_cast<unsigned char>(s[at])) || !std::isdigit(static_cast<unsigned char>(s[at + 1])))
      return false;
    out = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
  };
  if (!two(0, h) || !two(3, m) || !two(6, sec) || h > 23 || m > 59 || sec > 59) return std::nullopt;
  return tw::TimeSerial(h, m, sec);
}

// A date, timestamp, timestamp with time zone or time value in the ISO output style.
std::optional<double> ParseDateValue(std::string_view s) {
  if (auto serial = tw::ParseIsoDateTime(s)) return serial;
  if (s.size() > 19) {
    // A time zone after the seconds (or their fraction): the value is the session's
    // local time already.
    size_t zone = 19;
    if (s[19] == '.') {
      zone = 20;
      while (zone < s.size() && std::isdigit(static_cast<unsigned char>(s[zone]))) ++zone;
    }
    if (zone < s.size() && (s[zone] == '+' || s[zone] == '-')) return tw::ParseIsoDateTime(s.substr(0, zone));
  }
  return ParseTimeOfDay(s);
}

// A money value as the server writes it ("$1,234.50", "-$3.00"), in ten-thousandths.
std::optional<int64_t> ParseMoney(std::string_view s) {
  std::string digits;
  for (char c : s)
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-') digits += c;
  double v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return std::llround(v * 10000.0);
}

void ReadCell(std::string_view s, Kind kind, RowStore& store, RowStore::Cells cells, size_t c) {
  const char* first = s.data();
  const char* last = first + s.size();
  switch (kind) {
    case Kind::Text:
      store.setText(cells, c, s);
      return;
    case Kind::Whole: {
      int64_t v;
      if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc() && end == last) {
        cells.setWhole(c, v);
        return;
      }
      break;
    }
    case Kind::Small: {
      int32_t v;
      if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc() && end == last) {
        if (v >= INT16_MIN && v <= INT16_MAX) cells.setInteger(c, static_cast<int16_t>(v));
        else cells.setLong(c, v);
        return;
      }
      break;
    }
    case Kind::Bool:
      cells.setBoolean(c, !s.empty() && s[0] == 't');
      return;
    case Kind::Single: {
      float v;
      if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc() && end == last) {
        cells.put(c, RowStore::Single, std::bit_cast<uint32_t>(v));
        return;
      }
      break;
    }
    case Kind::Double: {
      double v;
      if (auto [end, ec] = std::from_chars(first, last, v); ec == std::errc() && end == last) {
        cells.setDouble(c, v);
        return;
      }
      break;
    }
    case Kind::Currency:
      if (auto v = ParseMoney(s)) {
        cells.setCurrency(c, *v);
        return;
      }
      break;
    case Kind::Date:
      if (auto serial = ParseDateValue(s)) {
        cells.setDate(c, *serial);
        return;
      }
      break;
  }
  store.setText(cells, c, s);  // a value the type does not account for: shown as it is
}

// The width N of a type named PREFIX + N ("civarchar40"), 0 when the name is not one.
int32_t WidthOf(std::string_view name, std::string_view prefix) {
  if (!StartsWith(name, prefix) || name.size() == prefix.size()) return 0;
  int32_t n = 0;
  auto [end, ec] = std::from_chars(name.data() + prefix.size(), name.data() + name.size(), n);
  return ec == std::errc() && end == name.data() + name.size() && n > 0 ? n : 0;
}

// The type a parameter is declared with when the server cannot infer it.
Oid TypeOfParameter(const tw::Variant& v) {
  switch (v.type()) {
    case tw::VarType::Integer:
    case tw::VarType::Long:
      return oid::Int4;
    case tw::VarType::Boolean:
      return oid::Bool;
    case tw::VarType::Single:
      return oid::Float4;
    case tw::VarType::Double:
      return oid::Float8;
    case tw::VarType::Currency:
      return oid::Numeric;
    case tw::VarType::Date:
      return oid::Timestamp;
    default:
      return oid::Text;
  }
}

// The text of a parameter value; nullptr for Null. Texts point into the value itself,
// anything else is written to `buffer`.
const char* ParameterText(const tw::Variant& v, std::string& buffer) {
  char digits[64];
  auto number = [&](auto value) {
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    buffer.assign(digits, end);
    return buffer.c_str();
  };
  switch (v.type()) {
    case tw::VarType::Empty:
    case tw::VarType::Null:
      return nullptr;
    case tw::VarType::Integer:
    case tw::VarType::Long:
      return number(v.toLong());
    case tw::VarType::Boolean:
      return v.toBool() ? "true" : "false";
    case tw::VarType::Single:
      return number(v.toSingle());
    case tw::VarType::Double:
      return number(v.toDouble());
    case tw::VarType::Currency: {
      const int64_t t = v.toCurrency();
      const uint64_t magnitude = t < 0 ? 0 - static_cast<uint64_t>(t) : static_cast<uint64_t>(t);
      buffer = t < 0 ? "-" : "";
      buffer += std::to_string(magnitude / 10000);
      if (uint64_t fraction = magnitude % 10000) {
        std::string four = std::to_string(fraction + 10000).substr(1);
        while (four.back() == '0') four.pop_back();
        buffer += '.' + four;
      }
      return buffer.c_str();
    }
    case tw::VarType::Date:
      RefuseUnstorableDate(v.toDate(), kSource);
      buffer = tw::IsoDateTime(v.toDate());
      return buffer.c_str();
    case tw::VarType::String:
      // libpq takes C strings: a NUL would end the text there without a word.
      RefuseNul(v.str(), kSource);
      return v.str().c_str();
    case tw::VarType::Object: {
      if (v.isNothing()) return nullptr;
      const tw::Variant value = v.object()->DefaultValue();
      std::string inner;
      const char* text = ParameterText(value, inner);
      if (!text) return nullptr;
      buffer = text;  // `value` goes with this call
      return buffer.c_str();
    }
    default:
      Raise(errors::InvalidArgument, kSource);
  }
}

// A table name split the way the server reads it: a quoted part is exact, an unquoted one
// is tried as written and folded to lower case.
struct TableName {
  std::string schema;
  std::string asWritten;
  std::string folded;
};

TableName SplitTableName(std::string_view name) {
  std::vector<std::pair<std::string, bool>> parts;  // text, quoted
  size_t i = 0;
  while (i <= name.size()) {
    std::string part;
    bool quoted = false;
    if (i < name.size() && name[i] == '"') {
      quoted = true;
      ++i;
      while (i < name.size()) {
        if (name[i] == '"') {
          if (i + 1 < name.size() && name[i + 1] == '"') {
            part += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        part += name[i++];
      }
    } else {
      while (i < name.size() && name[i] != '.') part += name[i++];
    }
    parts.emplace_back(std::move(part), quoted);
    if (i < name.size() && name[i] == '.') {
      ++i;
      continue;
    }
    break;
  }
  TableName result;
  const auto& [table, quoted] = parts.back();
  result.asWritten = table;
  result.folded = quoted ? table : FoldedName(table);
  if (parts.size() > 1) {
    const auto& [schema, schemaQuoted] = parts[parts.size() - 2];
    result.schema = schemaQuoted ? schema : FoldedName(schema);
  }
  return result;
}

void IgnoreNotice(void*, const char*) {}

// Whether a session's socket is ready for `events` now, without waiting.
bool SocketReady(const PGconn* conn, short events) {
  pollfd fd{PQsocket(conn), events, 0};
  return fd.fd >= 0 && ::poll(&fd, 1, 0) > 0;
}

// An array literal of OIDs ("{16386,16402}").
std::string OidArray(const std::vector<uint32_t>& oids) {
  std::string list = "{";
  for (size_t i = 0; i < oids.size(); ++i) {
    if (i) list += ',';
    list += std::to_string(oids[i]);
  }
  list += '}';
  return list;
}

}  // namespace

struct PostgreSQLProvider::Mapped {
  FieldType field;
  Kind kind = Kind::Text;
  // An int8 expression (count(*), say): a Long field when its first value fits.
  bool typeByValue = false;
};

PostgreSQLProvider::~PostgreSQLProvider() { close(); }

void PostgreSQLProvider::fail(const pg_result* result) const {
  const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string message = primary ? primary : Trimmed(PQerrorMessage(conn_));
  if (message.empty()) message = "The PostgreSQL server did not answer.";
  if (const char* detail = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL) : nullptr; detail && *detail)
    message += std::string(" (") + detail + ")";
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  // The statement the watcher stopped waiting, cancelled on the server (query_canceled).
  // Its words say what it was part of: a save (nothing of it stored) or a read (nothing shown).
  if (stoppedWait_ && state && std::string_view(state) == "57014")
    throw DatabaseError(LockWaitStoppedWords(work_, !stoppedUnsure_), kSource, 0, kLockWaitStopped);
  // A row lock another session held past the lock time-out: the same words as SQLite's wait.
  if (state && std::string_view(state) == "55P03")
    throw DatabaseError(LockWaitRanOutWords((lockWaitMilliseconds() + 999) / 1000, work_), kSource, 0, state);
  throw DatabaseError(std::move(message), kSource, 0, state ? state : "");
}

void PostgreSQLProvider::requireOpen() const {
  if (!conn_) Raise(errors::ConnectionClosed, kSource);
}

// One statement's answers awaited, told to the watcher while the statement waits for another
// session's lock: each of its answers is taken when it is in, and the wait in between is
// spent in short slices of looking.
class PostgreSQLProvider::WatchedWait {
 public:
  explicit WatchedWait(PostgreSQLProvider& provider)
      : provider_(provider), watcher_(provider.watcher_), start_(Clock::now()), clear_(start_) {
    provider_.stoppedWait_ = false;
    provider_.stoppedUnsure_ = false;
  }
  ~WatchedWait() { over(); }
  WatchedWait(const WatchedWait&) = delete;
  WatchedWait& operator=(const WatchedWait&) = delete;

  // The next answer; nullptr once every answer is in.
  PGresult* next() {
    PGconn* conn = provider_.conn_;
    while (watcher_ && PQisBusy(conn)) {
      pollfd fd{PQsocket(conn), POLLIN, 0};
      if (fd.fd < 0) break;
      const int ready = ::poll(&fd, 1, kSliceMs);
      if (ready < 0 && errno != EINTR) break;
      // A session that broke off: PQgetResult says so.
      if (ready > 0 && !PQconsumeInput(conn)) break;
      if (PQisBusy(conn)) look();
    }
    PGresult* result = PQgetResult(conn);
    if (!result) over();
    return result;
  }

 private:
  void look() {
    if (stopped_) return;  // its end is all that is awaited now
    const auto now = Clock::now();
    if (now - start_ < kMoment) return;
    const bool ask = now >= nextAsk_;
    if (ask) nextAsk_ = now + kLookEvery;
    if (const std::optional<bool> waits = provider_.lookForLockWait(ask)) {
      if (*waits && !locked_) {
        locked_ = true;
        waitStart_ = clear_;  // the last moment it was known not to wait
      } else if (!*waits) {
        clear_ = now;
        locked_ = false;
        over();  // the lock was had: what runs now computes
      }
    }
    if (!locked_ && provider_.lookState_ == LookState::Closed) {
      // No second session to ask (the server's slots taken): whether it waits for another
      // session's lock cannot be known, so the watcher hears how long it has run, and may stop
      // it all the same.
      told_ = true;
      if (!watcher_->Unsure(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_))) {
        stopped_ = true;
        provider_.cancelStatement(false);
      }
      return;
    }
    if (!locked_) {
      // It reads or computes (or its wait is not known yet): the watcher hears it runs on, so
      // that a statement of seconds does not leave the program's windows undrawn. Answers that
      // arrive fast call here often; the watcher is told at a steady pace all the same.
      if (now >= nextComputing_) {
        nextComputing_ = now + LockWaitWatcher::kComputingToldEvery;
        watcher_->Computing(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_));
      }
      return;
    }
    // Past its bound the server ends the wait any moment now; nothing more is told of it.
    const std::chrono::milliseconds bound(provider_.lockWaitMilliseconds());
    if (bound.count() > 0 && now - waitStart_ >= bound) return;
    told_ = true;
    if (!watcher_->Waiting(std::chrono::duration_cast<std::chrono::milliseconds>(now - waitStart_))) {
      stopped_ = true;
      provider_.cancelStatement(true);
    }
  }

  void over() {
    if (std::exchange(told_, false)) watcher_->WaitOver();
  }

  PostgreSQLProvider& provider_;
  const std::shared_ptr<LockWaitWatcher> watcher_;
  const Clock::time_point start_;
  Clock::time_point clear_;
  Clock::time_point waitStart_{};
  Clock::time_point nextAsk_{};
  Clock::time_point nextComputing_{};
  bool locked_ = false;
  bool told_ = false;
  bool stopped_ = false;
};

pg_result* PostgreSQLProvider::answer(bool sent) {
  if (!sent) return nullptr;
  WatchedWait wait(*this);
  ResultPtr kept;
  while (PGresult* raw = wait.next()) {
    ResultPtr result(raw);
    if (PQresultStatus(raw) == PGRES_COPY_IN) {
      PQputCopyEnd(conn_, "COPY from the client is not supported here");
      continue;
    }
    if (kept && !Succeeded(kept.get())) continue;  // the first failure is the answer
    kept = std::move(result);
  }
  return kept.release();
}

pg_result* PostgreSQLProvider::exec(const std::string& sql) { return answer(PQsendQuery(conn_, sql.c_str())); }

std::optional<bool> PostgreSQLProvider::lookForLockWait(bool ask) {
  const auto now = Clock::now();
  auto lost = [&]() -> std::optional<bool> {
    closeLook();
    lookRetry_ = now + kLookRetry;
    return std::nullopt;
  };
  switch (lookState_) {
    case LookState::Closed:
      if (!ask || now < lookRetry_) return std::nullopt;
      if (!openLook(false)) return lost();
      return std::nullopt;
    case LookState::Connecting:
      if (!SocketReady(look_, lookPolling_ == PGRES_POLLING_READING ? POLLIN : POLLOUT)) return std::nullopt;
      lookPolling_ = PQconnectPoll(look_);
      if (lookPolling_ == PGRES_POLLING_FAILED) return lost();
      if (lookPolling_ != PGRES_POLLING_OK) return std::nullopt;
      lookState_ = LookState::Ready;
      ask = true;  // the question it was opened for
      [[fallthrough]];
    case LookState::Ready: {
      if (!ask) return std::nullopt;
      // What the server's own account of this session says it waits for: a heavyweight lock
      // (a row, a table) another session holds, or anything else (reading, computing).
      const std::string sql =
          "SELECT wait_event_type = 'Lock' FROM pg_catalog.pg_stat_activity WHERE pid = " +
          std::to_string(PQbackendPID(conn_));
      if (!PQsendQuery(look_, sql.c_str())) return lost();
      lookAnswer_.reset();
      lookState_ = LookState::Asked;
      return std::nullopt;
    }
    case LookState::Asked:
      if (!PQconsumeInput(look_)) return lost();
      while (!PQisBusy(look_)) {
        ResultPtr result(PQgetResult(look_));
        if (!result) {
          lookState_ = LookState::Ready;
          return std::exchange(lookAnswer_, std::nullopt);
        }
        if (PQresultStatus(result.get()) == PGRES_TUPLES_OK && PQntuples(result.get()) == 1 &&
            !PQgetisnull(result.get(), 0, 0))
          lookAnswer_ = PQgetvalue(result.get(), 0, 0)[0] == 't';
      }
      return std::nullopt;
  }
  return std::nullopt;
}

bool PostgreSQLProvider::openLook(bool wait) {
  // The same server, database and account as this session.
  PQconninfoOption* options = PQconninfo(conn_);
  if (!options) return false;
  std::vector<const char*> keywords, values;
  for (const PQconninfoOption* o = options; o->keyword; ++o)
    if (o->val && *o->val) {
      keywords.push_back(o->keyword);
      values.push_back(o->val);
    }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  look_ = wait ? PQconnectdbParams(keywords.data(), values.data(), 0)
               : PQconnectStartParams(keywords.data(), values.data(), 0);
  PQconninfoFree(options);
  if (!look_ || PQstatus(look_) == CONNECTION_BAD) {
    closeLook();
    return false;
  }
  PQsetNoticeProcessor(look_, IgnoreNotice, nullptr);
  lookState_ = wait ? LookState::Ready : LookState::Connecting;
  lookPolling_ = PGRES_POLLING_WRITING;
  return true;
}

void PostgreSQLProvider::closeLook() {
  if (look_) PQfinish(look_);
  look_ = nullptr;
  lookState_ = LookState::Closed;
  lookAnswer_.reset();
}

void PostgreSQLProvider::cancelStatement(bool known) {
  stoppedWait_ = true;
  stoppedUnsure_ = !known;
  if (PGcancel* cancel = PQgetCancel(conn_)) {
    char error[256];
    (void)PQcancel(cancel, error, sizeof error);  // a statement already over is not touched
    PQfreeCancel(cancel);
  }
}

void PostgreSQLProvider::open(const ConnectionString& connection, int32_t timeoutSeconds) {
  if (conn_) Raise(errors::ObjectOpen, kSource);
  auto first = [&](std::initializer_list<std::string_view> keys) -> std::optional<std::string> {
    for (auto key : keys)
      if (auto value = connection.Get(key)) return value;
    return std::nullopt;
  };
  std::vector<std::pair<const char*, std::string>> options;
  auto add = [&](const char* keyword, std::initializer_list<std::string_view> keys) {
    if (auto value = first(keys); value && !value->empty()) options.emplace_back(keyword, *value);
  };
  add("host", {"Host", "Server"});
  add("port", {"Port"});
  add("dbname", {"Database", "Initial Catalog"});
  add("user", {"User ID", "UID", "User"});
  add("password", {"Password", "PWD"});
  add("sslmode", {"SSL Mode", "SslMode"});
  add("connect_timeout", {"Connect Timeout"});
  // A workstation pointed at a server that does not answer waits as long as ADO's
  // default ConnectionTimeout, not for ever.
  if (first({"Connect Timeout"}).value_or("").empty()) options.emplace_back("connect_timeout", "15");
  options.emplace_back("client_encoding", "UTF8");
  options.emplace_back("application_name", "Tarnwick");
  std::vector<const char*> keywords, values;
  for (const auto& [keyword, value] : options) {
    keywords.push_back(keyword);
    values.push_back(value.c_str());
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  // expand_dbname = 0: a database name is only a name, never a connection string.
  PGconn* conn = PQconnectdbParams(keywords.data(), values.data(), 0);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string message = conn ? Trimmed(PQerrorMessage(conn)) : "out of memory";
    PQfinish(conn);
    message = WithoutSecret(std::move(message), first({"Password", "PWD"}).value_or(""));
    throw DatabaseError("Could not connect to the PostgreSQL server: " + message, kSource, 0, "08001");
  }
  conn_ = conn;
  PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
  timeoutSeconds_ = std::max(timeoutSeconds, 0);
  try {
    // Dates read and written in ISO form; literals with apostrophes doubled, backslashes
    // as themselves; floating-point values written exactly. No JIT compilation: the
    // counter's searches read a few thousand rows at most, and compiling them took longer
    // than running them.
    run("SET DateStyle = 'ISO, YMD'; SET standard_conforming_strings = on; SET extra_float_digits = 1; "
        "SET jit = off");
    applyTimeout();
  } catch (...) {
    close();
    throw;
  }
  // A watched session has its looking session from the start, so that its first wait is known
  // as soon as its later ones; one that cannot be had now is tried at a long statement.
  if (watcher_ && !openLook(true)) lookRetry_ = Clock::now() + kLookRetry;
}

void PostgreSQLProvider::close() {
  closeLook();
  lookRetry_ = {};
  if (conn_) PQfinish(conn_);  // the server rolls back what is open
  conn_ = nullptr;
  statements_.clear();
  statementIndex_.clear();
  types_.clear();
  tables_.clear();
  tableInfos_.clear();
  timeoutSetInTransaction_ = false;
}

void PostgreSQLProvider::applyTimeout() {
  const int64_t ms = std::min<int64_t>(int64_t{timeoutSeconds_} * 1000, INT_MAX);
  const std::string value = std::to_string(ms);
  run("SET statement_timeout = " + value + "; SET lock_timeout = " + std::to_string(lockWaitMilliseconds()));
  if (inTransaction()) timeoutSetInTransaction_ = true;
}

void PostgreSQLProvider::setLockTimeout(int32_t seconds) {
  lockTimeoutSeconds_ = std::max(seconds, 0);
  if (conn_) applyTimeout();
}

int32_t PostgreSQLProvider::lockWaitMilliseconds() const {
  const int32_t seconds =
      lockTimeoutSeconds_ > 0 && (timeoutSeconds_ == 0 || lockTimeoutSeconds_ < timeoutSeconds_) ? lockTimeoutSeconds_
                                                                                                 : timeoutSeconds_;
  return static_cast<int32_t>(std::min<int64_t>(int64_t{seconds} * 1000, INT_MAX));
}

void PostgreSQLProvider::setTimeout(int32_t seconds) {
  timeoutSeconds_ = std::max(seconds, 0);
  if (conn_) applyTimeout();
}

void PostgreSQLProvider::run(const std::string& sql) {
  requireOpen();
  work_ = WaitedWork::Save;
  ResultPtr result(exec(sql));
  if (!Succeeded(result.get())) fail(result.get());
}

void PostgreSQLProvider::noteCommand(const pg_result* result) {
  if (ChangesSchema(PQcmdStatus(const_cast<PGresult*>(result)))) forgetCatalogue();
}

void PostgreSQLProvider::forgetCatalogue() {
  types_.clear();
  tables_.clear();
  tableInfos_.clear();
  // A statement whose result columns changed type would be refused ("cached plan must
  // not change result type"): prepare every statement anew.
  if (!statements_.empty()) {
    statements_.clear();
    statementIndex_.clear();
    ResultPtr ignored(exec("DEALLOCATE ALL"));
  }
}

int64_t PostgreSQLProvider::runText(std::string_view sql, pg_result** rows) {
  requireOpen();
  const std::string text(sql);
  if (!PQsendQuery(conn_, text.c_str())) fail(nullptr);
  ResultPtr error, found;
  int64_t changed = 0;
  bool schemaChanged = false;
  WatchedWait wait(*this);
  while (PGresult* raw = wait.next()) {
    ResultPtr result(raw);
    const ExecStatusType status = PQresultStatus(raw);
    if (status == PGRES_COPY_IN) {
      PQputCopyEnd(conn_, "COPY from the client is not supported here");
      continue;
    }
    if (!Succeeded(raw)) {
      if (!error) error = std::move(result);
      continue;
    }
    schemaChanged = schemaChanged || ChangesSchema(PQcmdStatus(raw));
    changed += ChangedRows(raw);
    if (rows && !found && status == PGRES_TUPLES_OK && PQnfields(raw) > 0) found = std::move(result);
  }
  if (schemaChanged) forgetCatalogue();
  if (error) fail(error.get());
  if (rows) *rows = found.release();
  return changed;
}

int64_t PostgreSQLProvider::execute(std::string_view sql) {
  work_ = WorkOf(sql, inTransaction());
  return runText(sql, nullptr);
}

const char* const* PostgreSQLProvider::bind(std::span<const tw::Variant> params) {
  // Every buffer is sized before any pointer into it is taken.
  if (paramText_.size() < params.size()) paramText_.resize(params.size());
  paramValues_.resize(params.size());
  for (size_t i = 0; i < params.size(); ++i) paramValues_[i] = ParameterText(params[i], paramText_[i]);
  return paramValues_.data();
}

PostgreSQLProvider::Prepared& PostgreSQLProvider::prepared(std::string_view sql,
                                                          std::span<const tw::Variant> params) {
  if (auto it = statementIndex_.find(sql); it != statementIndex_.end()) {
    statements_.splice(statements_.begin(), statements_, it->second);
    return statements_.front();
  }
  if (statements_.size() >= kCacheLimit) {
    const Prepared& oldest = statements_.back();
    ResultPtr ignored(exec("DEALLOCATE " + oldest.name));
    statementIndex_.erase(oldest.sql);
    statements_.pop_back();
  }
  Prepared statement;
  statement.sql = std::string(sql);
  statement.name = "tw" + std::to_string(++statementNumber_);
  const std::string text = NumberPlaceholders(sql, statement.params);
  // The server infers each parameter's type from where it stands (the column it is
  // compared with or assigned to), so that a text compares as the column does.
  ResultPtr result(answer(PQsendPrepare(conn_, statement.name.c_str(), text.c_str(), 0, nullptr)));
  if (!Succeeded(result.get())) {
    const char* state = result ? PQresultErrorField(result.get(), PG_DIAG_SQLSTATE) : nullptr;
    // Where it cannot ("? IS NULL"), the values' own types are declared; inside a
    // transaction the failure has already spoilt it, so the caller hears of it.
    const bool undetermined = state && std::string_view(state) == "42P18";
    if (!undetermined || PQtransactionStatus(conn_) != PQTRANS_IDLE ||
        params.size() != static_cast<size_t>(statement.params))
      fail(result.get());
    std::vector<Oid> types;
    for (const auto& p : params) types.push_back(TypeOfParameter(p));
    result.reset(answer(PQsendPrepare(conn_, statement.name.c_str(), text.c_str(), static_cast<int>(types.size()),
                                      types.data())));
    if (!Succeeded(result.get())) fail(result.get());
  }
  statements_.push_front(std::move(statement));
  statementIndex_.emplace(statements_.front().sql, statements_.begin());
  return statements_.front();
}

pg_result* PostgreSQLProvider::runPrepared(std::string_view sql, std::span<const tw::Variant> params) {
  requireOpen();
  const Prepared& statement = prepared(sql, params);
  CheckParameterCount(kSource, static_cast<size_t>(statement.params), params.size());
  ResultPtr result(answer(PQsendQueryPrepared(conn_, statement.name.c_str(), static_cast<int>(params.size()),
                                              bind(params), nullptr, nullptr, 0)));
  if (!Succeeded(result.get())) fail(result.get());
  return result.release();
}

bool PostgreSQLProvider::query(std::string_view sql, std::span<const tw::Variant> params, bool cached,
                               QueryResult& out) {
  requireOpen();
  work_ = WorkOf(sql, inTransaction());
  ResultPtr result;
  if (cached) {
    result.reset(runPrepared(sql, params));
  } else if (!params.empty()) {
    int32_t count = 0;
    const std::string text = NumberPlaceholders(sql, count);
    CheckParameterCount(kSource, static_cast<size_t>(count), params.size());
    result.reset(answer(PQsendQueryParams(conn_, text.c_str(), count, nullptr, bind(params), nullptr, nullptr, 0)));
    if (!Succeeded(result.get())) fail(result.get());
    noteCommand(result.get());
  } else {
    // Every statement of the text runs in order; the first one with result columns
    // gives the rows.
    PGresult* rows = nullptr;
    runText(sql, &rows);
    result.reset(rows);
  }
  if (!result || PQresultStatus(result.get()) != PGRES_TUPLES_OK || PQnfields(result.get()) == 0) return false;
  readRows(result.get(), out);
  return true;
}

int64_t PostgreSQLProvider::executePrepared(const std::string& sql, std::span<const tw::Variant> params) {
  work_ = WorkOf(sql, inTransaction());
  ResultPtr result(runPrepared(sql, params));
  return ChangedRows(result.get());
}

int64_t PostgreSQLProvider::insert(const std::string& sql, std::span<const tw::Variant> params,
                                   const TableInfo& table) {
  work_ = WaitedWork::Save;
  if (table.identityColumn < 0) {
    executePrepared(sql, params);
    return 0;
  }
  ResultPtr result(runPrepared(sql + " RETURNING " + QuoteIdentifier(table.columns[table.identityColumn].name), params));
  if (PQntuples(result.get()) != 1 || PQgetisnull(result.get(), 0, 0)) return 0;
  const char* text = PQgetvalue(result.get(), 0, 0);
  int64_t id = 0;
  std::from_chars(text, text + PQgetlength(result.get(), 0, 0), id);
  return id;
}

void PostgreSQLProvider::loadTables(const std::vector<uint32_t>& oids) {
  if (oids.empty()) return;
  const std::string list = OidArray(oids);
  const char* values[] = {list.c_str()};
  ResultPtr result(answer(PQsendQueryParams(
      conn_,
      "SELECT a.attrelid, c.relname, a.attnum, a.attname, a.atttypid, a.atttypmod "
      "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
      "WHERE a.attrelid = ANY($1::oid[]) AND a.attnum > 0 AND NOT a.attisdropped",
      1, nullptr, values, nullptr, nullptr, 0)));
  if (!Succeeded(result.get())) fail(result.get());
  for (uint32_t o : oids) tables_.try_emplace(o);  // known now, even without columns
  const int rows = PQntuples(result.get());
  for (int r = 0; r < rows; ++r) {
    TableEntry& table = tables_[static_cast<uint32_t>(std::stoul(PQgetvalue(result.get(), r, 0)))];
    table.name = PQgetvalue(result.get(), r, 1);
    const size_t attnum = std::stoul(PQgetvalue(result.get(), r, 2));
    if (table.attributes.size() <= attnum) table.attributes.resize(attnum + 1);
    Attribute& a = table.attributes[attnum];
    a.name = PQgetvalue(result.get(), r, 3);
    a.type = static_cast<uint32_t>(std::stoul(PQgetvalue(result.get(), r, 4)));
    a.typmod = std::stoi(PQgetvalue(result.get(), r, 5));
  }
}

void PostgreSQLProvider::loadTypes(std::vector<uint32_t> oids) {
  // A domain over a type that is not built in (citext) needs that type too: a few rounds.
  for (int round = 0; round < 4 && !oids.empty(); ++round) {
    const std::string list = OidArray(oids);
    const char* values[] = {list.c_str()};
    ResultPtr result(answer(PQsendQueryParams(conn_,
                                              "SELECT oid, typname, typtype, typbasetype, typtypmod "
                                              "FROM pg_catalog.pg_type WHERE oid = ANY($1::oid[])",
                                              1, nullptr, values, nullptr, nullptr, 0)));
    if (!Succeeded(result.get())) fail(result.get());
    std::vector<uint32_t> next;
    for (uint32_t o : oids) types_.try_emplace(o);
    for (int r = 0; r < PQntuples(result.get()); ++r) {
      TypeEntry& type = types_[static_cast<uint32_t>(std::stoul(PQgetvalue(result.get(), r, 0)))];
      type.name = PQgetvalue(result.get(), r, 1);
      type.kind = PQgetvalue(result.get(), r, 2)[0];
      type.base = static_cast<uint32_t>(std::stoul(PQgetvalue(result.get(), r, 3)));
      type.baseTypmod = std::stoi(PQgetvalue(result.get(), r, 4));
      if (type.kind == 'd' && type.base >= 10000 && !types_.count(type.base)) next.push_back(type.base);
    }
    oids = std::move(next);
  }
}

PostgreSQLProvider::Mapped PostgreSQLProvider::mapType(uint32_t type, int32_t typmod, bool fromTable) const {
  auto text = [&](DataTypeEnum tableType) -> Mapped {
    return {{fromTable ? tableType : adVarChar, kUnboundedText}, Kind::Text, false};
  };
  auto sized = [&](DataTypeEnum t) -> Mapped {
    return {{t, typmod > 4 ? typmod - 4 : kUnboundedText}, Kind::Text, false};
  };
  for (int depth = 0; depth < 8; ++depth) {
    switch (type) {
      case oid::Bool:
        return {{adBoolean, 2}, Kind::Bool, false};
      case oid::Int2:
        return {{adSmallInt, 2}, Kind::Small, false};
      case oid::Int4:
      case oid::Oid:
        return {{adInteger, 4}, Kind::Whole, false};
      case oid::Int8:
        return {{fromTable ? adBigInt : adInteger, fromTable ? 8 : 4}, Kind::Whole, !fromTable};
      case oid::Float4:
        return {{adSingle, 4}, Kind::Single, false};
      case oid::Float8:
      case oid::Numeric:
        return {{adDouble, 8}, Kind::Double, false};
      case oid::Money:
        return {{adCurrency, 8}, Kind::Currency, false};
      case oid::Date:
      case oid::Time:
      case oid::Timestamp:
      case oid::TimestampTz:
        return {{adDBTimeStamp, 16}, Kind::Date, false};
      case oid::Varchar:
        return sized(adVarChar);
      case oid::Bpchar:
        return sized(adChar);
      case oid::Char:
        return {{adChar, 1}, Kind::Text, false};
      case oid::Text:
      case oid::Bytea:
        return text(adLongVarChar);
      default:
        break;
    }
    auto it = types_.find(type);
    if (it == types_.end()) break;
    const TypeEntry& entry = it->second;
    // The schema declares a case-insensitive text of width N as a domain over citext
    // named civarcharN (cicharN when fixed); citext itself is a long text.
    if (int32_t n = WidthOf(entry.name, "civarchar")) return {{adVarChar, n}, Kind::Text, false};
    if (int32_t n = WidthOf(entry.name, "cichar")) return {{adChar, n}, Kind::Text, false};
    if (entry.name == "citext") return text(adLongVarChar);
    if (entry.kind != 'd') break;
    type = entry.base;
    typmod = entry.baseTypmod;
  }
  return text(adVarChar);
}

void PostgreSQLProvider::readRows(const pg_result* cresult, QueryResult& out) {
  PGresult* result = const_cast<PGresult*>(cresult);
  const int n = PQnfields(result);
  const int rows = PQntuples(result);

  // What the catalogue must tell: base tables, then the types of their columns and of
  // the expressions, each asked for once per session.
  std::vector<uint32_t> missingTables, missingTypes;
  for (int c = 0; c < n; ++c)
    if (Oid table = PQftable(result, c); table != InvalidOid && !tables_.count(table) &&
                                         std::find(missingTables.begin(), missingTables.end(), table) ==
                                             missingTables.end())
      missingTables.push_back(table);
  loadTables(missingTables);
  std::vector<std::pair<uint32_t, int32_t>> declared(n);
  std::vector<bool> fromTable(n, false);
  out.columns.assign(n, ColumnInfo{});
  for (int c = 0; c < n; ++c) {
    ColumnInfo& column = out.columns[c];
    column.name = PQfname(result, c);
    declared[c] = {PQftype(result, c), PQfmod(result, c)};
    if (Oid table = PQftable(result, c); table != InvalidOid) {
      const TableEntry& entry = tables_.at(table);
      const int number = PQftablecol(result, c);
      if (number > 0 && static_cast<size_t>(number) < entry.attributes.size() &&
          !entry.attributes[number].name.empty()) {
        const Attribute& a = entry.attributes[number];
        column.baseTable = entry.name;
        column.baseColumn = a.name;
        // The result reports a domain's base type; the table column has its own.
        declared[c] = {a.type, a.typmod};
        fromTable[c] = true;
      }
    }
    const uint32_t type = declared[c].first;
    if (type >= 10000 && !types_.count(type) &&
        std::find(missingTypes.begin(), missingTypes.end(), type) == missingTypes.end())
      missingTypes.push_back(type);
  }
  loadTypes(std::move(missingTypes));

  std::vector<Kind> kinds(n);
  for (int c = 0; c < n; ++c) {
    const Mapped mapped = mapType(declared[c].first, declared[c].second, fromTable[c]);
    ColumnInfo& column = out.columns[c];
    column.type = mapped.field.type;
    column.definedSize = mapped.field.definedSize;
    kinds[c] = mapped.kind;
    if (mapped.typeByValue && rows > 0 && !PQgetisnull(result, 0, c)) {
      int64_t v = 0;
      const char* text = PQgetvalue(result, 0, c);
      std::from_chars(text, text + PQgetlength(result, 0, c), v);
      if (v < INT32_MIN || v > INT32_MAX) column.type = adDouble, column.definedSize = 8;
    }
  }

  out.rows.reset(n);
  for (int r = 0; r < rows; ++r) {
    RowStore::Cells cells = out.rows.appendRow();
    for (int c = 0; c < n; ++c) {
      const int length = PQgetlength(result, r, c);
      // An empty value may be Null; asking only then saves a call per cell.
      if (length == 0 && PQgetisnull(result, r, c)) continue;  // the row starts as Null
      ReadCell(std::string_view(PQgetvalue(result, r, c), static_cast<size_t>(length)), kinds[c], out.rows, cells,
               static_cast<size_t>(c));
    }
  }
}

void PostgreSQLProvider::begin() { run("BEGIN"); }

void PostgreSQLProvider::commit() {
  requireOpen();
  auto refused = [&] {
    if (timeoutSetInTransaction_) {
      timeoutSetInTransaction_ = false;
      applyTimeout();
    }
    throw DatabaseError(
        "The transaction cannot be committed: a statement in it failed, and the database has rolled it back.",
        kSource, 0, "25P02");
  };
  if (PQtransactionStatus(conn_) == PQTRANS_INERROR) {
    run("ROLLBACK");
    refused();
  }
  ResultPtr result(exec("COMMIT"));
  if (!Succeeded(result.get())) fail(result.get());
  if (std::string_view(PQcmdStatus(result.get())) == "ROLLBACK") refused();
  timeoutSetInTransaction_ = false;
}

void PostgreSQLProvider::rollback() {
  run("ROLLBACK");
  if (timeoutSetInTransaction_) {
    timeoutSetInTransaction_ = false;
    applyTimeout();
  }
}

void PostgreSQLProvider::savepoint(std::string_view name) { run("SAVEPOINT " + QuoteIdentifier(name)); }

void PostgreSQLProvider::releaseSavepoint(std::string_view name) {
  run("RELEASE SAVEPOINT " + QuoteIdentifier(name));
}

void PostgreSQLProvider::rollbackToSavepoint(std::string_view name) {
  const std::string quoted = QuoteIdentifier(name);
  run("ROLLBACK TO SAVEPOINT " + quoted + "; RELEASE SAVEPOINT " + quoted);
  if (timeoutSetInTransaction_) applyTimeout();
}

bool PostgreSQLProvider::inTransaction() const {
  if (!conn_) return false;
  const PGTransactionStatusType status = PQtransactionStatus(conn_);
  return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
}

TableInfo PostgreSQLProvider::tableInfo(std::string_view table) {
  requireOpen();
  const std::string key(table);
  if (auto it = tableInfos_.find(key); it != tableInfos_.end()) return it->second;
  const TableName name = SplitTableName(table);
  const char* values[] = {name.asWritten.c_str(), name.folded.c_str(), name.schema.c_str()};
  ResultPtr result(answer(PQsendQueryParams(
      conn_,
      "WITH r AS ("
      " SELECT c.oid, c.relname FROM pg_catalog.pg_class c"
      " JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
      " WHERE c.relname IN ($1, $2) AND c.relkind IN ('r', 'p', 'v', 'm', 'f')"
      " AND CASE WHEN $3 = '' THEN pg_catalog.pg_table_is_visible(c.oid) ELSE n.nspname = $3 END"
      " ORDER BY c.relname = $1 DESC LIMIT 1)"
      "SELECT r.relname, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), a.atttypid, a.atttypmod,"
      " a.attidentity <> '' OR COALESCE(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false),"
      " pg_catalog.array_position(i.indkey::int2[], a.attnum)"
      " FROM r JOIN pg_catalog.pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped"
      " LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = r.oid AND d.adnum = a.attnum"
      " LEFT JOIN pg_catalog.pg_index i ON i.indrelid = r.oid AND i.indisprimary"
      " ORDER BY a.attnum",
      3, nullptr, values, nullptr, nullptr, 0)));
  if (!Succeeded(result.get())) fail(result.get());
  TableInfo info;
  info.name = name.asWritten;
  std::vector<uint32_t> types;
  const int rows = PQntuples(result.get());
  for (int r = 0; r < rows; ++r) {
    const uint32_t type = static_cast<uint32_t>(std::stoul(PQgetvalue(result.get(), r, 3)));
    if (type >= 10000 && !types_.count(type)) types.push_back(type);
  }
  loadTypes(std::move(types));
  std::vector<std::pair<int, int32_t>> keys;  // position in the key, column index
  for (int r = 0; r < rows; ++r) {
    info.name = PQgetvalue(result.get(), r, 0);
    TableColumn column;
    column.name = PQgetvalue(result.get(), r, 1);
    column.declaredType = PQgetvalue(result.get(), r, 2);
    column.type = mapType(static_cast<uint32_t>(std::stoul(PQgetvalue(result.get(), r, 3))),
                          std::stoi(PQgetvalue(result.get(), r, 4)), true)
                      .field;
    const auto index = static_cast<int32_t>(info.columns.size());
    if (PQgetvalue(result.get(), r, 5)[0] == 't' && info.identityColumn < 0) info.identityColumn = index;
    if (!PQgetisnull(result.get(), r, 6)) keys.emplace_back(std::stoi(PQgetvalue(result.get(), r, 6)), index);
    info.columns.push_back(std::move(column));
  }
  std::sort(keys.begin(), keys.end());
  for (const auto& key : keys) info.keyColumns.push_back(key.second);
  tableInfos_.emplace(key, info);
  return info;
}

}  // namespace ado
