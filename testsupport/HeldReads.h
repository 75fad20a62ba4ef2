// Another program that writes a table (on PostgreSQL keeping the program's reads of it out), and
// the clerk who stops each wait the program shows for it: for the tests of what a screen shows of
// reads that were stopped.
#pragma once

#include <memory>
#include <string>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "testsupport/TestDatabase.h"
#include "ui/QuestionGuard.h"

namespace tw::test {

/// Another program that writes `table` until End, as a HotSync's step does: on PostgreSQL it
/// also locks the table whole, which keeps the program's reads of it out (a row lock would not);
/// on SQLite it holds the write lock with a change of `column`, which keeps no reader out.
class TableHeld {
 public:
  TableHeld(const TestDatabase& database, const std::string& table, const std::string& column)
      : other_(database.open()), keepsReadersOut_(database.backend() == ado::Backend::PostgreSQL) {
    other_->BeginTrans();
    other_->Execute("UPDATE " + table + " SET " + column + " = " + column);
    if (keepsReadersOut_) other_->Execute("LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE");
  }
  ~TableHeld() { End(); }
  TableHeld(const TableHeld&) = delete;
  TableHeld& operator=(const TableHeld&) = delete;

  /// Whether the program's reads of the table wait for it.
  bool KeepsReadersOut() const { return keepsReadersOut_; }

  /// The other program ends: it undoes its work.
  void End() {
    if (!other_) return;
    if (other_->TransactionLevel() > 0) other_->RollbackTrans();
    other_.reset();
  }

 private:
  std::shared_ptr<ado::Connection> other_;
  bool keepsReadersOut_;
};

/// The clerk at the program's wait box ("frmWaiting"): counts each wait that shows and stops
/// it with Escape once the box hears keys.
class WaitStopper {
 public:
  WaitStopper() {
    look_.setInterval(0);
    QObject::connect(&look_, &QTimer::timeout, [this] {
      QWidget* box = Box();
      if (box && !showing_) ++shown_;
      showing_ = box != nullptr;
      if (box && QuestionHearsKeys(box)) QTest::keyClick(box, Qt::Key_Escape);
    });
    look_.start();
  }

  /// How many waits showed their box.
  int shown() const { return shown_; }

  /// The wait box while it shows.
  static QWidget* Box() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window->objectName() == QLatin1String("frmWaiting") && window->isVisible()) return window;
    return nullptr;
  }

 private:
  QTimer look_;
  int shown_ = 0;
  bool showing_ = false;
};

}  // namespace tw::test
