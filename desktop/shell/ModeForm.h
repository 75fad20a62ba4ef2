// The base of every work screen that the mode manager shows in the main window: the members
// the shell calls on the current screen, each with the behaviour of a screen that lacks it,
// and the chores every screen shares (the load at the first showing, the save question).
#pragma once

#include <functional>
#include <utility>

#include <QString>
#include <QWidget>

#include "common/Variant.h"
#include "desktop/shell/DataChangeTarget.h"

namespace tw {

/// A work screen. A screen overrides only the members it has.
class ModeForm : public QWidget, public DataChangeTarget {
 public:
  explicit ModeForm(QWidget* parent = nullptr);
  ~ModeForm() override;

  /// Called once, when the screen is first shown (a form loads when it is first shown and
  /// stays loaded): the load a screen makes once, such as filling its lists. Runs before the
  /// first SetupModeData. The default does nothing.
  virtual void Form_Load();

  /// Asked before the mode changes away from (or back to) this screen; false keeps the
  /// screen (the change fails). The default lets the change go.
  virtual bool QueryChangeMode();

  /// Receives the mode data that the caller of the mode change passed, unchanged (Empty
  /// when none). Called after every mode change to this screen, also when the mode did not
  /// change. The default ignores it.
  virtual void SetupModeData(const Variant& data);

  /// Called after the mode manager fitted the screen to the main window. The default does
  /// nothing (layouts follow the size on their own).
  virtual void Form_Resize();

  /// A menu or toolbar command: "New", "Open", "Edit", "Save", "Delete", "Find", "Next",
  /// "Prior" or "Print". The default ignores it.
  virtual void NotifyMenu(const QString& command);

  /// An edit of one of the screen's tracked controls (see clsGenerics). The default ignores it.
  void DataChange(QWidget* changed) override;

  /// True once Form_Load has run.
  bool Loaded() const { return loaded_; }

  /// Whether the screen said (NotRead) since the last asking that its load could not read
  /// what it would show; asking forgets it.
  bool TakeNotRead() { return std::exchange(notRead_, false); }

 protected:
  void showEvent(QShowEvent* event) override;

  /// Said by a screen whose SetupModeData could not read what it would show (a read the clerk
  /// stopped, one whose wait ran out, a failed one: its box has told why), having shown none
  /// of it: the mode manager takes the clerk back to the screen before, as it was left.
  void NotRead() { notRead_ = true; }

 private:
  bool loaded_ = false;
  bool notRead_ = false;
};

/// The save question of a screen that holds unsaved changes: "Save changes?" with Yes, No
/// and Cancel and the question icon, titled `subject` followed by " Modified". Cancel runs
/// `cancelled` (when given) and answers false; Yes runs `save` and answers false when it
/// fails; No runs `drop` (when given). Answers true when the screen may be left; the screen
/// then switches off its commands.
/// The question and its save hold the program's SaveTurn: asked while another question is
/// open or another save runs (the keyboard coming back to a list while the first save is
/// still running), it asks nothing, runs nothing and answers false.
bool AskSaveChanges(const QString& subject, const std::function<bool()>& save,
                    const std::function<void()>& drop = {}, const std::function<void()>& cancelled = {});

/// Ends the word the clerk is typing, if any (TypedWord::End), so that its choice acts before
/// anything checks for unsaved work: the check then sees everything on the screen, and nothing
/// typed is dropped without its question. Every check goes through it first: a mode change (the
/// end of the program and Change User among them, whatever asked: a menu, a close from the
/// window manager, a step that runs by itself) and every command sent to a screen. Answers
/// false when the word's own end asked "Save changes?" and the clerk cancelled it: what asked
/// for the check stops there, and is not asked again.
bool EndTypedWord();

}  // namespace tw
