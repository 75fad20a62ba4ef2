// Reading the configuration lists' rows as the citation screens show them.
#pragma once

#include <QString>

namespace ado {
class Recordset;
}

namespace tw {

/// The text of a column of the current row; empty for Null. Raises 3265 for a name the
/// recordset has no column of.
QString FieldText(ado::Recordset& rs, const char* column);

/// A list element as a list shows it: its ElementText, ": " and its Descr, or the Descr
/// alone when the ElementText is empty or equals the Descr without regard to case.
QString ConfigItemText(ado::Recordset& rs);

}  // namespace tw
