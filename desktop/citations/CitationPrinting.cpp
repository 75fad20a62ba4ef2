// Printing a citation through the document engine.
#include "desktop/citations/CitationPrinting.h"

#include <cstdint>
#include <exception>
#include <string>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsPrtAssign.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/documents/Document.h"

namespace tw {
// Only the first colon splits, so "CA: California" gives "California" and "A:B:C" gives "B:C"; an
// item without a colon comes back whole.
QString StatePrintText(const QString& item) {
  const qsizetype colon = item.indexOf(QLatin1Char(':'));
  return colon < 0 ? item : item.mid(colon + 1).trimmed();
}

void PrintCitationDocument(const CitationBookmarkTexts& named, const std::shared_ptr<ado::Recordset>& row) {
  QString printer;
  int16_t bin = 0;
  // Fills printer from the CITATION assignment; PrintOut later receives that printer.
  clsPrtAssign().GetAssignment(QStringLiteral("CITATION"), printer, bin);

  const std::filesystem::path stored = GetBroker().DocPath(eDocCitation);
  std::unique_ptr<documents::Document> doc = documents::Document::Open(stored);
  // On a failed open the message names the path ResolveTemplate gives for the stored one, and
  // nothing prints.
  if (!doc) {
    const std::filesystem::path tried = documents::ResolveTemplate(stored);
    UI().MsgBox(QStringLiteral("Unable to load ") + QString::fromStdString(tried.string()) +
                    QStringLiteral(".  May be missing or corrupted"),
                vbOKOnly, QString());
    return;
  }
  try {
    for (const QString& name : doc->Bookmarks()) {
      // Names are upper-cased before lookup, so bookmark "Book" matches key "BOOK", and a named
      // text wins over a column of the same name.
      const auto text = named.find(name.toUpper());
      if (text != named.end()) {
        doc->SetBookmarkText(name, text->second);
      } else if (row && row->Fields().Exists(name.toStdString())) {
        doc->SetBookmarkText(name, Text(*row, name.toStdString().c_str()));
      } else {
        // The loop goes on after this message, so the remaining bookmarks are still filled and the
        // document still prints.
        UI().MsgBox(QStringLiteral("Unhandled bookmark in document: ") + name, vbOKOnly, QString());
      }
    }
    doc->PrintOut(printer);
  } catch (const std::exception& error) {
    // The program's own Error shows its description and source; any other exception shows what()
    // followed by an empty line.
    const auto* own = dynamic_cast<const Error*>(&error);
    UI().MsgBox(QString::fromStdString(own ? own->description() : std::string(error.what())) + QLatin1Char('\n') +
                    QString::fromStdString(own ? own->source() : std::string()),
                vbOKOnly, QString());
  }
}

}  // namespace tw
