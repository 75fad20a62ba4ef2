// clsPalmUsers: the Palm Desktop's user list, read through the Palm Desktop calls into
// blank-filled buffers that each text is cut from at its NUL.
#include "desktop/setup/clsPalmUsers.h"

#include <string>

#include "platform/palm/PalmDesktop.h"

namespace tw {

namespace {

constexpr size_t kNameBuffer = 50;
constexpr size_t kFolderBuffer = 150;

// A user's name and folder by id, each cut at its NUL; false when the id is unknown.
bool ReadUser(uint32_t id, QString& name, QString& folder) {
  std::string nameBuffer(kNameBuffer, ' ');
  std::string folderBuffer(kFolderBuffer, ' ');
  if (palm::UmGetUserName(id, nameBuffer) != 0 || palm::UmGetUserDirectory(id, folderBuffer) != 0) return false;
  name = QString::fromStdString(nameBuffer);
  folder = QString::fromStdString(folderBuffer);
  clsPalmUsers::CleanZ(name);
  clsPalmUsers::CleanZ(folder);
  return true;
}

}  // namespace

clsPalmUsers::clsPalmUsers() {
  const int32_t count = palm::UmGetUserCount();
  if (count <= 0) return;
  Users_.reserve(static_cast<size_t>(count));
  for (int32_t position = 0; position < count; ++position) {
    uint32_t id = 0;
    User user;
    if (palm::UmGetUserID(position, id) == 0 && ReadUser(id, user.name, user.dir)) Users_.push_back(user);
  }
}

void clsPalmUsers::GetUserData(int32_t Index, QString& UserName, QString& UserDir) const {
  if (Index == 0) {
    uint32_t id = 0;
    QString name, folder;
    if (palm::UmGetIDFromName(UserName.toStdString(), id) != 0 || !ReadUser(id, name, folder)) return;
    UserName = name;
    UserDir = folder;
  } else if (Index >= 1 && Index <= UserCount()) {
    const User& user = Users_[static_cast<size_t>(Index - 1)];
    UserName = user.name;
    UserDir = user.dir;
  }
}

QString clsPalmUsers::CleanZ(QString& Source) {
  const qsizetype nul = Source.indexOf(QChar(u'\0'));
  if (nul >= 0) Source.truncate(nul);
  return Source;
}

}  // namespace tw
