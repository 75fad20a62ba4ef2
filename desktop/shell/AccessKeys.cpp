// Access keys the screens and the menu bar share out.
#include "desktop/shell/AccessKeys.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

namespace tw {

QString SearchCaption() { return QStringLiteral("Se&arch"); }

void SetUpSearchButton(QPushButton& button) {
  button.setText(SearchCaption());
  // Drops any shortcut that a '&' in the caption would set, so Alt+A reaches the button only
  // through the QShortcut below.
  button.setShortcut(QKeySequence());
  // Parented to the button: a hidden screen's search takes no part in the window's keys.
  auto* key = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_A), &button);
  // The shortcut is the button's child and the connection's context is the button, so the captured
  // reference cannot outlive it.
  QObject::connect(key, &QShortcut::activated, &button, [&button] {
    if (button.isEnabled() && button.isVisible()) button.click();
  });
}

QString WithAccessKey(const QString& caption, QString& taken) {
  // A letter is free when its upper-case form is not in taken, so 'a' and 'A' count as one key.
  const auto freeAt = [&](qsizetype i) { return caption[i].isLetter() && !taken.contains(caption[i].toUpper()); };
  qsizetype chosen = -1;
  for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
    if ((i == 0 || !caption[i - 1].isLetter()) && freeAt(i)) chosen = i;
  for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
    if (freeAt(i)) chosen = i;
  // A caption with no free letter comes back unchanged, and taken stays as it was.
  if (chosen < 0) return caption;
  taken += caption[chosen].toUpper();
  QString keyed = caption;
  keyed.insert(chosen, QLatin1Char('&'));
  return keyed;
}

QString WithFixedAccessKey(const QString& caption, QChar letter) {
  const QChar upper = letter.toUpper();
  // Both sides are compared in upper case, so 'd' or 'D' in the caption matches 'D'.
  const auto isLetterAt = [&](qsizetype i) { return caption[i].toUpper() == upper; };
  qsizetype chosen = -1;
  for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
    if ((i == 0 || !caption[i - 1].isLetter()) && isLetterAt(i)) chosen = i;
  for (qsizetype i = 0; i < caption.size() && chosen < 0; ++i)
    if (isLetterAt(i)) chosen = i;
  QString keyed;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (i == chosen) keyed += QLatin1Char('&');
    keyed += caption[i];
    // Doubling the caption's own '&' makes Qt show it as written instead of taking it as a key
    // marker.
    if (caption[i] == QLatin1Char('&')) keyed += QLatin1Char('&');
  }
  // "Hearing" with 'D' has no 'd' and so becomes "Hearing (&D)".
  if (chosen < 0 && keyed.isEmpty()) keyed = QLatin1Char('&') + upper;
  else if (chosen < 0) keyed += QStringLiteral(" (&") + upper + QLatin1Char(')');
  return keyed;
}

}  // namespace tw
