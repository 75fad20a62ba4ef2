// Keeping a window's place and size between runs.
#include "desktop/shell/FormPosition.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "common/Number.h"
#include "desktop/shell/ProgramVersion.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

constexpr const char* kSection = "Settings";

// Positions are kept in twips (1440 to the inch), so they survive a change of screen.
double TwipsPerPixel(const QWidget& form) {
  int dpi = form.logicalDpiX();
  return 1440.0 / (dpi > 0 ? dpi : 96);
}

// The pixels of a stored measure in twips, when it is one a window can take: a finite number
// within the coordinates a window system places windows at (a size at least one pixel).
// Anything else (no number, infinite, 1e15) is no place at all.
std::optional<int> UsablePixels(const QWidget& form, const QString& text, bool size) {
  bool ok = false;
  const double twips = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(twips)) return std::nullopt;
  const double pixels = std::round(twips / TwipsPerPixel(form));
  if (!(std::abs(pixels) <= QWIDGETSIZE_MAX) || (size && pixels < 1)) return std::nullopt;
  return static_cast<int>(pixels);
}

// The stored text of a measure; empty when none is stored or the store cannot be read.
QString StoredMeasure(const QWidget& form, const char* measure) {
  try {
    return QString::fromStdString(GetSetting(AppName(), kSection, form.objectName().toStdString() + measure, ""));
  } catch (...) {
    return QString();
  }
}

// A measure in pixels: the stored one when usable, else the default. A place that cannot be
// used never stops a start.
int ReadPixels(const QWidget& form, const char* measure, int defaultTwips, bool size) {
  if (std::optional<int> pixels = UsablePixels(form, StoredMeasure(form, measure), size)) return *pixels;
  return *UsablePixels(form, QString::number(defaultTwips), size);
}

void WriteTwips(const QWidget& form, const char* measure, int pixels) {
  std::string app = AppName();
  std::string key = form.objectName().toStdString() + measure;
  long twips = num::Nearest<long>(pixels * TwipsPerPixel(form));
  SaveSetting(app, kSection, key, std::to_string(twips));
}

// The place of a window whose frame (of `frameSize`) starts at `at`, moved the least that
// puts it inside `available`: its top left corner wins when it is larger.
QPoint Inside(QPoint at, QSize frameSize, const QRect& available) {
  const int x = std::max(available.left(), std::min(at.x(), available.left() + available.width() - frameSize.width()));
  const int y = std::max(available.top(), std::min(at.y(), available.top() + available.height() - frameSize.height()));
  return {x, y};
}

// A place stored on another screen (a larger one, or a second one that is gone) would leave
// the window's buttons and status bar out of reach: it comes onto the screen it lies on
// (the primary screen when it lies on none), frame and all, no larger than that screen's
// available area.
void FitOnScreen(QWidget& form) {
  const QMargins frame = form.windowHandle() ? form.windowHandle()->frameMargins() : QMargins();
  QRect outer = form.geometry().marginsAdded(frame);
  QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect available = screen->availableGeometry();
  outer.setSize(outer.size().boundedTo(available.size()));
  outer.moveTo(Inside(outer.topLeft(), outer.size(), available));
  const QRect inner = outer.marginsRemoved(frame);
  if (inner != form.geometry()) form.setGeometry(inner);
}

// The window system gives a window's frame only once the window exists: the first showing
// fits the window again, frame included.
class FitAtFirstShow : public QObject {
 public:
  explicit FitAtFirstShow(QWidget& form) : QObject(&form) { form.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched == parent()) {
      auto* form = static_cast<QWidget*>(watched);
      form->removeEventFilter(this);
      deleteLater();
      FitOnScreen(*form);
    }
    return false;
  }
};

}  // namespace

void RestoreFormPosition(QWidget& form) {
  form.move(ReadPixels(form, "Left", 1000, false), ReadPixels(form, "Top", 1000, false));
  if (form.objectName() == QLatin1String("frmMain") || form.windowType() != Qt::Tool)
    form.resize(ReadPixels(form, "Width", 6500, true), ReadPixels(form, "Height", 6500, true));
  FitOnScreen(form);
  if (!form.windowHandle() && form.isWindow()) new FitAtFirstShow(form);
}

bool HasStoredPosition(const QWidget& form) {
  // A store that cannot be read, or holds no usable measure, holds no place: the window takes
  // its first-start place.
  for (const char* measure : {"Left", "Top"})
    if (UsablePixels(form, StoredMeasure(form, measure), false)) return true;
  for (const char* measure : {"Width", "Height"})
    if (UsablePixels(form, StoredMeasure(form, measure), true)) return true;
  return false;
}

void SaveFormPosition(QWidget& form) {
  if (form.isMinimized()) return;
  WriteTwips(form, "Left", form.x());
  WriteTwips(form, "Top", form.y());
  WriteTwips(form, "Width", form.width());
  WriteTwips(form, "Height", form.height());
}

}  // namespace tw
