// Access keys (Alt and a letter) that the screens and the menu bar share out between them.
#pragma once

#include <QString>

class QPushButton;

namespace tw {

/// The letters the main window's menu bar takes with Alt: Program, Edit, Setup, Operation,
/// Processing, Docket, Preferences and Help. A screen's own buttons take none of them, or Alt
/// would only move the focus between the two.
inline constexpr const char* kMenuBarLetters = "PESOCDFH";

/// The docket's letter on the menu bar, whatever the agency calls its docket: every other
/// letter may belong to a screen's button (Alt+A searches, for one).
inline constexpr char kDocketLetter = 'D';

/// The caption of every screen's search button: Alt+A runs the search from any field.
QString SearchCaption();

/// Gives `button` the search caption, and makes its access key press it at once, as a click
/// does (not after the button's pressed look), while the button is shown and enabled.
void SetUpSearchButton(QPushButton& button);

/// `caption` with an access key ('&' before a letter) that `taken` (upper-case letters) does
/// not hold: the first letter of a word when one is free, else the first free letter. A
/// caption with no free letter is answered as it is. The chosen letter is added to `taken`.
QString WithAccessKey(const QString& caption, QString& taken);

/// `caption` with `letter` (upper case) as its access key: on the first word that starts with
/// it, else on its first occurrence, else added after the caption in brackets ("Hearing (&D)";
/// an empty caption becomes the letter alone). An '&' of the caption itself is shown as it is.
QString WithFixedAccessKey(const QString& caption, QChar letter);

}  // namespace tw
