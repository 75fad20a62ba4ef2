// Values and columns as screen texts.
#include "desktop/shell/FieldText.h"

#include "common/Text.h"
#include "common/Variant.h"
#include "platform/ado/Recordset.h"

namespace tw {

QString Text(const Variant& value) { return Q(TextOrEmpty(value)); }

QString Text(ado::Recordset& rs, const char* column) { return Text(rs.Fields(column).Value()); }

QString ConfigItemText(ado::Recordset& rs) {
  const QString text = Text(rs, "ElementText");
  const QString descr = Text(rs, "Descr");
  // Both texts are read before the test. An empty ElementText, or one that equals Descr apart from
  // case (e.g. "cash" beside "Cash"), gives Descr alone, so no element shows its description
  // twice.
  if (text.isEmpty() || text.compare(descr, Qt::CaseInsensitive) == 0) return descr;
  return text + QStringLiteral(": ") + descr;
}

}  // namespace tw
