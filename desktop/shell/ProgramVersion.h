// The desktop program's own name and version: the name its per-user settings are kept
// under, the version the splash and the About box show.
#pragma once

#include <string>

#include <QCoreApplication>
#include <QString>

namespace tw {

/// The program's name (the application name), under which its per-user settings are kept.
inline std::string AppName() { return QCoreApplication::applicationName().toStdString(); }

/// The program's version numbers.
struct ProgramVersion {
  int Major = 1;
  int Minor = 2;
  int Revision = 57;
};

/// The version this program is.
inline constexpr ProgramVersion kProgramVersion{};

/// "Version " + major + "." + minor + "." + revision, the numbers in decimal.
inline QString VersionText(const ProgramVersion& version = kProgramVersion) {
  return QStringLiteral("Version %1.%2.%3").arg(version.Major).arg(version.Minor).arg(version.Revision);
}

}  // namespace tw
