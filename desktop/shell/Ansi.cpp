// Windows-1252 for Qt texts.
#include "desktop/shell/Ansi.h"

#include "common/Windows1252.h"

namespace tw {

QString FromWindows1252(const QByteArray& bytes) {
  // The explicit size passes every byte, embedded NULs included, and fromStdString reads the
  // converted text as UTF-8.
  return QString::fromStdString(Windows1252ToUtf8(std::string_view(bytes.constData(), bytes.size())));
}

QByteArray ToWindows1252(const QString& text) {
  // toStdString yields UTF-8, which the converter expects.
  return QByteArray::fromStdString(Utf8ToWindows1252(text.toStdString()));
}

}  // namespace tw
