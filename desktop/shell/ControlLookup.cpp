// Finding controls and toolbar buttons by tag or by name.
#include "desktop/shell/ControlLookup.h"

#include <QAction>
#include <QMenu>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

namespace tw {
namespace {

// A tag matches only when the property exists and its text equals `tag` exactly, case included.
bool HasTag(const QObject& object, const QString& tag) {
  QVariant value = object.property("Tag");
  return value.isValid() && value.toString() == tag;
}

}  // namespace

QWidget* FindControlByTag(QWidget& form, const QString& tag) {
  // findChildren searches every descendant, so controls nested in frames or tabs are found too.
  for (QWidget* control : form.findChildren<QWidget*>())
    if (HasTag(*control, tag)) return control;
  return nullptr;
}

QWidget* FindControl(QWidget& form, const QString& name, int index) {
  for (QWidget* control : form.findChildren<QWidget*>()) {
    if (control->objectName().compare(name, Qt::CaseInsensitive) != 0) continue;
    if (index < 0) return control;
    QVariant own = control->property("Index");
    // A same-named control without "Index" ends the search here, even if a later control would
    // match.
    if (!own.isValid()) return nullptr;
    if (own.toInt() == index) return control;
  }
  return nullptr;
}

QAction* FindToolbarButton(QToolBar& toolbar, const QString& tag) {
  for (QAction* button : toolbar.actions()) {
    if (HasTag(*button, tag)) return button;
    // Each button's menu entries are tried before the next button; submenus inside that menu are
    // not searched.
    if (QMenu* menu = button->menu<QMenu*>()) {
      for (QAction* entry : menu->actions())
        if (HasTag(*entry, tag)) return entry;
    }
  }
  return nullptr;
}

}  // namespace tw
