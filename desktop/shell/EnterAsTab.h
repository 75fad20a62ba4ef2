// Enter as Tab: the forms whose fields a clerk fills from the keyboard move on at Enter, and
// a push button with the focus takes Enter as a press on every screen and dialog. An open
// popup (a menu, a drop-down list, a calendar, a completer) keeps Enter for itself.
#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include <QPointer>
#include <QWidget>

class QEvent;
class QObject;
class QWidget;

namespace tw {

/// Whether a popup holds the keyboard: a menu (a drop-down button's or the menu bar's), a
/// combo box's list, a calendar or a completer's list is open, or `watched` lives in one.
/// Enter is then the popup's own, as Qt has it (it chooses the highlighted entry, or closes
/// the popup), and no screen's Enter rule acts on it.
bool PopupHoldsKeys(const QObject* watched = nullptr);

/// Whether `event` is a key press of Enter that the screens' Enter rule takes: the main
/// keyboard's Return or the numeric keypad's Enter, with no modifier but the keypad's own
/// (Shift, Ctrl or Alt with Enter are other keystrokes and pass), while no popup holds the
/// keyboard (PopupHoldsKeys).
bool IsEnterPress(const QEvent* event);

/// When `event` is Enter (IsEnterPress) and `target` is a push button (any button but a check
/// box or an option button) that has the focus and is on, presses it as a click does and
/// answers true: the caller's event filter then eats the event. Answers false otherwise.
bool PressButtonAtEnter(QObject* target, const QEvent* event);

/// When `event` is a key press of Enter (IsEnterPress), moves the focus on to the next field as
/// Tab does (through the user-interface seam) and answers true: the caller's event filter
/// then eats the event. A push button with the focus is pressed instead (PressButtonAtEnter).
/// Answers false for every other event.
bool MoveOnAtEnter(QEvent* event);

/// Enter on a screen with a list of rows: on `list` (or its viewport) it runs `open`, which
/// opens the selected row (or does nothing where the list opens nothing); on a push button it
/// presses it; anywhere else it moves on as MoveOnAtEnter does. Answers true when the event
/// was Enter (swallowed); false for Enter in a popup (`watched` in one, or one open).
bool OpenOrMoveOnAtEnter(QObject* watched, QEvent* event, const QWidget* list, const std::function<void()>& open);

/// Makes Enter press the focused push button in every window of the program, before any
/// form's own key handling sees it (a dialog's button that is not its default one included).
/// The filter lives as long as `owner`.
void PressButtonsAtEnter(QObject& owner);

/// Whether Tab can bring the focus to `widget` now, by the rules Qt's own Tab follows.
bool TakesTab(const QWidget* widget);

/// A piece of typed work on a screen (a payment, a docket's header, a docket line, the record
/// in a setup editor's panel): the boxes Enter walks, in the window's Tab order, from the last
/// back to the first. The work is kept by a command alone (Save), so a run of Enters never
/// leaves it for the screen's lists or buttons, where Enter opens a row or presses a button
/// and "Save changes?" says Yes by default. While the work holds typed changes, Enter on a
/// field outside it (a drop-down that chooses what the list shows, closed, or just chosen
/// again or anew; a search box) goes into the work too, never on towards the list. Tab still
/// goes anywhere.
class EnterRing {
 public:
  /// The widgets that make up the work (a frame stands for every box in it).
  void Set(std::initializer_list<QWidget*> parts);
  /// What tells whether the work holds changes the clerk typed and has not saved; without it
  /// the work never counts as typed.
  void SetTyped(std::function<bool()> typed);
  /// Whether `widget` is a box of the work.
  bool Holds(const QWidget* widget) const;
  /// The next box of the work that Tab can reach after `from` in the window's focus chain
  /// (widgets outside the work skipped); nullptr when the work has none.
  QWidget* NextStop(QWidget* from) const;
  /// Enter on a box of the work: moves on to its next box (NextStop) as Tab does and answers
  /// true (the caller's filter eats the event). Enter on a field outside the work while the
  /// work is typed: IntoWorkAtEnter. Answers false for any other event, other Enter outside
  /// the work and Enter while a popup holds the keyboard.
  bool MoveOnAtEnter(QObject* watched, QEvent* event) const;
  /// Enter, while the work holds typed changes, on a field of the work's window that is not
  /// part of it (anything that takes the keyboard but a push button and a list, whose Enter
  /// is the clerk's command): moves into the work, to its next box after that field in the
  /// Tab order, and answers true. Answers false otherwise, and where the work has no box Tab
  /// can reach.
  bool IntoWorkAtEnter(QObject* watched, QEvent* event) const;

 private:
  // Moves the keyboard to `next` as Tab does: the box reached shows its focus frame.
  static void MoveTo(QWidget* next);

  std::vector<QPointer<QWidget>> parts_;
  std::function<bool()> typed_;
};

/// The Tab a command sends before it acts, so that the box being edited is left and its
/// leave-field clean-up runs before a value is read: the keyboard then goes back to the
/// widget that had it (the box, or the button the command was pressed on), so that a
/// command that comes back without acting leaves it where the clerk pressed, and the next
/// Enter never presses the button beside it.
void LeaveFieldForCommand();

}  // namespace tw
