// The document engine: the program's printed documents (citations, receipts, letters) are
// HTML templates whose bookmarks are named anchors (<a name="BOOK">...</a>). A Document is
// an open copy of one template: its bookmarks are listed, read and filled, hidden, printed
// and saved as PDF; the template file itself is never written, and nothing inside a
// template is ever run (it is read as text and laid out as a page, nothing more).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QPrinter;

namespace tw::documents {

/// The HTML template a stored template name stands for. A name that is itself an HTML file
/// (".html" or ".htm") is kept; any other ("Citation.Doc", the names the agency's list holds)
/// becomes the ".html" file of the same base name in the same folder. The file is then found
/// in its folder without regard to letter case; when none matches, the path as it would be
/// named comes back (for the message that says it is missing). An empty path stays empty.
std::filesystem::path ResolveTemplate(const std::filesystem::path& stored);

/// Prints HTML on `printer` as a Document prints (the printer's paper, a 2 cm margin); false
/// when the printer cannot start a job.
bool PrintHtml(QPrinter& printer, const QString& html);
/// Prints HTML on the printer an assignment names, as Document::PrintOn does: one job.
bool PrintHtmlOn(const QString& html, const QString& printerName);
/// As PrintHtmlOn, but a print that does not complete raises tw::Error 482 whose description
/// says why (no such printer, no default printer, a capture folder that cannot be written,
/// a job the printer refused); nothing then reaches the printer.
void PrintHtmlOut(const QString& html, const QString& printerName);

/// One open copy of a template. Closing (or destroying) it drops the copy.
class Document {
 public:
  /// Opens a copy of the template `path` names, after ResolveTemplate. nullptr when the
  /// file is missing, unreadable, not a regular file, no HTML text (a binary file such as a
  /// Word document), or a database file this process has open or one beside it (never
  /// opened).
  static std::unique_ptr<Document> Open(const std::filesystem::path& path);

  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  /// The HTML file the copy was taken from.
  const std::filesystem::path& Path() const { return path_; }

  /// The names of the bookmarks, in document order, as the template writes them.
  QStringList Bookmarks() const;

  /// The plain text of the first bookmark named `name` (upper-case comparison); empty when
  /// there is none.
  QString BookmarkText(const QString& name) const;

  /// Replaces the text of every bookmark named `name` (upper-case comparison) by `text`,
  /// taken as plain text. False when there is no such bookmark.
  bool SetBookmarkText(const QString& name, const QString& text);

  /// Hides (or shows again) every bookmark named `name`: a hidden bookmark stays in the
  /// document with its text and prints nothing. False when there is no such bookmark.
  bool SetBookmarkHidden(const QString& name, bool hidden);
  bool BookmarkHidden(const QString& name) const;

  /// The copy as HTML, with the bookmarks' present texts (hidden ones empty). A part of the
  /// template whose element carries the class "needs-NAME" (`<span class="needs-FEE">A fee
  /// of <a name="FEE"></a> is added.</span>`) is left out, element and all, when the bookmark
  /// NAME prints nothing: an empty or blank text, an amount of nought ("0", "0.00"), or
  /// hidden. So no sentence or label prints with a blank where its value should stand. A
  /// class "needs-A|B" keeps its part when one of A and B prints something; an element with
  /// several "needs-" classes needs each of them (`<span class="needs-LAST needs-FIRST">,
  /// </span>` prints the comma between two names only when both are there). A name no
  /// bookmark has leaves its part in. The element must have a closing tag (a span, a
  /// paragraph, a table row or cell, a div).
  QString Html() const;

  /// Prints the copy on `printer`, on that printer's paper size within a 2 cm margin (the
  /// printer's page margins are set to it). False when the printer cannot start a job.
  bool Print(QPrinter& printer) const;

  /// Prints on the printer named `printerName` (an assignment's printer): "DEFAULT" or an
  /// empty name is the current printer; a name no installed printer answers to (any case)
  /// prints on the current printer too, after one warning line on standard error. With the
  /// print capture on, the job becomes a new PDF file of the capture folder. False when no
  /// printer could be had or the job failed.
  bool PrintOn(const QString& printerName) const;
  /// As PrintOn, but a print that does not complete raises tw::Error 482 saying why (as
  /// PrintHtmlOut).
  void PrintOut(const QString& printerName) const;

  /// Writes the copy as a PDF file on Letter paper. False when the file cannot be written,
  /// and, before anything is opened, when it is a database file this process has open or one
  /// SQLite keeps beside it.
  bool SaveAsPdf(const std::filesystem::path& file) const;

  /// Drops the copy; the object then holds an empty document.
  void Close();

 private:
  // A piece of the template: literal HTML, or a bookmark with its anchor's opening tag,
  // its plain text (set by the program) or its original inner HTML, and its hidden flag.
  struct Piece {
    bool bookmark = false;
    QString html;     // literal HTML, or the bookmark's opening tag
    QString name;     // the bookmark's name as written
    QString key;      // the name upper-cased
    QString inner;    // the bookmark's original inner HTML
    QString text;     // the text set by the program
    bool textSet = false;
    bool hidden = false;
  };

  Document() = default;
  void Parse(const QString& html);
  /// Whether the bookmarks named `key` (upper-cased) print nothing; nullopt when none is.
  std::optional<bool> PrintsNothing(const QString& key) const;
  /// Whether an element of these classes is left out: one of its "needs-" classes names
  /// only bookmarks that print nothing.
  bool Unfilled(const QString& classes) const;
  /// `html` without the parts whose "needs-NAME" bookmark prints nothing.
  QString WithoutUnfilledParts(QString html) const;
  std::vector<Piece*> Named(const QString& name);
  std::vector<const Piece*> Named(const QString& name) const;

  std::filesystem::path path_;
  std::vector<Piece> pieces_;
};

}  // namespace tw::documents
