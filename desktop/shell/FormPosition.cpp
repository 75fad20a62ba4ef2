// Keeping a window's place and size between runs.
#include "desktop/shell/FormPosition.h"

#include <initializer_list>
#include <optional>
#include <string>

#include <QWidget>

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

}  // namespace

void RestoreFormPosition(QWidget& form) {
  if (auto left = ReadPixels(form, "Left", 1000)) form.move(*left, form.y());
  if (auto top = ReadPixels(form, "Top", 1000)) form.move(form.x(), *top);
  if (form.objectName() != QLatin1String("frmMain") && form.windowType() == Qt::Tool) return;
  if (auto width = ReadPixels(form, "Width", 6500)) form.resize(*width, form.height());
  if (auto height = ReadPixels(form, "Height", 6500)) form.resize(form.width(), *height);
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
