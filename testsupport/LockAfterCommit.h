// Other programs on a PostgreSQL server that make the program's first statement after a commit
// wait, with no box of the program's between the commit and that statement to take the lock in:
// for the tests of what a screen says of a step after stored work.
#pragma once

#include <memory>
#include <string>

#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "testsupport/HeldReads.h"
#include "testsupport/TestDatabase.h"
#include "ui/QuestionGuard.h"

namespace tw::test {

/// One program holds what the save needs (`hold`, run in its transaction), so that the save waits
/// inside its transaction; while it waits a second program (psql) asks for `table` whole, and the
/// server queues that ask behind the save. The first program then lets the save go on: as the
/// save commits the server grants the queued ask, before the program's next statement, and the
/// program's next read of `table` waits for psql; the clerk stops that wait (Escape in its box).
/// End, from the box that tells the stop, lets the tables go.
class LockAfterCommit {
 public:
  LockAfterCommit(const TestDatabase& database, const std::string& hold, std::string table)
      : holder_(database.open()), look_(database.open()), table_(std::move(table)) {
    holder_->BeginTrans();
    holder_->Execute(hold);
    const ado::ConnectionString server = ado::ConnectionString::Parse(TestDatabase::PostgreSQLServer());
    psql_.setProgram(QStringLiteral("psql"));
    psql_.setArguments({QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-h"),
                        QString::fromStdString(server.Get("Host", "127.0.0.1")), QStringLiteral("-p"),
                        QString::fromStdString(server.Get("Port", "5432")), QStringLiteral("-U"),
                        QString::fromStdString(server.Get("User ID", "postgres")), QStringLiteral("-d"),
                        QString::fromStdString(database.serverName())});
    clerk_.setInterval(0);
    QObject::connect(&clerk_, &QTimer::timeout, [this] { Look(); });
    clerk_.start();
  }
  ~LockAfterCommit() {
    clerk_.stop();
    End();
  }
  LockAfterCommit(const LockAfterCommit&) = delete;
  LockAfterCommit& operator=(const LockAfterCommit&) = delete;

  /// Whether the clerk stopped the wait of the read after the commit.
  bool Stopped() const { return stage_ == Stage::Stopped; }

  /// The other programs end: they undo their work.
  void End() {
    if (holder_ && holder_->TransactionLevel() > 0) holder_->RollbackTrans();
    if (psql_.state() == QProcess::NotRunning) return;
    psql_.write("ROLLBACK;\n");
    psql_.closeWriteChannel();
    // Bounded: psql ends at once once its input has ended.
    psql_.waitForFinished(60000);
  }

 private:
  enum class Stage { SaveWaits, TableAsked, SaveGoesOn, Stopped };

  // Whether a lock of `mode` on the table is asked for and not yet granted.
  bool Waiting(const char* mode) {
    auto rs = ado::Recordset::Create();
    rs->Open("select count(*) from pg_locks where not granted and relation = '" + table_ +
                 "'::regclass and mode = '" + mode + "'",
             look_, ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Fields(0).Value().toLong() > 0;
  }

  void Look() {
    QWidget* box = WaitStopper::Box();
    if (stage_ == Stage::SaveWaits && box) {
      psql_.start();
      psql_.write(("BEGIN;\nLOCK TABLE " + table_ + " IN ACCESS EXCLUSIVE MODE;\n").c_str());
      stage_ = Stage::TableAsked;
    } else if (stage_ == Stage::TableAsked && Waiting("AccessExclusiveLock")) {
      holder_->RollbackTrans();
      stage_ = Stage::SaveGoesOn;
    } else if (stage_ == Stage::SaveGoesOn && box && QuestionHearsKeys(box) && Waiting("AccessShareLock")) {
      QTest::keyClick(box, Qt::Key_Escape);
      stage_ = Stage::Stopped;
    }
  }

  std::shared_ptr<ado::Connection> holder_;
  std::shared_ptr<ado::Connection> look_;
  std::string table_;
  QProcess psql_;
  QTimer clerk_;
  Stage stage_ = Stage::SaveWaits;
};

}  // namespace tw::test
