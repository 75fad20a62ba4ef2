// The desktop program's own version, shown by the splash and the About box.
#pragma once

#include <QString>

namespace tw {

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
