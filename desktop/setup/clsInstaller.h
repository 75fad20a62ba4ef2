// clsInstaller: registers the HotSync conduit with the Palm Desktop and queues handheld files
// for a user's next HotSync, turning the Palm Desktop's result codes into messages for the
// clerk.
#pragma once

#include <cstdint>

#include <QString>
#include <QStringList>

namespace tw {

/// The machine-store key and value naming the handheld files folder.
inline constexpr const char* kHandheldsKey = "Software\\Quobel, Inc.\\Tarnwick\\Handhelds";
inline constexpr const char* kHandheldFilesValue = "HandheldFiles";

/// Keeps no state. The Palm Desktop's errors (a folder or user list that cannot be read or
/// written) are raised as tw::Error out of each operation; result codes never raise.
class clsInstaller {
 public:
  /// The Palm Desktop's current user count, asked afresh at each call.
  int32_t UserCount() const;
  /// The Palm Desktop's user names, in its order.
  QStringList UserNames() const;

  /// Registers the conduit file `ConduitFile` of the program's folder (its name matched
  /// without regard to case) for the creator `CreatorID`, shows the outcome in the message
  /// form whatever it is ("Conduit Installed", "Conduit is already installed", ...), and
  /// answers the Palm Desktop's code (0, -1005, -1200, -1204, ...).
  int16_t Conduit(const QString& CreatorID, const QString& ConduitFile, const QString& ConduitName,
                  const QString& CopyrightInfo);

  /// Queues `PrcFile` for `User`'s next HotSync, adding the user to the Palm Desktop when it
  /// does not know it. A bare name is the file of that name in the handheld files folder
  /// (letter case ignored); a name holding "/" is the path it is. Reports -512 (already
  /// queued), -513 (not found, naming the folder) and any other code in a box; answers 0 for
  /// success and -512, else the code.
  int16_t PRC(const QString& User, const QString& PrcFile);

  /// Takes `PrcFile` out of `User`'s queue. Reports codes other than 0, -512, -513 and -523
  /// in a box; answers 0 for -512, else the code.
  int16_t RemovePRC(const QString& User, const QString& PrcFile);

  /// Where the handheld files are: the machine-store value HandheldFiles when it names an
  /// absolute path, else the program's folder.
  static QString HandheldFilesFolder();
};

}  // namespace tw
