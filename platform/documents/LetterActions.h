// The court-request letters on the document engine: a letters document opened from a
// template whose body is one letter. The program calls its actions by name, as it would a
// document's macros, but the engine performs them: the template holds no code and nothing
// in it runs.
#pragma once

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

namespace tw::documents {

class Document;

/// What a letters document answers to; the court request process drives it, and tests put
/// a recording one in its place.
class ILetterDocument {
 public:
  virtual ~ILetterDocument() = default;
  /// Performs the action `name` with its values (texts). Raises tw::Error for an action the
  /// document does not have, for InsertData without its sixteen values, and for letters
  /// that could not be printed.
  virtual void Run(const QString& name, const QStringList& values) = 0;
};

/// The bookmarks InsertData fills, in the order of its values.
extern const char* const kCourtLetterBookmarks[16];

/// The engine's letters document: `clearData` empties the letters gathered so far,
/// `InsertData` adds one letter (a copy of the template's body with the sixteen bookmarks
/// set to the values, as plain text), `finish` prints the gathered letters, one to a page,
/// as one job on the printer `printerName` ("DEFAULT" or empty: the current printer).
class LetterDocument : public ILetterDocument {
 public:
  LetterDocument(std::unique_ptr<Document> letter, QString printerName);
  ~LetterDocument() override;

  void Run(const QString& name, const QStringList& values) override;
  /// The letters gathered and not yet printed.
  int Letters() const { return static_cast<int>(letters_.size()); }

 private:
  std::unique_ptr<Document> letter_;
  QString printerName_;
  std::vector<QString> letters_;
};

}  // namespace tw::documents
