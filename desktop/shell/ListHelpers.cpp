// Filling and sizing list views from recordsets.
#include "desktop/shell/ListHelpers.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include <QAbstractItemModel>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QVBoxLayout>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "broker/BrokerMessageBox.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// Type codes of the data layer that have no enumerator of their own there.
constexpr int32_t kDate = 7;
constexpr int32_t kWChar = 130;
constexpr int32_t kDBDate = 133;
constexpr int32_t kDBTime = 134;
constexpr int32_t kVarWChar = 202;
constexpr int32_t kLongVarWChar = 203;

// Right-aligns text in a column of `width` characters by adding blanks in front. Text at or past
// the width comes back whole and is never cut: "12.50" at width 10 gets five blanks.
QString PadLeft(const std::string& text, int width) {
  QString s = QString::fromStdString(text);
  return s.size() >= width ? s : QString(width - s.size(), QLatin1Char(' ')) + s;
}

// A column counts as money when its upper-cased name contains any of these words anywhere. So
// "TotalAmt" and "amount_due" both match, and so does any name that merely holds those letters.
bool IsMoneyName(const std::string& name) {
  QString upper = QString::fromStdString(name).toUpper();
  for (const char* word : {"AMT", "AMOUNT", "EXTPRICE", "UNITPRICE"})
    if (upper.contains(QLatin1String(word))) return true;
  return false;
}

// A number as a format of "#" characters writes it: rounded to a whole number (halves away
// from zero), no separators, nothing at all for zero.
std::string WholeNumberText(const Variant& value) {
  if (value.isNull() || value.isEmpty()) return {};
  double rounded = std::round(value.toDouble());
  // After rounding, 0.4 and -0.4 both become 0 and so show as empty, just like a true zero.
  if (rounded == 0) return {};
  return NumberText(rounded);
}

// Null, and a serial at or below 0, show as a single blank. A serial above 1 holds a date and is
// written as one. A serial in (0, 1] is a time of day alone and is written as a time.
std::string DateCellText(const Variant& value) {
  if (value.isNull()) return " ";
  double serial = value.toDate();
  if (serial <= 0) return " ";
  if (serial > 1) return FormatDate(value);
  return FormatTime(value);
}

enum class Kind { Number, Currency, Date, Text, Time, Unknown };

// Maps a declared column type to the way its cells are written. The named enumerators and the
// local codes above share one switch. Any other type is Unknown, which ListCellText reports to the
// clerk.
Kind KindOf(int32_t type) {
  switch (type) {
    case ado::adSmallInt:
    case ado::adInteger:
    case ado::adSingle:
    case ado::adDouble:
    case ado::adBigInt:
      return Kind::Number;
    case ado::adCurrency:
      return Kind::Currency;
    case kDate:
    case kDBDate:
    case ado::adDBTimeStamp:
      return Kind::Date;
    case ado::adChar:
    case kWChar:
    case ado::adVarChar:
    case ado::adLongVarChar:
    case kVarWChar:
    case kLongVarWChar:
      return Kind::Text;
    case kDBTime:
      return Kind::Time;
    default:
      return Kind::Unknown;
  }
}

// A computed column carries no declared type: it is shown by the kind of value it holds.
Kind KindOfValue(const Variant& value) {
  switch (value.type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
      return Kind::Number;
    case VarType::Currency:
      return Kind::Currency;
    case VarType::Date:
      return Kind::Date;
    // Empty and Null count as text, so an empty computed cell shows as empty text rather than
    // raising the unrecognized-datatype message.
    case VarType::Empty:
    case VarType::Null:
    case VarType::String:
      return Kind::Text;
    default:
      return Kind::Unknown;
  }
}

}  // namespace

// Number, currency and text kinds pad to the field's defined size, capped at 255. A number column
// with a money name pads to 10 instead. A variant-typed column is judged by its current value, so
// its kind can change from row to row.
QString ListCellText(ado::Field& field) {
  const Variant& value = field.Value();
  const int width = std::min<int32_t>(field.DefinedSize(), 255);
  Kind kind = field.Type() == ado::adVariant ? KindOfValue(value) : KindOf(field.Type());
  switch (kind) {
    case Kind::Number:
      if (IsMoneyName(field.Name())) return PadLeft(FormatMoney(value), 10);
      return PadLeft(WholeNumberText(value), width);
    case Kind::Currency:
      return PadLeft(FormatMoney(value), width);
    case Kind::Date:
      return QString::fromStdString(DateCellText(value));
    case Kind::Text:
      return Text(value);
    case Kind::Time:
      if (value.isNull()) return {};
      return QString::fromStdString(tw::FormatDate(value.toDate(), ExpandNamedFormat("Short Time")));
    case Kind::Unknown:
      break;
  }
  // Reached only for the Unknown kind. The message box comes up once for each such cell, and the
  // cell comes back empty, which FillListView then writes as a blank.
  UI().MsgBox(QStringLiteral("Unrecognized Datatype"), vbOKOnly, QString());
  return {};
}

void FillListView(QTreeWidget& list, ado::Recordset& rs, const std::vector<std::string>& names) {
  const int columns = static_cast<int>(names.size());
  // Hold back repaints for the length of the fill; the visible state stays as it was.
  const bool updates = list.updatesEnabled();
  list.setUpdatesEnabled(false);
  list.clear();
  // Columns are only added here, never removed. A list that already has more columns than `names`
  // keeps its extra columns, and no data is written to them.
  if (list.columnCount() < columns) list.setColumnCount(columns);

  QList<QTreeWidgetItem*> rows;
  bool completed = false;
  try {
    // The fill starts at the first row wherever the cursor was. MoveFirst is skipped where Bof is
    // already true.
    if (!rs.Bof()) rs.MoveFirst();
    while (!rs.Eof()) {
      // Rows are gathered here and added in one call after the loop. So the rows read before a
      // failure are still shown.
      auto* row = new QTreeWidgetItem;
      rows.append(row);
      for (int i = 0; i < columns; ++i) {
        QString text;
        if (!rs.Fields().Exists(names[i])) {
          // A name the recordset has no column of puts a marker in that cell instead of stopping
          // the fill.
          text = QStringLiteral("??NAME??");
        } else {
          text = ListCellText(rs.Fields(names[i]));
        }
        // An empty text is written as one blank, so no cell of a filled row is empty.
        row->setText(i, text.isEmpty() ? QStringLiteral(" ") : text);
      }
      rs.MoveNext();
    }
    completed = true;
  } catch (const Error& e) {
    UI().MsgBox(QString::fromStdString(e.description()), vbOKOnly, QString());
  } catch (const std::exception& e) {
    UI().MsgBox(QString::fromUtf8(e.what()), vbOKOnly, QString());
  }
  list.addTopLevelItems(rows);
  if (completed) AutoSizeColumns(list);
  // The earlier update state is put back, so a caller that had already held back repaints keeps
  // them held back.
  list.setUpdatesEnabled(updates);
}

namespace {
const QString kNotReadName = QStringLiteral("lListNotRead");
}  // namespace

void ShowListNotRead(QTreeWidget& list, const QString& what) {
  list.clear();
  QString words;
  // The words depend on how the wait for the last request ended: stopped by the clerk, run out
  // while the database was busy, or no wait at all.
  switch (LastRequestWaitEnd()) {
    case RequestWaitEnd::Stopped:
      words = what + QStringLiteral(" was stopped before anything was read; nothing is listed.");
      break;
    case RequestWaitEnd::RanOut:
      words = what + QStringLiteral(" was not read: another program kept the database busy; nothing is listed.");
      break;
    case RequestWaitEnd::None:
      words = what + QStringLiteral(" could not be read; nothing is listed.");
      break;
  }
  QWidget* viewport = list.viewport();
  auto* note = new QLabel(words, viewport);
  note->setObjectName(kNotReadName);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignCenter);
  note->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A layout the viewport already has is reused; otherwise a vertical one is made for it. Either
  // way the note is centred over the empty rows and lets mouse clicks pass to the list.
  auto* layout = viewport->layout() ? viewport->layout() : new QVBoxLayout(viewport);
  layout->addWidget(note);
  note->show();
  // Any change of the list's rows (a read, a clearing) takes the words away.
  auto gone = [note] {
    note->hide();
    note->deleteLater();
  };
  // The note is the context of both connections, so they end when the note is deleted. A model
  // reset or any inserted rows hide it at once and delete it later.
  QObject::connect(list.model(), &QAbstractItemModel::modelReset, note, gone);
  QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, note, gone);
}

// Only a note still shown counts. A hidden one waiting for deletion gives no words, and a list
// with no note gives empty text.
QString ListNotReadWords(const QTreeWidget& list) {
  for (const QLabel* note : list.viewport()->findChildren<QLabel*>(kNotReadName, Qt::FindDirectChildrenOnly))
    if (!note->isHidden()) return note->text();
  return {};
}

// Fetches each field of the collection by index once and drops the result, touching every column
// in order.
void VisitFields(ado::Recordset& rs) {
  ado::Fields& fields = rs.Fields();
  for (int32_t i = 0, n = fields.Count(); i < n; ++i) (void)fields.Item(i);
}

// Only columns whose header has text are sized to their contents; untitled ones keep their widths.
// A view without a model is left as it is.
void AutoSizeColumns(QTreeView& list) {
  QAbstractItemModel* model = list.model();
  if (!model) return;
  for (int i = 0, n = model->columnCount(); i < n; ++i) {
    if (!model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().isEmpty())
      list.resizeColumnToContents(i);
  }
}

}  // namespace tw
