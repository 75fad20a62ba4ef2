// The program's texts in the agency's files and devices: Windows-1252 bytes.
#pragma once

#include <QByteArray>
#include <QString>

namespace tw {

/// Windows-1252 bytes as text.
QString FromWindows1252(const QByteArray& bytes);
/// Text as Windows-1252 bytes; a character the code page cannot hold becomes "?".
QByteArray ToWindows1252(const QString& text);

}  // namespace tw
