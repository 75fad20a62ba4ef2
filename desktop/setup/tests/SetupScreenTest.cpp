// The fixture of the setup editors' tests.
#include "desktop/setup/tests/SetupScreenTest.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/frmMain.h"
#include "ui/UserInterface.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw::test {

// Registers the setup screens with the screen fixture, then offers helpers that read the main
// window's enabled Edit menu commands, run statements on the test's connection, type and press
// keys, and flatten database rows or tree rows into text joined by "|". The overview stops short
// because the constructor runs before any test and takes no other state.
SetupScreenTest::SetupScreenTest() { AddSetupScreens(screens); }

std::string SetupScreenTest::Commands() const {
  std::string on;
  for (const char* word : {"New", "Open", "Edit", "Save", "Delete", "Print", "Find", "Next", "Prior"}) {
    auto* item = main->findChild<QAction*>(QStringLiteral("mnuEdit") + QString::fromLatin1(word));
    // A word counts only if its mnuEdit action exists and is enabled, so only Open and Find on
    // gives "Open Find".
    if (item && item->isEnabled()) on += (on.empty() ? "" : " ") + std::string(word);
  }
  return on;
}

std::vector<std::string> SetupScreenTest::Rows(const std::string& sql) {
  std::vector<std::string> rows;
  auto rs = ado::Recordset::Create();
  rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
  for (; !rs->Eof(); rs->MoveNext()) {
    std::string row;
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
      const Variant& value = rs->Fields(i).Value();
      // A null field becomes "NULL", so it reads differently from an empty text.
      row += (i ? "|" : "") + (value.isNull() ? std::string("NULL") : value.toText());
    }
    rows.push_back(row);
  }
  return rows;
}

void SetupScreenTest::Exec(const std::string& sql) { db()->Execute(sql); }

void SetupScreenTest::Type(QWidget* box, const QString& text) {
  box->setFocus();
  // Selecting all first makes the typed keys replace the line's text; other widgets get the keys
  // without clearing.
  if (auto* line = qobject_cast<QLineEdit*>(box)) line->selectAll();
  QTest::keyClicks(box, text);
}

void SetupScreenTest::Press(Qt::Key key) { UI().SendKey(key, Qt::NoModifier); }

std::vector<std::string> SetupScreenTest::ListRows(QWidget* list) {
  std::vector<std::string> rows;
  auto* tree = qobject_cast<QTreeWidget*>(list);
  // A widget that is not a QTreeWidget leaves tree null, so the loop never runs and no rows come
  // back.
  for (int r = 0; tree && r < tree->topLevelItemCount(); ++r) {
    std::string row;
    for (int c = 0; c < tree->columnCount(); ++c)
      row += (c ? "|" : "") + tree->topLevelItem(r)->text(c).trimmed().toStdString();
    rows.push_back(row);
  }
  return rows;
}

}  // namespace tw::test
