// Hover texts for a form's controls from the tool-tip file beside the program.
#include "desktop/shell/ToolTips.h"

#include <cmath>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Variant.h"
#include "desktop/shell/Ansi.h"
#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {

constexpr int32_t kFileAccessError = 75;


// The lines of a text whatever its line ends (LF, CR LF or CR).
QStringList LinesOf(const QString& text) {
  QString unified = text;
  unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  return unified.split(u'\n');
}

// The comma-separated fields of a line: blanks around an unquoted field are dropped; a
// quoted field may hold commas, "" stands for one quotation mark, and anything after its
// closing quotation mark up to the next comma is ignored.
QStringList FieldsOf(const QString& line) {
  QStringList fields;
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (true) {
    while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
    QString field;
    if (i < n && line[i] == u'"') {
      ++i;
      while (i < n) {
        if (line[i] == u'"') {
          if (i + 1 < n && line[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      while (i < n && line[i] != u',') ++i;
    } else {
      const qsizetype start = i;
      while (i < n && line[i] != u',') ++i;
      field = line.mid(start, i - start).trimmed();
    }
    fields << field;
    if (i >= n) break;
    ++i;  // the comma
  }
  return fields;
}

// A control array index as a 16-bit whole number; an empty field reads 0.
int16_t IndexOf(const QString& field) {
  if (field.trimmed().isEmpty()) return 0;
  const std::optional<double> number = ParseNumber(field.toStdString());
  if (!number) throw Error(err::TypeMismatch, "Type mismatch", "LoadToolTips");
  const std::optional<int16_t> index = num::TryWhole<int16_t>(*number);
  if (!index) throw Error(err::Overflow, "Overflow", "LoadToolTips");
  return *index;
}

}  // namespace

QString ToolTipsFile() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tooltips.csv"));
}

void LoadToolTips(QWidget* form, const QString& fileName) {
  if (!form || !Globals().ShowToolTips) return;
  const QString path = fileName.isEmpty() ? ToolTipsFile() : fileName;
  if (!QFileInfo::exists(path)) return;
  QString lastEntry;
  int lineNumber = 0;
  try {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
      throw Error(kFileAccessError, "Path/File access error", "LoadToolTips");
    QStringList lines = LinesOf(FromWindows1252(file.readAll()));
    // The last line end closes the last record rather than opening an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    const QString formName = form->objectName();
    for (const QString& line : lines) {
      ++lineNumber;
      if (line.trimmed().isEmpty()) continue;
      QStringList fields = FieldsOf(line);
      while (fields.size() < 5) fields << QString();
      // Another form's records and comments are never read further, whatever they hold.
      if (!fields[0].startsWith(QStringLiteral("frm")) || fields[0] != formName) continue;
      const int16_t index = IndexOf(fields[2]);
      QWidget* control = FindControl(*form, fields[1], index);
      if (!control || fields[4].isEmpty()) continue;
      QString tip = fields[4];
      control->setToolTip(tip.replace(QStringLiteral("<BR>"), QStringLiteral("\n")));
      lastEntry = fields[1] + u'(' + QString::number(index) + u')';
    }
  } catch (const Error& e) {
    UI().MsgBox(QString::fromStdString(e.description()) + QStringLiteral("\nLast processed entry: ") +
                    lastEntry + QStringLiteral("\nLine: ") + QString::number(lineNumber),
                vbOKOnly, QStringLiteral("While loading tool tips..."));
  }
}

}  // namespace tw
