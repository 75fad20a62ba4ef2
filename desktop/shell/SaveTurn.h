// The program's one turn for a save question and the save it starts: while one is open or its
// save runs, nothing asks it again or starts another save.
#pragma once

namespace tw {

/// Held, for as long as it lives, by a "Save changes?" question with the save its Yes starts,
/// or by a Save command. Only one is held at a time in the whole program: one made while
/// another is held does not hold the turn, and whoever made it asks nothing and saves nothing.
///
/// A save question is asked from where the keyboard arrives (a list getting the focus), and a
/// save lets pending events run (the status text of each database request, the window manager
/// activating the main window again as the question's box closes, a key, a timer). Without the
/// turn such an event would ask the question again from inside the first save, or post the
/// same entry twice.
class SaveTurn {
 public:
  /// Takes the turn when no question or save holds it.
  SaveTurn();
  /// Gives the turn back when this one held it.
  ~SaveTurn();
  SaveTurn(const SaveTurn&) = delete;
  SaveTurn& operator=(const SaveTurn&) = delete;

  /// Whether this one holds the turn (it may ask and save).
  bool Held() const { return held_; }
  /// Whether a question or a save holds the turn now.
  static bool Taken();

 private:
  bool held_;
};

}  // namespace tw
