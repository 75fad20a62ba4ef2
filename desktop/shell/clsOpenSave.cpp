// The open and save file dialogs: the "description|pattern" filter kept in its NUL-separated
// form and given to Qt's dialogs in theirs, and the chosen file's path split into results.
#include "desktop/shell/clsOpenSave.h"

#include <optional>

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "common/Error.h"
#include "ui/UserInterface.h"

namespace tw {

namespace {

const QChar kNul(u'\0');

// One file type in Qt's form: the description without a pattern list of its own in
// parentheses (Qt would read the patterns from there), then the real patterns.
QString QtEntry(QString description, const QString& pattern) {
  description = description.trimmed();
  if (description.endsWith(u')')) {
    const qsizetype open = description.lastIndexOf(u'(');
    if (open >= 0) description = description.left(open).trimmed();
  }
  QStringList patterns;
  for (QString one : pattern.split(u';', Qt::SkipEmptyParts)) {
    one = one.trimmed();
    if (one.isEmpty()) continue;
    // On Windows "*.*" matches every name; here it would miss names without a dot.
    patterns << (one == QLatin1String("*.*") ? QStringLiteral("*") : one);
  }
  if (patterns.isEmpty()) patterns << QStringLiteral("*");
  const QString list = patterns.join(u' ');
  if (description.isEmpty()) return list;
  return description + QStringLiteral(" (") + list + u')';
}

}  // namespace

clsOpenSave::clsOpenSave() : initDir_(QDir::homePath()) {
  setFilter(QStringLiteral("All Files (*.*)|*.*"));
}

void clsOpenSave::setFilter(const QString& value) {
  QString stored = value;
  stored.replace(u'|', kNul);
  const QString twoNuls(2, kNul);
  if (!stored.endsWith(twoNuls)) stored.append(kNul);
  if (!stored.endsWith(twoNuls)) stored.append(kNul);
  filter_ = stored;
}

QString clsOpenSave::Filter() const {
  QString text = filter_;
  text.replace(kNul, u'|');
  if (text.endsWith(u'|')) text.chop(1);
  if (text.endsWith(u'|')) text.chop(1);
  return text;
}

QString clsOpenSave::QtFilter() const { return ToQtFilter(Filter(), filterIndex_); }

QString clsOpenSave::ToQtFilter(const QString& pipeFilter, int first) {
  const QStringList items = pipeFilter.split(u'|');
  QStringList entries;
  for (qsizetype i = 0; i + 1 < items.size(); i += 2) entries << QtEntry(items[i], items[i + 1]);
  if (first > 1 && first <= entries.size()) entries.move(first - 1, 0);
  return entries.join(QStringLiteral(";;"));
}

QString clsOpenSave::FileName() const {
  const qsizetype nul = fileName_.indexOf(kNul);
  return nul < 0 ? fileName_ : fileName_.left(nul);
}

void clsOpenSave::ShowOpen() { Show(false); }

void clsOpenSave::ShowSave() { Show(true); }

void clsOpenSave::Show(bool save) {
  const QString proposed = FileName();
  if (proposed.size() > maxFileSize_ + 1)
    throw Error(kInvalidArgument, "Invalid procedure call or argument", "clsOpenSave");

  QString start = initDir_.trimmed();
  if (!proposed.isEmpty())
    start = QDir::isAbsolutePath(proposed) || start.isEmpty() ? proposed : QDir(start).filePath(proposed);

  const std::optional<QString> answer = save ? UI().GetSaveFileName(dialogTitle_, QtFilter(), start)
                                             : UI().GetOpenFileName(dialogTitle_, QtFilter(), start);
  QString path = answer ? answer->trimmed() : QString();
  if (save && !path.isEmpty() && !defaultExt_.isEmpty() && QFileInfo(path).suffix().isEmpty() &&
      !path.endsWith(u'.'))
    path += u'.' + defaultExt_;
  // The buffer holds MaxFileSize characters with the terminating NUL: a longer path fails
  // the dialog as a cancel does.
  if (path.isEmpty() || path.size() >= maxFileSize_) {
    if (save && cancelError_) throw Error(kCancelSelected, "Cancel was selected", "Run-time error");
    return;
  }

  const QFileInfo chosen(path);
  fileName_ = path;
  fileTitle_ = chosen.fileName();
  const qsizetype dot = fileTitle_.lastIndexOf(u'.');
  fileExt_ = dot < 0 ? 0 : static_cast<int16_t>(path.size() - fileTitle_.size() + dot + 1);
  initDir_ = chosen.absolutePath();
}

}  // namespace tw
