// The shared edit-control behaviour of one form: attaching the sinks and applying the
// preferred display font.
#include "desktop/shell/clsGenerics.h"

#include <cmath>
#include <optional>

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFont>
#include <QLayout>
#include <QMenu>
#include <QScrollBar>
#include <QToolBar>
#include <QWidget>

#include "common/Error.h"
#include "common/Number.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/core/clsGlobals.h"

namespace tw {
namespace {

// Add raises this error number when the key it is given is already held by another sink.
constexpr int32_t kKeyInUse = 457;

// A control is tracked when its KindName, in any case, is one of the five kinds setCtlAny binds.
// For any other control KindName gives its Qt class name instead, so it does not match.
bool IsTracked(const QWidget* control) {
  const QString kind = clsGeneric::KindName(control).toUpper();
  return QStringLiteral("TEXTBOX|CHECKBOX|COMBOBOX|OPTIONBUTTON|LISTVIEW")
      .split(u'|')
      .contains(kind);
}

// Widgets whose children are their own working parts rather than controls of the form.
bool IsComposite(const QWidget* control) {
  // Walk does not descend into these widgets. A tracked combo box gets one sink, and its inner
  // line edit, popup list and scroll bars get none.
  return IsTracked(control) || qobject_cast<const QComboBox*>(control) ||
         qobject_cast<const QAbstractSpinBox*>(control) ||
         qobject_cast<const QAbstractItemView*>(control) ||
         qobject_cast<const QCalendarWidget*>(control);
}

// Sets a control in the preferred font and, when no layout places it, scales its size and
// position with the font so the form keeps its proportions.
void Rescale(QWidget* control, const FontPreference& preferred) {
  // Menus keep both their font and their geometry.
  if (qobject_cast<QMenu*>(control)) return;
  // Tool bars and scroll bars keep their own font but can still be resized below.
  if (!qobject_cast<QToolBar*>(control) && !qobject_cast<QScrollBar*>(control)) {
    QFont font(QString::fromStdString(preferred.family));
    if (preferred.pointSize > 0) font.setPointSizeF(preferred.pointSize);
    font.setBold(preferred.bold);
    font.setItalic(preferred.italic);
    control->setFont(font);
  }
  // With no point size, or the 9-point size the forms are laid out for, the geometry stays as it
  // is.
  if (preferred.pointSize <= 0 || preferred.pointSize == 9) return;
  QWidget* parent = control->parentWidget();
  // Only controls placed by absolute geometry are scaled. Those under a layout or directly inside
  // a scroll area are left alone.
  if (!parent || parent->layout() || qobject_cast<QAbstractScrollArea*>(parent)) return;
  const auto scale = [&](int value) {
    // At 12 points a control at x 90 moves to 90 * 12 / 9 = 120.
    return num::Nearest(value * preferred.pointSize / 9.0);
  };
  const QRect old = control->geometry();
  // A combo box's height follows its font.
  const int height = qobject_cast<QComboBox*>(control) ? old.height() : scale(old.height());
  control->setGeometry(scale(old.x()), scale(old.y()), scale(old.width()), height);
}

}  // namespace

clsGenerics::clsGenerics() = default;

clsGenerics::~clsGenerics() {
  // The remaining sinks are then erased front to back, so they end in the order they were added.
  form_ = nullptr;
  while (!sinks_.empty()) sinks_.erase(sinks_.begin());
}

void clsGenerics::setOnform(QWidget* form) { form_ = form; }

void clsGenerics::AddControls(QWidget* NewForm) {
  // The form is set before the walk, so every sink the walk creates reports to it. A null form
  // clears the form and tracks nothing.
  setOnform(NewForm);
  if (NewForm) Walk(NewForm);
}

void clsGenerics::Walk(QWidget* parent) {
  const std::optional<FontPreference> preferred = Globals().NewFont;
  for (QObject* child : parent->children()) {
    auto* control = qobject_cast<QWidget*>(child);
    // A window of its own (a dialog the form owns, a menu) is not one of its controls.
    if (!control || control->isWindow()) continue;
    if (IsTracked(control)) Add(control);
    if (preferred) Rescale(control, *preferred);
    // A composite control is still tracked and rescaled above; only its children are skipped.
    if (!IsComposite(control)) Walk(control);
  }
}

clsGeneric& clsGenerics::Add(QWidget* control, const QString& key) {
  // Keys clash regardless of case, so "Name" and "NAME" collide. Empty keys never clash, so any
  // number of unkeyed sinks may exist.
  if (!key.isEmpty()) {
    for (const Entry& entry : sinks_) {
      if (entry.key.compare(key, Qt::CaseInsensitive) == 0)
        throw Error(kKeyInUse, "This key is already associated with an element of this collection",
                    "clsGenerics");
    }
  }
  auto sink = std::make_unique<clsGeneric>();
  sink->setCtlAny(control);
  sink->setOnform(form_);
  sinks_.push_back({key, std::move(sink)});
  // The reference stays valid when the vector grows, because each sink sits in its own unique_ptr.
  return *sinks_.back().sink;
}

int clsGenerics::Count() const { return static_cast<int>(sinks_.size()); }

size_t clsGenerics::PositionOf(int Index) const {
  // Positions are 1-based: with 3 sinks, 1 to 3 map to 0 to 2, while 0 or 4 raise the subscript
  // error.
  if (Index < 1 || Index > Count())
    throw Error(err::SubscriptOutOfRange, "Subscript out of range", "clsGenerics");
  return static_cast<size_t>(Index - 1);
}

size_t clsGenerics::PositionOf(const QString& key) const {
  for (size_t i = 0; i < sinks_.size(); ++i) {
    // An empty key never matches, so Item("") raises even when unkeyed sinks exist.
    if (!key.isEmpty() && sinks_[i].key.compare(key, Qt::CaseInsensitive) == 0) return i;
  }
  throw Error(err::InvalidProcedureCall, "Invalid procedure call or argument", "clsGenerics");
}

clsGeneric& clsGenerics::Item(int Index) { return *sinks_[PositionOf(Index)].sink; }

clsGeneric& clsGenerics::Item(const QString& key) { return *sinks_[PositionOf(key)].sink; }

void clsGenerics::Delete(int Index) {
  sinks_.erase(sinks_.begin() + static_cast<std::ptrdiff_t>(PositionOf(Index)));
}

void clsGenerics::Delete(const QString& key) {
  sinks_.erase(sinks_.begin() + static_cast<std::ptrdiff_t>(PositionOf(key)));
}

// The pointers stay owned by the collection and become dangling after Delete or destruction.
std::vector<clsGeneric*> clsGenerics::NewEnum() const {
  std::vector<clsGeneric*> all;
  all.reserve(sinks_.size());
  for (const Entry& entry : sinks_) all.push_back(entry.sink.get());
  return all;
}

}  // namespace tw
