// bkrDB_Upgrade: brings the database to the current schema version by walking the schema's
// version steps, each stretch of steps up to a version mark in one transaction with it.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerEvents.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/RequestHandlers.h"
#include "broker/schema/SchemaDialect.h"
#include "broker/schema/SchemaModel.h"
#include "broker/schema/SchemaPlan.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

using schema::SchemaPlan;
using StatementTexts = SchemaPlan::StatementTexts;

/// The provider's number for a table that does not exist (0x80040E37).
constexpr int32_t kTableMissing = -2147217865;
/// An error that reading or recording the version passes over without a word.
constexpr int32_t kIgnoredVersionError = 3078;

constexpr const char* kUpdateErrorTitle = "Database Version Update Error";

/// Rows copied into a text index per transaction: a second or so of work, well within the
/// time a HotSync waits for the database.
constexpr int64_t kTextIndexStep = 50000;

/// How long a start waiting for another's upgrade pass sleeps between two tries.
constexpr std::chrono::milliseconds kUpgradeLockTry{100};

/// The upgrade pass's lock key, beside the docket creation's (…060) among the program's keys.
constexpr int64_t kSchemaUpgradeLock = 0x54574B'000001;

/// How long, in seconds, making an unusable index again waits for another program's lock
/// (the transactions that write its table must end first): a start beside a long write goes
/// on after a moment, saying so, rather than waiting for it.
constexpr int32_t kRemakeLockWait = 1;

/// A column that the schema declares wider than databases made before the change hold it.
/// Its width is checked after the versioned steps at every upgrade, and the column is
/// widened where it is narrower, whatever version the database records.
struct UnversionedWidening {
  const char* table;
  const char* column;
  int32_t width;
};

constexpr UnversionedWidening kUnversionedWidenings[] = {
    // Chalk rows carry the HotSync user name, which the handheld rows hold 20 wide.
    {"echalk", "HandheldID", 20},
};

/// The plan of a schema dialect, emitted once per process: emitting replays every step.
const SchemaPlan& PlanFor(const schema::SchemaDialect& dialect) {
  static std::mutex mutex;
  static std::map<const schema::SchemaDialect*, std::unique_ptr<const SchemaPlan>> plans;
  std::lock_guard lock(mutex);
  std::unique_ptr<const SchemaPlan>& plan = plans[&dialect];
  if (!plan) plan = std::make_unique<const SchemaPlan>(dialect);
  return *plan;
}

Variant ToVariant(const schema::ResolvedValue& value) {
  if (const auto* number = std::get_if<int32_t>(&value)) return Variant(*number);
  return Variant(std::get<std::string>(value));
}

/// Another program's lock waited for in vain, or the clerk's Cancel of that wait: the pass
/// cannot go on as if the statement had run (no question asked, no step skipped, no later
/// mark recorded), so the wait's end ends the pass and the dispatch says why.
void RethrowLockWaitEnd(const std::exception& e) {
  if (ado::IsLockWaitEnd(e)) throw;
}

/// How a statement run under the update-error box ended.
enum class StatementOutcome { Done, Ignored, Aborted };

/// One run of the upgrade on the shared connection.
///
/// The steps between two version marks run in one transaction together with the mark
/// that closes them, so that a run cut short leaves the database at the previous mark
/// and the next start repeats the whole stretch: no seed row is written twice. Each
/// statement runs under a savepoint of its own, so that the clerk's Retry and Ignore
/// act on that statement alone; Abort, or a seed row the database refuses, rolls the
/// stretch back and ends the run there, so that no later mark records a version whose
/// steps did not apply.
class SchemaUpgrade {
 public:
  explicit SchemaUpgrade(Broker& broker)
      : broker_(broker),
        connection_(LibraryState::Current().RequireConnection()),
        dialect_(Dialect::For(*connection_)),
        plan_(PlanFor(dialect_.Schema())) {}

  /// Looks first, reading only, whether the database lacks anything of the current schema:
  /// a database that lacks nothing is left as it is, with no lock taken and no transaction
  /// begun, so that a start goes on beside any other program's work and holds up none.
  /// Otherwise runs the prelude, the groups of steps, the unversioned widenings, the reshaped
  /// indexes, the missing extra tables and their exact texts, the missing extra indexes and
  /// the search indexes; stops at the first group that is aborted or whose seed fails; then
  /// makes again each index of the program's that the database holds unusable. That
  /// pass holds the upgrade lock: another program's pass is waited for, and this one then
  /// finds its work done (every gate and every "when missing" reads the database afresh).
  /// False when the clerk stopped waiting for another program's pass: nothing was changed. A
  /// wait for another program's write lock that ran out or was cancelled raises, having left
  /// the database at the last mark reached.
  bool Run() {
    const Work work = Look();
    if (!work.any) return true;
    {
      const std::unique_ptr<SessionLock> alone = TakeUpgradeLock();
      if (!alone) return false;
      RunHoldingTheLock(work);
      RemakeUnusableIndexes();
    }
    // Shown once the lock is let go: another program's start is not held by this box.
    if (afterPass_) BrokerMsgBox(*afterPass_);
    if (unusable_) BrokerMsgBox(*unusable_);
    return true;
  }

 private:
  /// What the look before the pass found.
  struct Work {
    /// Something is missing, or could not be read.
    bool any = false;
    /// The recorded version is older than the current one, or could not be read.
    bool versioned = false;
  };

  /// Reads, without a transaction, what the pass would change. A read that fails counts as
  /// work (the pass reads it again and says what is wrong); a wait for another program's lock
  /// that ends raises as in the pass.
  Work Look() {
    looking_ = true;
    unknown_ = false;
    Work work;
    work.versioned = VersionBehind();
    work.any = work.versioned || PreludeWanted() || !WideningSql().empty() || !ReshapeSql().empty() ||
               !MissingExtraTableSql().empty() || !ExactTextSql().empty() || !MissingExtraIndexSql().empty() ||
               !MissingPrefixIndexSql().empty() || SearchIndexUnfinished() || !UnusableIndexes().empty() || unknown_;
    looking_ = false;
    return work;
  }

  void RunHoldingTheLock(const Work& work) {
    if (PreludeWanted() && !RunPass(dialect_.Schema().Prelude())) return;
    // A version once recorded is never lowered: past a version the look found current, no
    // group has a step to run.
    if (work.versioned)
      for (const schema::StepGroup& group : schema::StepGroups())
        if (!RunGroup(group)) return;
    // Before the indexes: widening a table on SQLite rebuilds it without them.
    if (!RunPass(WideningSql())) return;
    if (!RunPass(ReshapeSql())) return;
    if (!RunPass(MissingExtraTableSql())) return;
    // Before the extra indexes: making a text exact on SQLite rebuilds its table without them.
    if (!RunPass(ExactTextSql())) return;
    if (!RunPass(MissingExtraIndexSql())) return;
    RunSearchIndexes();
  }

  /// Whether the recorded version is older than the current one; true when it cannot be read
  /// or none is recorded (the gates then decide each step, and say what is wrong).
  bool VersionBehind() {
    const std::optional<int32_t> stored = Quietly([&] {
      std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
      recordset->Open("Select * from Version", connection_, ado::adOpenForwardOnly, ado::adLockReadOnly);
      schema::Version version;
      const bool recorded = !recordset->Eof();
      if (recorded) {
        version.Major = static_cast<int16_t>(recordset->Fields("Major").Value().toInteger());
        version.Minor = static_cast<int16_t>(recordset->Fields("Minor").Value().toInteger());
        version.Release = static_cast<int16_t>(recordset->Fields("Release").Value().toInteger());
      }
      recordset->Close();
      return recorded ? version.Number() : -1;
    });
    return !stored || *stored < schema::CurrentVersion().Number();
  }

  /// Whether the prelude has something to make; true when that cannot be read.
  bool PreludeWanted() {
    const schema::SchemaDialect& sql = dialect_.Schema();
    if (sql.Prelude().empty()) return false;
    if (sql.PreludeDoneSql().empty()) return true;
    const std::optional<int64_t> done = Quietly([&] { return NumberOf(sql.PreludeDoneSql()); });
    return !done || *done == 0;
  }

  /// Whether the database holds the index or table whose presence `sql` counts; false when
  /// that cannot be read (what makes it makes it only when missing).
  bool Holds(const std::string& sql) {
    const std::optional<int64_t> count = ReadNumber(sql);
    return count && *count > 0;
  }

  /// The statements that make each extra table this database lacks, or lacks the key of.
  std::vector<std::string> MissingExtraTableSql() {
    const schema::SchemaDialect& sql = dialect_.Schema();
    std::vector<std::string> statements;
    for (const SchemaPlan::ExtraTable& table : plan_.ExtraTablesSql()) {
      bool held = Holds(sql.TableExistsSql(table.table));
      for (const std::string& index : table.indexes) held = held && Holds(sql.IndexExistsSql(index));
      if (!held) statements.insert(statements.end(), table.createSql.begin(), table.createSql.end());
    }
    return statements;
  }

  /// The statements that make each extra index this database lacks.
  std::vector<std::string> MissingExtraIndexSql() {
    std::vector<std::string> statements;
    for (const SchemaPlan::ExtraIndex& index : plan_.ExtraIndexesSql())
      if (!Holds(dialect_.Schema().IndexExistsSql(index.name))) statements.push_back(index.createSql);
    return statements;
  }

  /// The statements that make each prefix index this database lacks.
  std::vector<std::string> MissingPrefixIndexSql() {
    std::vector<std::string> statements;
    for (const schema::SearchedPrefix& prefix : schema::SearchedPrefixColumns())
      if (!Holds(dialect_.Schema().IndexExistsSql(schema::PrefixIndexName(prefix))))
        statements.push_back(dialect_.Schema().PrefixIndexSql(prefix));
    return statements;
  }

  /// Whether a searched table's text index is missing or unfinished.
  bool SearchIndexUnfinished() {
    const schema::SchemaDialect& sql = dialect_.Schema();
    for (const schema::SearchedTexts& texts : schema::SearchedTextTables()) {
      const std::optional<int64_t> made = ReadNumber(sql.TextIndexStateSql(texts));
      if (made && *made != sql.TextIndexObjects(texts)) return true;
    }
    return false;
  }

  /// An index the program makes, with the statement that makes it when it is missing.
  struct MadeIndex {
    std::string name;
    std::string table;
    std::string createSql;
  };

  /// Every index the program makes: the steps', the extra ones and the searches'.
  std::vector<MadeIndex> MadeIndexes() const {
    const schema::SchemaDialect& sql = dialect_.Schema();
    std::vector<MadeIndex> made;
    const schema::TableCatalog tables = schema::TableCatalog::Final();
    for (const schema::TableDef& table : tables.Tables())
      for (const schema::CreateIndex& index : table.indexes)
        made.push_back({index.name, table.name, sql.CreateIndexSql(index)});
    for (const schema::CreateIndex& index : schema::ExtraIndexes())
      made.push_back({index.name, index.table, sql.CreateIndexSql(index, true)});
    for (const schema::SearchedPrefix& prefix : schema::SearchedPrefixColumns())
      made.push_back({schema::PrefixIndexName(prefix), prefix.table, sql.PrefixIndexSql(prefix)});
    for (const schema::SearchedTexts& texts : schema::SearchedTextTables())
      for (schema::SchemaDialect::NamedIndex& index : sql.TextIndexIndexes(texts))
        made.push_back({std::move(index.name), texts.table, std::move(index.createSql)});
    return made;
  }

  /// An index the program makes that the database holds unusable, named as the catalog
  /// names it.
  struct UnusableIndex {
    std::string name;
    std::string table;
    std::string schema;
    std::string createSql;
  };

  /// The indexes the program makes that the database holds but does not use (a build an
  /// administrator stopped part way leaves one): no statement that makes an index when it is
  /// missing finishes it. Other programs' indexes are not the program's to make. None when
  /// that cannot be read (the failure is shown).
  std::vector<UnusableIndex> UnusableIndexes() {
    static const std::vector<std::string> tables = [] {
      std::vector<std::string> names;
      const schema::TableCatalog steps = schema::TableCatalog::Final();
      for (const schema::TableDef& table : steps.Tables()) names.push_back(table.name);
      for (const schema::CreateTable& table : schema::ExtraTables()) names.push_back(table.table);
      return names;
    }();
    const std::string query = dialect_.Schema().UnusableIndexesSql(tables);
    if (query.empty()) return {};
    const std::optional<std::vector<std::vector<std::string>>> rows = ReadShowingFailure([&] { return RowsOf(query); });
    std::vector<UnusableIndex> unusable;
    if (!rows || rows->empty()) return unusable;
    const std::vector<MadeIndex> made = MadeIndexes();
    for (const std::vector<std::string>& row : *rows) {
      if (row.size() < 3) continue;
      const auto ours = std::ranges::find_if(made, [&](const MadeIndex& index) {
        return schema::SameName(index.name, row[0]) && schema::SameName(index.table, row[1]);
      });
      if (ours != made.end()) unusable.push_back({row[0], row[1], row[2], ours->createSql});
    }
    return unusable;
  }

  /// Makes each unusable index of the program's again, under the upgrade lock and outside
  /// any transaction, in the backend's way that keeps no other program from writing its table
  /// meanwhile. That way waits for the transactions writing the table to end: only a moment,
  /// so that a start beside another program's long write goes on. What could not be made
  /// again is said, once the lock is let go, with why; the next start tries again.
  void RemakeUnusableIndexes() {
    const std::vector<UnusableIndex> unusable = UnusableIndexes();
    if (unusable.empty()) return;
    std::map<std::string, std::string> why;
    {
      struct LockWaitBound {
        ado::Connection& connection;
        const int32_t before = connection.LockTimeout;
        ~LockWaitBound() { connection.LockTimeout = before; }
      } bound{*connection_};
      connection_->LockTimeout = kRemakeLockWait;
      Status(1, "Making an unusable index of the database again...", 0);
      for (const UnusableIndex& index : unusable) {
        const std::vector<std::string> statements =
            dialect_.Schema().RemakeIndexSql(index.schema, index.name, index.createSql);
        if (statements.empty()) {
          why[index.name] = "the program cannot make it again beside other programs' work";
          continue;
        }
        try {
          for (const std::string& statement : statements) connection_->Execute(statement, -1);
        } catch (const std::exception& e) {
          why[index.name] = ado::IsLockWaitStopped(e) ? "you stopped waiting for another program that kept its table busy"
                            : ado::IsLockWaitEnd(e)   ? "another program kept its table busy"
                                                      : ErrorDescription(e);
        }
      }
      Status(0, "", 0);
    }
    // Read again: what is still unusable is said, whatever ended its making.
    std::string words;
    const std::vector<UnusableIndex> left = UnusableIndexes();
    for (const UnusableIndex& index : left) {
      const auto reason = why.find(index.name);
      words += "The index " + index.name + " of the table " + index.table +
               " is unusable (a making of it was stopped before it finished), and it could not be made again: " +
               (reason != why.end() ? reason->second : std::string("it was left unusable")) + ".\r\n";
    }
    if (words.empty()) return;
    const bool one = left.size() == 1;
    unusable_ = words + "The program works without " + (one ? "it" : "them") +
                ", only more slowly where " + (one ? "it" : "they") +
                " would be used. The next start tries again; the database administrator may also make " +
                (one ? "it" : "them") + " again (REINDEX INDEX, as the owner of the table).";
  }

  /// The upgrade lock, once another program's pass has ended; while it waits the program
  /// says so and the clerk may stop waiting (nullptr then: this start changes nothing). No
  /// limit otherwise: a program that stops takes its lock along. A lock that cannot be
  /// taken at all raises, and no step runs unguarded.
  std::unique_ptr<SessionLock> TakeUpgradeLock() {
    static const std::string waiting = "Waiting for another workstation to update the database...";
    BrokerEvents* listener = broker_.Listener();
    bool told = false;
    const auto over = [&] {
      if (!told) return;
      if (listener) listener->StopWaiting({});
      Status(0, "", 0);
    };
    for (;;) {
      std::unique_ptr<SessionLock> lock;
      try {
        lock = dialect_.TrySessionLock(*connection_, kSchemaUpgradeLock);
      } catch (...) {
        over();
        throw;
      }
      if (lock) {
        over();
        return lock;
      }
      if (!told) Status(1, waiting, 0);
      told = true;
      if (listener && listener->StopWaiting(waiting)) {
        over();
        return nullptr;
      }
      std::this_thread::sleep_for(kUpgradeLockTry);
    }
  }

  /// The prefix indexes when missing, then each searched table's text index when missing
  /// or unfinished (a build cut short starts again).
  void RunSearchIndexes() {
    if (!RunPass(MissingPrefixIndexSql())) return;
    for (const schema::SearchedTexts& texts : schema::SearchedTextTables())
      if (!BuildTextIndex(texts)) return;
  }

  /// Makes one table's text index, in transactions short enough that a HotSync waiting on
  /// the database does not give up; false when the clerk aborted.
  bool BuildTextIndex(const schema::SearchedTexts& texts) {
    const schema::SchemaDialect& sql = dialect_.Schema();
    const std::optional<int64_t> made = ReadNumber(sql.TextIndexStateSql(texts));
    if (!made || *made == sql.TextIndexObjects(texts)) return true;
    const std::string lastKeySql = "SELECT max(" + sql.Identifier(texts.key) + ") FROM " + sql.Identifier(texts.table);
    const std::optional<int64_t> rows = ReadNumber(lastKeySql);
    if (!rows) return true;
    // The search screens work without the index, only slower: the clerk is told why the
    // start takes longer, and a failure is the upgrade's usual question.
    const int64_t seconds = *rows * sql.TextIndexSecondsPerMillionRows() / 1000000;
    const std::string building = "Building the search index of " + texts.rows +
                                 (seconds >= 2 ? " (about " + std::to_string(seconds) + " seconds)" : std::string()) +
                                 "...";
    Status(1, building, 0);
    bool done = true;
    for (const std::vector<std::string>& step : sql.TextIndexStartSql(texts))
      if (!(done = RunPass(step))) break;
    int64_t after = 0;
    while (done && sql.FillsTextIndexInSteps()) {
      // Rows added while it is built lie above the last key read, and are copied by a
      // later step; the triggers keep every row copied so far up to date.
      const std::optional<int64_t> last = ReadNumber(lastKeySql);
      if (!last) {
        done = false;
        break;
      }
      if (*last <= after) {
        done = RunPass(sql.TextIndexFillSql(texts, after, std::nullopt));
        break;
      }
      const int64_t upTo = std::min(*last, after + kTextIndexStep);
      done = RunPass(sql.TextIndexFillSql(texts, after, upTo));
      after = upTo;
      Status(1, building, static_cast<float>(100.0 * static_cast<double>(after) / static_cast<double>(*last)));
    }
    Status(0, "", 0);
    return done;
  }

  /// The one number a query answers (0 for Null); nothing when it cannot be read (the
  /// failure is shown).
  std::optional<int64_t> ReadNumber(const std::string& sql) {
    return ReadShowingFailure([&] { return NumberOf(sql); });
  }

  /// The rows a query answers, each column as text (empty for Null).
  std::vector<std::vector<std::string>> RowsOf(const std::string& sql) {
    std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
    recordset->Open(sql, connection_, ado::adOpenForwardOnly, ado::adLockReadOnly);
    std::vector<std::vector<std::string>> rows;
    for (; !recordset->Eof(); recordset->MoveNext()) {
      std::vector<std::string>& row = rows.emplace_back();
      for (int32_t column = 0; column < recordset->Fields().Count(); ++column) {
        const Variant& value = recordset->Fields(column).Value();
        row.push_back(value.isNull() || value.isEmpty() ? std::string() : value.toText());
      }
    }
    recordset->Close();
    return rows;
  }

  int64_t NumberOf(const std::string& sql) {
    std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
    recordset->Open(sql, connection_, ado::adOpenForwardOnly, ado::adLockReadOnly);
    const Variant value = recordset->Eof() ? Variant() : recordset->Fields(0).Value();
    recordset->Close();
    return static_cast<int64_t>(value.isNull() || value.isEmpty() ? 0 : value.toDouble());
  }

  /// Tells the program holding the broker what the upgrade is doing (its StatusNotify).
  void Status(int16_t state, std::string message, float percentage) {
    if (BrokerEvents* listener = broker_.Listener()) listener->StatusNotify(state, message, percentage);
  }

  /// Statements outside the versioned steps, in one transaction; false when aborted.
  bool RunPass(const std::vector<std::string>& statements) {
    std::vector<StatementTexts> texts;
    for (const std::string& sql : statements) texts.push_back({sql});
    return RunPass(texts);
  }

  bool RunPass(const std::vector<StatementTexts>& statements) {
    if (statements.empty()) return true;
    BrokerTransaction transaction(broker_);
    groupLevel_ = connection_->TransactionLevel();
    for (const StatementTexts& texts : statements) {
      if (RunStatement(texts) == StatementOutcome::Aborted) {
        transaction.Rollback();
        return false;
      }
    }
    transaction.Commit();
    return true;
  }

  /// The statements that widen each column of kUnversionedWidenings that this database
  /// holds narrower than the schema declares.
  std::vector<StatementTexts> WideningSql() {
    std::vector<StatementTexts> statements;
    std::optional<schema::TableCatalog> tables;
    for (const UnversionedWidening& widening : kUnversionedWidenings) {
      const int32_t width = DeclaredWidth(widening.table, widening.column);
      if (width <= 0 || width >= widening.width) continue;
      if (!tables) tables = schema::TableCatalog::Final();
      const schema::TableDef* final = tables->Find(widening.table);
      if (!final) continue;
      // The table as this database holds it, so that the rebuild starts from its width.
      schema::TableDef before = *final;
      for (schema::Column& column : before.columns)
        if (schema::SameName(column.name, widening.column)) column.type.width = width;
      statements.push_back(dialect_.Schema().AlterColumnWidthSql(
          schema::AlterColumnWidth{widening.table, widening.column, widening.width}, before));
    }
    return statements;
  }

  /// The statements that replace each reshaped index that this database holds with
  /// other columns, or lacks.
  std::vector<StatementTexts> ReshapeSql() {
    std::vector<StatementTexts> statements;
    for (const SchemaPlan::IndexReshape& reshape : plan_.IndexReshapes()) {
      const std::optional<std::vector<std::string>> columns = IndexColumns(reshape.columnsSql);
      if (!columns || std::ranges::equal(*columns, reshape.index.columns, schema::SameName)) continue;
      statements.push_back(reshape.replaceSql);
    }
    return statements;
  }

  /// The statements that make each exact text of the extra tables compare exactly where
  /// this database still compares it without case.
  std::vector<StatementTexts> ExactTextSql() {
    std::vector<StatementTexts> statements;
    for (const SchemaPlan::ExactText& text : plan_.ExactTexts()) {
      const std::optional<int64_t> ignoresCase = ReadNumber(text.ignoresCaseSql);
      if (ignoresCase && *ignoresCase != 0) statements.push_back(text.replaceSql);
    }
    return statements;
  }

  /// The columns of an index as the database holds it (none when it is missing); nothing
  /// when they cannot be read (the failure is shown, and the index is left as it is).
  std::optional<std::vector<std::string>> IndexColumns(const std::string& sql) {
    return ReadShowingFailure([&] {
      std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
      recordset->Open(sql, connection_, ado::adOpenForwardOnly, ado::adLockReadOnly);
      std::vector<std::string> columns;
      for (; !recordset->Eof(); recordset->MoveNext()) columns.push_back(recordset->Fields(0).Value().toText());
      recordset->Close();
      return columns;
    });
  }

  /// The declared width of a text column as the database holds it; 0 when it cannot be
  /// read (the failure is shown, and the column is left as it is).
  int32_t DeclaredWidth(const char* table, const char* column) {
    // From the catalog where the backend can, so that a look locks no table at all.
    if (const std::string sql = dialect_.Schema().DeclaredWidthSql(table, column); !sql.empty())
      return static_cast<int32_t>(ReadNumber(sql).value_or(0));
    return ReadShowingFailure([&] {
             std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
             recordset->Open("Select " + dialect_.Schema().Identifier(column) + " from " +
                                 dialect_.Schema().Identifier(table) + " where 1 = 2",
                             connection_, ado::adOpenDynamic, ado::adLockOptimistic);
             const int32_t width = recordset->Fields(column).DefinedSize();
             recordset->Close();
             return width;
           })
        .value_or(0);
  }

  /// What `read` answers, read under a savepoint of its own (PostgreSQL refuses every later
  /// statement of a transaction in which one failed); a failure is shown and answers nothing.
  /// While the pass looks before it begins, read as Quietly reads and noted as unknown.
  template <typename Read>
  std::optional<std::invoke_result_t<Read>> ReadShowingFailure(Read read) {
    if (looking_) {
      std::optional<std::invoke_result_t<Read>> value = Quietly(read);
      unknown_ = unknown_ || !value;
      return value;
    }
    BrokerTransaction savepoint(broker_);
    try {
      std::invoke_result_t<Read> value = read();
      savepoint.Commit();
      return value;
    } catch (const std::exception& e) {
      savepoint.Rollback();
      RethrowLockWaitEnd(e);
      BrokerMsgBox(ErrorDescription(e));
      return std::nullopt;
    }
  }

  /// What `read` answers, or nothing when it fails, with no word said. Outside a transaction
  /// it reads on its own, taking no write lock (SQLite begins every transaction with one);
  /// inside one, under a savepoint. A wait for another program's lock that ends raises.
  template <typename Read>
  std::optional<std::invoke_result_t<Read>> Quietly(Read read) {
    std::optional<BrokerTransaction> savepoint;
    if (connection_->TransactionLevel() > 0) savepoint.emplace(broker_);
    try {
      std::invoke_result_t<Read> value = read();
      if (savepoint) savepoint->Commit();
      return value;
    } catch (const std::exception& e) {
      if (savepoint) savepoint->Rollback();
      RethrowLockWaitEnd(e);
      return std::nullopt;
    }
  }

  /// The steps of one group and its mark, in one transaction; false when the run ends.
  bool RunGroup(const schema::StepGroup& group) {
    BrokerTransaction transaction(broker_);
    groupLevel_ = connection_->TransactionLevel();
    for (const schema::Step& step : group.steps) {
      switch (step.Kind()) {
        case schema::StepKind::Script:
          if (Gate(step.version) && !RunScript(plan_.StepSql(step))) {
            transaction.Rollback();
            return false;
          }
          break;
        case schema::StepKind::Seed:
          if (std::optional<std::string> failure = RunSeed(step)) {
            // Rolled back, and shown once the pass has let its lock go, so that the box
            // waits on a database that is free again.
            transaction.Rollback();
            afterPass_ = std::move(failure);
            return false;
          }
          break;
        case schema::StepKind::Mark:
          SetDbVersion(step.version);
          break;
      }
    }
    transaction.Commit();
    return true;
  }

  /// A script step's statements in order; false when the clerk aborted.
  bool RunScript(const std::vector<StatementTexts>& statements) {
    for (const StatementTexts& texts : statements)
      if (RunStatement(texts) == StatementOutcome::Aborted) return false;
    return true;
  }

  /// One statement (all its texts) under a savepoint. A failure rolls the savepoint
  /// back and asks the clerk: Retry runs it again, Ignore skips it, Abort ends the group.
  StatementOutcome RunStatement(const StatementTexts& texts) {
    for (;;) {
      std::string failed;
      std::string description;
      {
        BrokerTransaction savepoint(broker_);
        try {
          for (const std::string& text : texts) {
            failed = text;
            connection_->Execute(text, -1);
          }
          savepoint.Commit();
          return StatementOutcome::Done;
        } catch (const std::exception& e) {
          description = ErrorDescription(e);
          savepoint.Rollback();
          RethrowLockWaitEnd(e);
          // Some failures make the database drop the whole transaction: the group can
          // no longer land as one, so the run ends and the dispatch reports why.
          if (connection_->TransactionBroken() || connection_->TransactionLevel() < groupLevel_) throw;
        }
      }
      const int32_t answer = BrokerMsgBox("Error occurred during database update\r\nWhile executing: " + failed +
                                              "\r\n\r\n" + description,
                                          vbAbortRetryIgnore + vbCritical, kUpdateErrorTitle, BoxTiming::Now);
      if (answer == vbRetry) continue;
      return answer == vbIgnore ? StatementOutcome::Ignored : StatementOutcome::Aborted;
    }
  }

  /// A seed step behind its gate (a gate per row when the step asks for it); answers the
  /// error's description when the database refused a row.
  std::optional<std::string> RunSeed(const schema::Step& step) {
    const schema::SeedStep& seed = *step.Seed();
    if (!seed.gatePerRow) return Gate(step.version) ? InsertSeedRows(seed, 0, seed.rows.size()) : std::nullopt;
    for (std::size_t row = 0; row < seed.rows.size(); ++row) {
      if (!Gate(step.version)) continue;
      if (std::optional<std::string> failure = InsertSeedRows(seed, row, row + 1)) return failure;
    }
    return std::nullopt;
  }

  /// Adds rows [first, end) of a seed through a recordset; answers the error's
  /// description when the database refused one.
  std::optional<std::string> InsertSeedRows(const schema::SeedStep& seed, std::size_t first, std::size_t end) {
    // The agency's words are asked for before the table is touched: a failure to get
    // them is not the seed's and ends the run through the dispatch.
    const schema::TermResolver vernacular = [this](eVernacular term) { return broker_.Vernacular(term); };
    std::vector<std::vector<schema::ResolvedValue>> rows;
    for (std::size_t row = first; row < end; ++row) rows.push_back(seed.ResolveRow(row, vernacular));
    try {
      std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
      recordset->Open("Select * from " + dialect_.Schema().Identifier(seed.table) + " where 1 = 2", connection_,
                      ado::adOpenDynamic, ado::adLockOptimistic);
      for (const std::vector<schema::ResolvedValue>& row : rows) {
        recordset->AddNew();
        for (std::size_t column = 0; column < seed.columns.size(); ++column)
          recordset->Fields(seed.columns[column]).setValue(ToVariant(row[column]));
        recordset->Update();
      }
      recordset->Close();
    } catch (const std::exception& e) {
      RethrowLockWaitEnd(e);
      return ErrorDescription(e);
    }
    return std::nullopt;
  }

  /// The gate: whether `step` is newer than the version the database records. A missing
  /// Version table lets the step run; any other failure is shown and skips the step.
  bool Gate(const schema::Version& step) {
    // Under a savepoint: a failed read must not cost the group its transaction (PostgreSQL
    // refuses every later statement of a transaction in which one failed).
    BrokerTransaction savepoint(broker_);
    try {
      std::shared_ptr<ado::Recordset> recordset = OpenVersion();
      schema::Version stored;
      if (!recordset->Eof()) {
        stored.Major = recordset->Fields("Major").Value().toInteger();
        stored.Minor = recordset->Fields("Minor").Value().toInteger();
        stored.Release = recordset->Fields("Release").Value().toInteger();
      }
      recordset->Close();
      savepoint.Commit();
      return step.Number() > stored.Number();
    } catch (const std::exception& e) {
      savepoint.Rollback();
      RethrowLockWaitEnd(e);
      if (IsMissingTable(e)) return true;
      if (!IsIgnored(e)) BrokerMsgBox(ErrorDescription(e));
      return false;
    }
  }

  /// The version mark: raises the recorded version to `mark`, part by part, never
  /// lowering it; the first mark adds the row. A failure is shown and records nothing.
  void SetDbVersion(const schema::Version& mark) {
    BrokerTransaction savepoint(broker_);
    try {
      std::shared_ptr<ado::Recordset> recordset = OpenVersion();
      ado::Field& major = recordset->Fields("Major");
      ado::Field& minor = recordset->Fields("Minor");
      ado::Field& release = recordset->Fields("Release");
      if (recordset->Eof()) {
        recordset->AddNew();
        major.setValue(Variant(int16_t{0}));
        minor.setValue(Variant(int16_t{0}));
        release.setValue(Variant(int16_t{0}));
      }
      if (major.Value().toInteger() < mark.Major) {
        major.setValue(Variant(mark.Major));
        minor.setValue(Variant(mark.Minor));
        release.setValue(Variant(mark.Release));
      }
      if (major.Value().toInteger() == mark.Major && minor.Value().toInteger() < mark.Minor) {
        minor.setValue(Variant(mark.Minor));
        release.setValue(Variant(mark.Release));
      }
      if (major.Value().toInteger() == mark.Major && minor.Value().toInteger() == mark.Minor &&
          release.Value().toInteger() < mark.Release)
        release.setValue(Variant(mark.Release));
      recordset->Update();
      recordset->Close();
      savepoint.Commit();
    } catch (const std::exception& e) {
      savepoint.Rollback();
      RethrowLockWaitEnd(e);
      if (!IsMissingTable(e) && !IsIgnored(e)) BrokerMsgBox(ErrorDescription(e));
    }
  }

  std::shared_ptr<ado::Recordset> OpenVersion() {
    std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
    recordset->Open("Select * from Version", connection_, ado::adOpenDynamic, ado::adLockOptimistic);
    return recordset;
  }

  bool IsMissingTable(const std::exception& e) const {
    const auto* error = dynamic_cast<const Error*>(&e);
    return error && (error->number() == kTableMissing || dialect_.IsMissingTable(*error));
  }

  static bool IsIgnored(const std::exception& e) {
    const auto* error = dynamic_cast<const Error*>(&e);
    return error && error->number() == kIgnoredVersionError;
  }

  Broker& broker_;
  std::shared_ptr<ado::Connection> connection_;
  const Dialect& dialect_;
  const SchemaPlan& plan_;
  /// The connection's nesting level of the transaction the statements run in.
  int32_t groupLevel_ = 0;
  /// What the pass ended with, shown once its lock is let go.
  std::optional<std::string> afterPass_;
  /// The indexes left unusable, said once the lock is let go.
  std::optional<std::string> unusable_;
  /// Whether the pass is looking before it begins, and whether a read failed meanwhile.
  bool looking_ = false;
  bool unknown_ = false;
};

// Answers True once the pass has run (to its end, or to the end a failing step's box told),
// False when the clerk stopped waiting for another program's pass (nothing was changed, and
// no box said so); a pass that could not run raises, and the dispatch answers Nothing after
// its box.
Variant UpgradeDatabase(Broker& broker, const std::vector<Variant>&) {
  // The keys (the program's own version) are converted by the dispatch and not read.
  return Variant(SchemaUpgrade(broker).Run());
}

}  // namespace

void RegisterSchemaUpgradeRequests(RequestHandlers& handlers) { handlers.Set(bkrDB_Upgrade, &UpgradeDatabase); }

}  // namespace tw
