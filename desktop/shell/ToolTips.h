// Hover texts for a form's controls from the tool-tip file beside the program.
#pragma once

#include <QString>

class QWidget;

namespace tw {

/// The tool-tip file: "tooltips.csv" in the program's folder.
QString ToolTipsFile();

/// Sets the tool tips that `fileName` (empty: ToolTipsFile()) lists for `form`, while the
/// settings object's ShowToolTips is on; otherwise, or when the file does not exist, does
/// nothing. The file is Windows-1252 text with LF, CR LF or CR line ends, one record a line:
/// form name, control name, index in its control array (negative: not in an array; the
/// "Index" property of a control), a free field and the tip, where "<BR>" starts a new line.
/// Fields are separated by commas and may be quoted. Records for other forms, records whose
/// form name does not begin with "frm", controls the form lacks and empty tips change
/// nothing. An index in a record of this form that is not a 16-bit whole number, or a file
/// that cannot be read, shows a box titled "While loading tool tips..." naming the last
/// entry set and the line, and ends the loading; the tips already set stay.
void LoadToolTips(QWidget* form, const QString& fileName = QString());

}  // namespace tw
