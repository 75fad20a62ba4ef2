// The program's application object: the last guard of the event loop. An exception that
// escapes an event handler, a slot or a menu command is shown in the program's error box and
// the program goes on, instead of ending without a word.
#pragma once

#include <exception>

#include <QApplication>

namespace tw {

/// QApplication whose notify() puts every modal window and dialog of the program under the one
/// rule for questions as it shows, before it can hear a key, and keeps from every guarded
/// question the keys pressed before the clerk could see it (QuestionGuard.h), before any other
/// key rule of the program hears them; whose keys typed while a box opens reach the box
/// (KeysToOpeningBox.h); which composes dead keys and compose sequences itself, each character
/// with the key that completes it, in order (ComposedKeys.h);
/// catches what escapes the handling of an event, gives every
/// line box of the program that has no validator of its own the one-line rules (OneLineBox.h),
/// gives every widget a key pressed with Alt that no access key answered without its character
/// (AltKeys.h), and hands the keyboard back to the window beneath whenever a window of the program closes
/// (KeyboardHandBack.h).
class GuardedApplication : public QApplication {
 public:
  GuardedApplication(int& argc, char** argv);

  /// Delivers the event; an exception escaping it is shown by ShowErrorBox and the event
  /// counts as not handled.
  bool notify(QObject* receiver, QEvent* event) override;
};

/// The program's error box for an error nobody handled: the description and, on a line of
/// its own, "Source: " and what raised it (a tw::Error's source, else the program), with the
/// critical icon and an OK button. Never throws.
void ShowErrorBox(const std::exception& error);
/// The same for an exception that is not a std::exception.
void ShowUnknownErrorBox();

}  // namespace tw
