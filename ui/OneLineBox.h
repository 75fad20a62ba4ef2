// One-line boxes hold one line: what a clerk pastes or drops into a line box loses its line
// breaks and tabs there, so no stored column, export file or handheld record ever receives a
// control character that typing could not have put there.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QValidator>

namespace tw {

/// `text` as a one-line box takes it: a trailing line break (CR LF, LF or CR, as a copied
/// spreadsheet cell ends) is dropped, every other line break and every tab becomes one blank,
/// and any other character below 32 is dropped. "ab\r\ncd\tef\r\n" gives "ab cd ef".
QString OneLineText(const QString& text);

/// Where `after` differs from `before`: `at` characters in common at the start, `removed`
/// characters of `before` replaced by `text`. `caret` (the caret after the change, -1 when
/// unknown) settles which characters are new where the two texts could match either way: a
/// paste or a drop leaves the caret just after what it put in.
struct TextInsertion {
  qsizetype at = 0;
  qsizetype removed = 0;
  QString text;
};
TextInsertion InsertionOf(const QString& before, const QString& after, qsizetype caret = -1);

/// The validator of a one-line box: every change the clerk makes (typed, pasted by key or from
/// the box's menu, dropped) has its new text made one line (OneLineText) before the box takes
/// it. A text the program sets (setText, which clears the box's undo history) is never changed,
/// so a stored value shows as it is stored. A box's own rules derive from it and judge the
/// cleaned change in Judge.
class OneLineRules : public QValidator {
 public:
  OneLineRules(QLineEdit* box, QObject* parent);

  State validate(QString& input, int& pos) const final;

 protected:
  /// Judges the clerk's change once its new text is one line: `input` is the box's text
  /// after the change, holding `added` at `at`, and `before` the text it replaces. May rewrite
  /// `added` within `input` (keeping `pos` inside it). The default takes every change.
  virtual State Judge(const QString& before, QString& input, int& pos, qsizetype at, const QString& added) const;

  QLineEdit* box() const { return box_; }

 private:
  QPointer<QLineEdit> box_;
  QString before_;
};

/// Gives `box` the one-line rules when it has no validator of its own (a box with one judges
/// its own changes). The program's application object does this for every line box it shows.
void KeepToOneLine(QLineEdit* box);

}  // namespace tw
