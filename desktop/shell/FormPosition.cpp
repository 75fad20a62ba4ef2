// Keeping a window's place and size between runs.
#include "desktop/shell/FormPosition.h"

#include <algorithm>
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

std::optional<int> ReadPixels(const QWidget& form, const char* measure, int defaultTwips) {
  std::string app = AppName();
  std::string key = form.objectName().toStdString() + measure;
  QString text = QString::fromStdString(GetSetting(app, kSection, key, std::to_string(defaultTwips))).trimmed();
  bool ok = false;
  double twips = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return num::Nearest(twips / TwipsPerPixel(form));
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
  if (auto left = ReadPixels(form, "Left", 1000)) form.move(*left, form.y());
  if (auto top = ReadPixels(form, "Top", 1000)) form.move(form.x(), *top);
  if (form.objectName() == QLatin1String("frmMain") || form.windowType() != Qt::Tool) {
    if (auto width = ReadPixels(form, "Width", 6500)) form.resize(*width, form.height());
    if (auto height = ReadPixels(form, "Height", 6500)) form.resize(form.width(), *height);
  }
  FitOnScreen(form);
  if (!form.windowHandle() && form.isWindow()) new FitAtFirstShow(form);
}

bool HasStoredPosition(const QWidget& form) {
  const std::string app = AppName();
  const std::string name = form.objectName().toStdString();
  try {
    for (const char* measure : {"Left", "Top", "Width", "Height"}) {
      if (!GetSetting(app, kSection, name + measure).empty()) return true;
    }
  } catch (...) {
    // A store that cannot be read holds no place: the window takes its first-start place.
  }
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
