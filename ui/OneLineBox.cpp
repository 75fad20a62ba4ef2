// One-line boxes hold one line: the cleaning of a pasted or dropped text and the validator that
// applies it to the clerk's changes.
#include "ui/OneLineBox.h"

#include <algorithm>

#include <QLineEdit>

namespace tw {
namespace {
bool IsLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }
}  // namespace

QString OneLineText(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && IsLineBreak(text.at(end - 1))) --end;
  QString line;
  line.reserve(end);
  for (qsizetype i = 0; i < end; ++i) {
    const QChar c = text.at(i);
    if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n') continue;  // CR LF is one break
    if (IsLineBreak(c) || c == u'\t') line += u' ';
    else if (c.unicode() >= 32) line += c;
  }
  return line;
}

TextInsertion InsertionOf(const QString& before, const QString& after, qsizetype caret) {
  const qsizetype shorter = std::min(before.size(), after.size());
  const auto sameFromEnd = [&](qsizetype i) {
    return before.at(before.size() - 1 - i) == after.at(after.size() - 1 - i);
  };
  qsizetype head = 0;
  qsizetype tail = 0;
  // With the caret known, the common tail may not reach past the caret, and the head fills the
  // rest: "aa" to "aaa" with caret 1 gives at 0 and text "a", where the caret-less path gives at
  // 2.
  if (caret >= 0 && caret <= after.size()) {
    // What follows the caret is what followed the change.
    const qsizetype tailMax = std::min(shorter, after.size() - caret);
    while (tail < tailMax && sameFromEnd(tail)) ++tail;
    while (head < shorter - tail && before.at(head) == after.at(head)) ++head;
  } else {
    while (head < shorter && before.at(head) == after.at(head)) ++head;
    while (tail < shorter - head && sameFromEnd(tail)) ++tail;
  }
  // head plus tail never exceeds the shorter text, so removed is never negative.
  return {head, before.size() - head - tail, after.mid(head, after.size() - head - tail)};
}

OneLineRules::OneLineRules(QLineEdit* box, QObject* parent) : QValidator(parent), box_(box) {
  before_ = box->text();
  // Each text the box takes becomes the base the next edit is compared with.
  connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
}

QValidator::State OneLineRules::validate(QString& input, int& pos) const {
  // No undo history means the text was set by the program, which is taken as it is.
  if (!box_ || input == before_ || !box_->isUndoAvailable()) return Acceptable;
  TextInsertion change = InsertionOf(before_, input, pos);
  const QString line = OneLineText(change.text);
  if (line != change.text) {
    // Only the inserted part is replaced, and the caret goes just after its cleaned text.
    input.replace(change.at, change.text.size(), line);
    pos = static_cast<int>(change.at + line.size());
    change.text = line;
  }
  return Judge(before_, input, pos, change.at, change.text);
}

QValidator::State OneLineRules::Judge(const QString&, QString&, int&, qsizetype, const QString&) const {
  return Acceptable;
}

void KeepToOneLine(QLineEdit* box) {
  // The box owns the validator, so it is deleted with the box.
  if (box && !box->validator()) box->setValidator(new OneLineRules(box, box));
}

}  // namespace tw
