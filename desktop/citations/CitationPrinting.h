// Printing a citation on the citation template: the screen hands over what it shows under
// the template's named bookmarks, the stored row supplies every other bookmark by column.
#pragma once

#include <map>
#include <memory>

#include <QString>

namespace ado {
class Recordset;
}

namespace tw {

/// The texts of the named bookmarks, by upper-cased bookmark name ("BOOK", "TICKET", ...).
using CitationBookmarkTexts = std::map<QString, QString>;

/// The text a state list item prints: what follows its first ":", trimmed; the whole item
/// when it holds no ":".
QString StatePrintText(const QString& item);

/// Prints the citation template (document type 1) on the "CITATION" printer assignment:
/// each bookmark takes its text from `named` by its upper-cased name, else the value of the
/// column of `row` with the bookmark's name (empty for Null), else the clerk is told it is
/// not handled and the others still print. A template that cannot be loaded is reported and
/// nothing prints; so is an error met while filling it.
void PrintCitationDocument(const CitationBookmarkTexts& named, const std::shared_ptr<ado::Recordset>& row);

}  // namespace tw
