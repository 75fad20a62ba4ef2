// The base of every work screen that the mode manager shows in the main window: the members
// the shell calls on the current screen, each with the behaviour of a screen that lacks it.
#pragma once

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
};

}  // namespace tw
