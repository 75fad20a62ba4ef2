// A value or a column as the screens show it: Qt text from and to the system's texts,
// Null as empty, and a configuration list element as a list shows it.
#pragma once

#include <string>

#include <QString>

namespace ado {
class Recordset;
}

namespace tw {

class Variant;

/// The system's text (UTF-8) as Qt text, and back.
inline QString Q(const std::string& text) { return QString::fromStdString(text); }
inline std::string S(const QString& text) { return text.toStdString(); }

/// The value's text; empty for Null and Empty.
QString Text(const Variant& value);

/// The text of a column of the current row; empty for Null. Raises 3265 for a name the
/// recordset has no column of.
QString Text(ado::Recordset& rs, const char* column);

/// A list element as a list shows it: its ElementText, ": " and its Descr, or the Descr
/// alone when the ElementText is empty or equals the Descr without regard to case.
QString ConfigItemText(ado::Recordset& rs);

}  // namespace tw
