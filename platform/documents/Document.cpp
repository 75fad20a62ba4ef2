// The document engine: a template read as text, cut into literal HTML and bookmarks, and
// put together again with the bookmarks' texts for printing.
#include "platform/documents/Document.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <system_error>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"
#include "common/RegularFile.h"
#include "platform/printing/Printers.h"

namespace tw::documents {
namespace {

namespace fs = std::filesystem;

// The white border around every printed page (2 cm, the margin QTextDocument prints with).
constexpr double kPageMarginMm = 20;

// A print that did not complete: the run-time error "Printer error", with the reason.
constexpr int32_t kPrinterError = 482;
constexpr const char* kSource = "Document";

bool IsHtmlName(const fs::path& path) {
  const QString ext = QString::fromStdString(path.extension().string()).toLower();
  return ext == QLatin1String(".html") || ext == QLatin1String(".htm");
}

// The file of `folder` whose name equals `name` without regard to case; empty when none.
fs::path FindAnyCase(const fs::path& folder, const fs::path& name) {
  std::error_code ec;
  const fs::path exact = folder / name;
  if (fs::is_regular_file(exact, ec)) return exact;
  const QString wanted = QString::fromStdString(name.string()).toLower();
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (QString::fromStdString(it->path().filename().string()).toLower() == wanted &&
        it->is_regular_file(ec))
      return folder / it->path().filename();
  }
  return {};
}

// Reads the file's bytes; false when it cannot be read. A template is named by the
// database's lists: a name that leads to a database file this process has open is never
// opened (its close would drop SQLite's locks), and a named pipe or a device is never waited
// on.
bool ReadFile(const fs::path& path, std::string& bytes) { return ReadRegularFile(path, bytes); }

// Text put into a bookmark: plain text, its line breaks kept.
QString TextAsHtml(const QString& text) {
  QString html = text.toHtmlEscaped();
  html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return html;
}

}  // namespace

fs::path ResolveTemplate(const fs::path& stored) {
  if (stored.empty()) return {};
  fs::path wanted = stored;
  if (!IsHtmlName(wanted)) wanted.replace_extension(".html");
  const fs::path found = FindAnyCase(wanted.parent_path(), wanted.filename());
  return found.empty() ? wanted : found;
}

std::unique_ptr<Document> Document::Open(const fs::path& path) {
  const fs::path file = ResolveTemplate(path);
  std::string bytes;
  if (file.empty() || !fs::is_regular_file(file) || !ReadFile(file, bytes)) return nullptr;
  // A Word file or any other binary holds NUL bytes; an HTML template never does.
  if (bytes.find('\0') != std::string::npos) return nullptr;
  std::unique_ptr<Document> doc(new Document());
  doc->path_ = file;
  doc->Parse(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return doc;
}

Document::~Document() { Close(); }

void Document::Close() { pieces_.clear(); }

void Document::Parse(const QString& html) {
  static const QRegularExpression anchor(QStringLiteral("<a\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression nameAttr(QStringLiteral("\\bname\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression close(QStringLiteral("</a\\s*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression selfClosing(QStringLiteral("\\s*/\\s*>$"));
  qsizetype done = 0;
  auto literal = [&](qsizetype upTo) {
    if (upTo <= done) return;
    Piece text;
    text.html = html.mid(done, upTo - done);
    pieces_.push_back(std::move(text));
  };
  qsizetype from = 0;
  for (;;) {
    const QRegularExpressionMatch open = anchor.match(html, from);
    if (!open.hasMatch()) break;
    const QString tag = open.captured(0);
    const QRegularExpressionMatch name = nameAttr.match(tag);
    from = open.capturedEnd();
    if (!name.hasMatch()) continue;  // a link, not a bookmark
    // A self-closing anchor (<a name="X"/>) is an empty bookmark: what follows it is text
    // of the template, up to the next anchor's own end.
    const QRegularExpressionMatch selfClosed = selfClosing.match(tag);
    const QRegularExpressionMatch end = selfClosed.hasMatch() ? QRegularExpressionMatch() : close.match(html, from);
    const qsizetype innerEnd = end.hasMatch() ? end.capturedStart() : from;
    Piece mark;
    mark.bookmark = true;
    mark.html = selfClosed.hasMatch() ? tag.left(selfClosed.capturedStart()) + QLatin1Char('>') : tag;
    for (int i = 1; i <= 3; ++i)
      if (name.hasCaptured(i)) mark.name = name.captured(i);
    mark.key = mark.name.toUpper();
    mark.inner = html.mid(from, innerEnd - from);
    literal(open.capturedStart());
    pieces_.push_back(std::move(mark));
    from = end.hasMatch() ? end.capturedEnd() : from;
    done = from;
  }
  literal(html.size());
}

std::vector<Document::Piece*> Document::Named(const QString& name) {
  std::vector<Piece*> found;
  const QString key = name.toUpper();
  for (Piece& piece : pieces_)
    if (piece.bookmark && piece.key == key) found.push_back(&piece);
  return found;
}

std::vector<const Document::Piece*> Document::Named(const QString& name) const {
  std::vector<const Piece*> found;
  for (Piece* piece : const_cast<Document*>(this)->Named(name)) found.push_back(piece);
  return found;
}

QStringList Document::Bookmarks() const {
  QStringList names;
  for (const Piece& piece : pieces_)
    if (piece.bookmark) names.push_back(piece.name);
  return names;
}

QString Document::BookmarkText(const QString& name) const {
  const auto found = Named(name);
  if (found.empty()) return {};
  const Piece& piece = *found.front();
  return piece.textSet ? piece.text : QTextDocumentFragment::fromHtml(piece.inner).toPlainText();
}

bool Document::SetBookmarkText(const QString& name, const QString& text) {
  const auto found = Named(name);
  for (Piece* piece : found) {
    piece->text = text;
    piece->textSet = true;
  }
  return !found.empty();
}

bool Document::SetBookmarkHidden(const QString& name, bool hidden) {
  const auto found = Named(name);
  for (Piece* piece : found) piece->hidden = hidden;
  return !found.empty();
}

bool Document::BookmarkHidden(const QString& name) const {
  const auto found = Named(name);
  return !found.empty() && found.front()->hidden;
}

QString Document::Html() const {
  QString html;
  for (const Piece& piece : pieces_) {
    html += piece.html;
    if (!piece.bookmark) continue;
    if (!piece.hidden) html += piece.textSet ? TextAsHtml(piece.text) : piece.inner;
    html += QLatin1String("</a>");
  }
  return WithoutUnfilledParts(html);
}

std::optional<bool> Document::PrintsNothing(const QString& key) const {
  // An amount of nought ("0", "0.00", "$0.00", "-0.00") is no amount: a sentence about a fee
  // of nothing says nothing a reader needs.
  static const QRegularExpression nought(QStringLiteral("^[-+]?\\s*\\$?\\s*0+(?:[.,]0+)?$"));
  const auto found = Named(key);
  if (found.empty()) return std::nullopt;
  for (const Piece* piece : found) {
    if (piece->hidden) continue;
    const QString text =
        (piece->textSet ? piece->text : QTextDocumentFragment::fromHtml(piece->inner).toPlainText()).trimmed();
    if (!text.isEmpty() && !nought.match(text).hasMatch()) return false;
  }
  return true;
}

bool Document::Unfilled(const QString& classes) const {
  for (const QString& token : classes.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    if (!token.startsWith(QLatin1String("needs-"), Qt::CaseInsensitive)) continue;
    // "needs-A|B": one of the names printing something is enough.
    bool any = false;
    for (const QString& name : token.mid(6).split(QLatin1Char('|'), Qt::SkipEmptyParts))
      if (PrintsNothing(name.toUpper()) != true) any = true;
    if (!any) return true;
  }
  return false;
}

QString Document::WithoutUnfilledParts(QString html) const {
  static const QRegularExpression open(
      QStringLiteral("<([a-z][a-z0-9]*)\\b[^>]*\\bclass\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))[^>]*>"),
      QRegularExpression::CaseInsensitiveOption);
  qsizetype from = 0;
  for (QRegularExpressionMatch m = open.match(html, from); m.hasMatch(); m = open.match(html, from)) {
    if (!Unfilled(m.captured(2) + m.captured(3) + m.captured(4))) {
      from = m.capturedEnd();
      continue;
    }
    // The element ends at the closing tag that matches it, counting elements of its kind
    // opened inside it.
    const QString tag = m.captured(1);
    const QRegularExpression inner(QStringLiteral("<(/?)") + QRegularExpression::escape(tag) +
                                       QStringLiteral("\\b[^>]*>"),
                                   QRegularExpression::CaseInsensitiveOption);
    qsizetype end = html.size();
    int depth = 1;
    for (QRegularExpressionMatch t = inner.match(html, m.capturedEnd()); t.hasMatch();
         t = inner.match(html, t.capturedEnd())) {
      depth += t.captured(1).isEmpty() ? 1 : -1;
      if (depth == 0) {
        end = t.capturedEnd();
        break;
      }
    }
    html.remove(m.capturedStart(), end - m.capturedStart());
    from = m.capturedStart();
  }
  return html;
}

bool PrintHtml(QPrinter& printer, const QString& html) {
  if (!printer.isValid()) return false;
  // Laid out on the printer's own page, so the text is measured in its resolution and the
  // document counts as paginated: QTextDocument then adds no page numbers of its own.
  printer.setPageMargins(QMarginsF(kPageMarginMm, kPageMarginMm, kPageMarginMm, kPageMarginMm),
                         QPageLayout::Millimeter);
  QTextDocument page;
  page.documentLayout()->setPaintDevice(&printer);
  page.setHtml(html);
  page.setDocumentMargin(0);
  page.setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
  page.print(&printer);
  return printer.printerState() != QPrinter::Error && printer.printerState() != QPrinter::Aborted;
}

void PrintHtmlOut(const QString& html, const QString& printerName) {
  QString name = printerName;
  if (IsDefaultPrinterName(name)) {
    name = QString::fromLatin1(kDefaultPrinterName);
  } else {
    const QString installed = FindPrinterName(name);
    if (installed.isEmpty()) {
      std::fprintf(stderr, "Printer \"%s\" not found: printing on the default printer\n", qPrintable(name.trimmed()));
      name = QString::fromLatin1(kDefaultPrinterName);
    } else {
      name = installed;
    }
  }
  QString failure;
  std::unique_ptr<QPrinter> printer = OpenPrinter(name, &failure);
  if (!printer) throw Error(kPrinterError, failure.toStdString(), kSource);
  if (!PrintHtml(*printer, html)) {
    const bool captured = printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty();
    // A capture file the job could not finish is no printout.
    if (captured) QFile::remove(printer->outputFileName());
    throw Error(kPrinterError,
                (captured ? QStringLiteral("The print job could not be written to ") + printer->outputFileName()
                          : QStringLiteral("The printer \"") + printer->printerName() +
                                QStringLiteral("\" did not take the print job"))
                    .toStdString(),
                kSource);
  }
}

bool PrintHtmlOn(const QString& html, const QString& printerName) {
  try {
    PrintHtmlOut(html, printerName);
    return true;
  } catch (const Error& e) {
    if (e.number() != kPrinterError) throw;
    return false;
  }
}

bool Document::Print(QPrinter& printer) const { return PrintHtml(printer, Html()); }

bool Document::PrintOn(const QString& printerName) const { return PrintHtmlOn(Html(), printerName); }

void Document::PrintOut(const QString& printerName) const { PrintHtmlOut(Html(), printerName); }

bool Document::SaveAsPdf(const fs::path& file) const {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  if (OpenDatabaseFileRefusal(file.string())) return false;
  printer.setOutputFileName(QString::fromStdString(file.string()));
  return Print(printer) && fs::exists(file);
}

}  // namespace tw::documents
