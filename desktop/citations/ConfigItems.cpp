/*
 * Turns a configuration list's row into display text. FieldText maps Null or Empty column values
 * to an empty string, and ConfigItemText joins ElementText and Descr using that reading.
 */
#include "desktop/citations/ConfigItems.h"

#include "common/Variant.h"
#include "platform/ado/Recordset.h"

namespace tw {

QString FieldText(ado::Recordset& rs, const char* column) {
  const Variant& value = rs.Fields(column).Value();
  return value.isNull() || value.isEmpty() ? QString() : QString::fromStdString(value.toText());
}

QString ConfigItemText(ado::Recordset& rs) {
  const QString text = FieldText(rs, "ElementText");
  const QString descr = FieldText(rs, "Descr");
  if (text.isEmpty() || text.compare(descr, Qt::CaseInsensitive) == 0) return descr;
  return text + QStringLiteral(": ") + descr;
}

}  // namespace tw
