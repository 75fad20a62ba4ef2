// The Palm Desktop of a Linux HotSync PC: its folder, the users it knows (one per handheld)
// and each user's install queue, the files put on that user's handheld at its next HotSync.
// The calls carry the names, argument order and result codes the desktop program relies on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::palm {

/// The key of the per-user store whose value Path names the Palm Desktop folder.
inline constexpr const char* kPalmDesktopCoreKey = "Software\\U.S. Robotics\\Pilot Desktop\\Core";

/// Result codes of the install queue.
inline constexpr int16_t kInstallDone = 0;
inline constexpr int16_t kInstallAlreadyQueued = -512;
inline constexpr int16_t kInstallFileNotFound = -513;

/// The Palm Desktop folder: the Path value of kPalmDesktopCoreKey; empty when it is missing
/// or empty (the Palm Desktop is not installed). Raises tw::Error when Path is not an absolute
/// path or names no folder.
std::filesystem::path PalmDesktopFolder();

/// One user of the Palm Desktop.
struct PalmUser {
  uint32_t id = 0;                ///< the user's id, unique in the folder
  std::string name;               ///< the HotSync user name, as the handheld gives it
  std::filesystem::path folder;   ///< the user's own folder, inside the Palm Desktop folder
};

/// Every user of the Palm Desktop, in the order they were added; empty when it is not
/// installed. The list is the file users.ini of the folder. Raises tw::Error when the folder
/// or the list cannot be read.
std::vector<PalmUser> PalmUsers();

/// The user whose HotSync user name is `name` (letter case ignored), or nothing.
std::optional<PalmUser> FindPalmUser(const std::string& name);

/// Adds the user `name` when the list holds no user of that name (letter case ignored), with
/// its folder, named by its id and never by the name (a name comes from a handheld and may
/// hold anything). `id` 0 lets the list choose the id; an id that another user holds is
/// replaced by a free one. Answers the user as the list holds it. Raises tw::Error when the
/// Palm Desktop is not installed, the name is empty, or the list or folder cannot be written.
PalmUser UmAddUser(const std::string& name, uint32_t id);

/// The number of users; 0 when the Palm Desktop is not installed. Raises tw::Error as PalmUsers.
int32_t UmGetUserCount();
/// The id of the user at a 0-based position into `id`; answers 0, or -1 (id unchanged) for a
/// position outside the list.
int32_t UmGetUserID(int32_t position, uint32_t& id);
/// The name of the user with this id, written into `buffer` followed by a NUL; the buffer
/// grows when the text does not fit, so nothing is cut. Answers 0, or -1 (buffer unchanged)
/// for an unknown id.
int32_t UmGetUserName(uint32_t id, std::string& buffer);
/// The folder of the user with this id (absolute), as UmGetUserName writes a name.
int32_t UmGetUserDirectory(uint32_t id, std::string& buffer);
/// The id of the user named `name` (letter case ignored) into `id`; answers 0, or -1 (id
/// unchanged) when no user has that name.
int32_t UmGetIDFromName(const std::string& name, uint32_t& id);

/// The install queue of a user: the folder Install inside the user's folder.
std::filesystem::path InstallQueueFolder(const PalmUser& user);

/// Queues a .pdb or .prc file for the user's next HotSync: a copy of `file` under its own
/// name in the user's queue. Answers kInstallDone, kInstallAlreadyQueued when a file of that
/// name (letter case ignored) is queued already, kInstallFileNotFound when `file` does not
/// exist. Raises tw::Error when the user is not known or the copy cannot be written.
int16_t PltInstallFile(const std::string& user, const std::filesystem::path& file);

/// Takes the queued file of this name (letter case ignored; a path counts by its file name)
/// out of the user's queue. Answers kInstallDone, or kInstallFileNotFound when it is not
/// queued or the user is not known. Raises tw::Error when the file cannot be removed.
int16_t PltRemoveInstallFile(const std::string& user, const std::filesystem::path& file);

/// The .pdb and .prc files queued for the user, in name order; empty for an unknown user.
std::vector<std::filesystem::path> QueuedFiles(const std::string& user);

/// The entry of `folder` named `name` without regard to letter case (the exact spelling
/// first), or nothing. Never raises.
std::optional<std::filesystem::path> FindNoCase(const std::filesystem::path& folder, const std::string& name);

}  // namespace tw::palm
