// clsInstaller: conduit registration and the install queue through the Palm Desktop calls.
#include "desktop/setup/clsInstaller.h"

#include <string>

#include <QDir>
#include <QFileInfo>

#include "common/MessageBox.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/frmMessage.h"
#include "ui/UserInterface.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/PalmDesktop.h"

namespace tw {

namespace {

// Wraps the Palm Desktop calls for listing handheld users, registering a conduit, and queueing or
// unqueueing a handheld application for the next HotSync. Each call turns the platform's result
// code into a box or message for the clerk, and then answers that code. An install looks for its
// file in the handheld-files folder named in the registry, or else in the program's folder.
constexpr int16_t kNotQueued = -523;

// Turns a conduit-install result into its message; any code not listed is shown with its number.
QString ConduitMessage(int32_t code) {
  switch (code) {
    case 0: return QStringLiteral("Conduit Installed");
    case -1005: return QStringLiteral("Conduit is already installed");
    case -1200: return QStringLiteral("PCI Base Error");
    case -1201: return QStringLiteral("Error loading temp condmgr");
    case -1202: return QStringLiteral("Invalid CondMgr");
    case -1203: return QStringLiteral("HSAPI not found");
    case -1204: return QStringLiteral("Conduit not found");
    case -1205: return QStringLiteral("HotSync in progress");
    default: return QStringLiteral("Undefined error: ") + QString::number(code);
  }
}

void Box(const QString& text) { UI().MsgBox(text, vbOKOnly, QString()); }

QString UndefinedError(int16_t code) {
  return QStringLiteral("Undefined error: ") + QString::number(code) + QStringLiteral(" occurred.");
}

}  // namespace

int32_t clsInstaller::UserCount() const { return palm::UmGetUserCount(); }

QStringList clsInstaller::UserNames() const {
  QStringList names;
  const int32_t count = palm::UmGetUserCount();
  for (int32_t position = 0; position < count; ++position) {
    uint32_t id = 0;
    // The name is written into a 50-character buffer and cut at its first NUL. A user whose ID or
    // name cannot be read is skipped, so the list can be shorter than UserCount.
    std::string buffer(50, ' ');
    if (palm::UmGetUserID(position, id) != 0 || palm::UmGetUserName(id, buffer) != 0) continue;
    names << QString::fromStdString(buffer.substr(0, buffer.find('\0')));
  }
  return names;
}

int16_t clsInstaller::Conduit(const QString& CreatorID, const QString& ConduitFile, const QString& ConduitName,
                              const QString& CopyrightInfo) {
  const std::string folder = AppPath().toStdString();
  std::string why;
  // The program's folder is passed both as the folder and as the conduit's location.
  const int32_t code =
      palm::InstallConduit(folder, CreatorID.toStdString(), folder, ConduitFile.toStdString(), "", "", "",
                           ConduitName.toStdString(), 2, CopyrightInfo.toStdString(), &why);
  ShowMessage(ConduitMessage(code));
  // A registration that could not be written is never passed over in silence.
  if (code == palm::kConduitBaseError && !why.empty()) UI().MsgBox(QString::fromStdString(why), vbOKOnly | vbExclamation, QString());
  return static_cast<int16_t>(code);
}

int16_t clsInstaller::PRC(const QString& User, const QString& PrcFile) {
  palm::UmAddUser(User.toStdString(), 0);
  const QString folder = HandheldFilesFolder();
  std::filesystem::path file = PrcFile.toStdString();
  // A bare file name is matched case-insensitively in the handheld-files folder. When no match is
  // found it is simply joined to that folder, and the install then reports that it was not found.
  if (!PrcFile.contains(u'/')) {
    auto found = palm::FindNoCase(folder.toStdString(), PrcFile.toStdString());
    file = found ? *found : std::filesystem::path(folder.toStdString()) / PrcFile.toStdString();
  }
  const int16_t code = palm::PltInstallFile(User.toStdString(), file);
  // A file that is already queued is told to the clerk but counts as success (0).
  if (code == palm::kInstallAlreadyQueued) {
    Box(QStringLiteral("Application (") + PrcFile +
        QStringLiteral(") is already scheduled to be installed during next HotSync operation."));
    return 0;
  }
  if (code == palm::kInstallFileNotFound) {
    // The not-found box names the folder that was searched: the file's own folder for a path, or
    // else the handheld-files folder.
    const QString where = PrcFile.contains(u'/') ? QFileInfo(PrcFile).absolutePath() : folder;
    Box(QStringLiteral("Application not found in ") + where + QStringLiteral(": ") + PrcFile);
  } else if (code != 0) {
    Box(UndefinedError(code));
  }
  return code;
}

int16_t clsInstaller::RemovePRC(const QString& User, const QString& PrcFile) {
  palm::UmAddUser(User.toStdString(), 0);
  const int16_t code = palm::PltRemoveInstallFile(User.toStdString(), PrcFile.toStdString());
  // Already queued, not found and not queued are accepted without a box; any other nonzero code is
  // shown.
  if (code != 0 && code != palm::kInstallAlreadyQueued && code != palm::kInstallFileNotFound && code != kNotQueued)
    Box(UndefinedError(code));
  // Only "already queued" is turned into 0; not found and not queued keep their own codes for the
  // caller.
  return code == palm::kInstallAlreadyQueued ? 0 : code;
}

QString clsInstaller::HandheldFilesFolder() {
  const QString named = QString::fromStdString(GetRegValue(HKEY_LOCAL_MACHINE, kHandheldsKey, kHandheldFilesValue));
  // Only an absolute registry path is used; an empty or relative value falls back to the program's
  // folder.
  if (!named.isEmpty() && QDir::isAbsolutePath(named)) return QDir::cleanPath(named);
  return AppPath();
}

}  // namespace tw
