/*
 * Collects court letters one at a time and prints them together as one job. A LetterDocument holds
 * one open template and a printer name, and Run acts on a method name. "InsertData" fills the
 * template's sixteen bookmarks and keeps the body of the result. "finish" joins the kept bodies
 * inside the template's head and body frame, prints them and clears them. "clearData" drops the
 * kept letters.
 */
#include "platform/documents/LetterActions.h"

#include <QRegularExpression>

#include "common/Error.h"
#include "platform/documents/Document.h"

namespace tw::documents {
namespace {

constexpr const char* kSource = "LetterDocument";

// A document's HTML cut around the inside of its body: what comes before (the head with its
// styles, the body tag), the body's content, what comes after.
struct Cut {
  QString before, body, after;
};

Cut CutBody(const QString& html) {
  static const QRegularExpression body(QStringLiteral("^(.*<body[^>]*>)(.*)(</body>.*)$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch match = body.match(html);
  // With no body tags, the whole HTML counts as the body, with nothing before or after it.
  if (!match.hasMatch()) return {QString(), html, QString()};
  return {match.captured(1), match.captured(2), match.captured(3)};
}

}  // namespace

// InsertData matches these names by position: values[0] fills BOOK and values[15] fills COURTAMT.
const char* const kCourtLetterBookmarks[16] = {"BOOK",     "CITATION", "NAME",     "ADDRESS",    "SEX",     "DOB",
                                               "LICENSE",  "TAG",      "ORDINANCE", "SECTION",   "SUBSECTION",
                                               "CITDATE",  "CITTIME",  "LOCATION", "SETFINEAMT", "COURTAMT"};

LetterDocument::LetterDocument(std::unique_ptr<Document> letter, QString printerName)
    : letter_(std::move(letter)), printerName_(std::move(printerName)) {}

LetterDocument::~LetterDocument() = default;

void LetterDocument::Run(const QString& name, const QStringList& values) {
  if (name == QLatin1String("clearData")) {
    letters_.clear();
  } else if (name == QLatin1String("InsertData")) {
    if (values.size() != 16) throw Error(450, "Wrong number of arguments or invalid property assignment", kSource);
    // A name the template lacks is skipped. Texts stay set on letter_ until the next InsertData
    // overwrites them.
    for (int i = 0; i < 16; ++i) letter_->SetBookmarkText(QString::fromLatin1(kCourtLetterBookmarks[i]), values[i]);
    letters_.push_back(CutBody(letter_->Html()).body);
  } else if (name == QLatin1String("finish")) {
    if (letters_.empty()) return;
    // One job, each letter starting a page of its own.
    const Cut frame = CutBody(letter_->Html());
    QString html = frame.before;
    for (size_t i = 0; i < letters_.size(); ++i) {
      html += i == 0 ? QStringLiteral("<div>") : QStringLiteral("<div style=\"page-break-before: always\">");
      html += letters_[i] + QStringLiteral("</div>");
    }
    html += frame.after;
    // On failure letters_ is kept, so a later finish can print them again.
    if (!PrintHtmlOn(html, printerName_)) throw Error(482, "Printer error: the letters were not printed", kSource);
    letters_.clear();
  } else {
    throw Error(438, "Object doesn't support this property or method: " + name.toStdString(), kSource);
  }
}

}  // namespace tw::documents
