// The Palm Desktop folder, its user list (users.ini, kept like a settings hive) and the
// users' install queues.
#include "platform/palm/PalmDesktop.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <system_error>

#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsData.h"
#include "platform/settings/SettingsStore.h"

namespace tw::palm {

namespace fs = std::filesystem;

namespace {

const char* const kSource = "PalmDesktop";
const char* const kUserList = "users.ini";
const char* const kUsersKey = "Users";
const char* const kInstallFolder = "Install";

// User names and file extensions are both compared by this one rule of the settings store.
bool SameName(const std::string& a, const std::string& b) { return SettingsData::SameName(a, b); }

// For id 7 this is Users\7, the key that holds that user's value Name.
std::string UserKey(uint32_t id) { return std::string(kUsersKey) + "\\" + std::to_string(id); }

// A user's folder is named after its id: the name comes from a handheld and names nothing.
std::string FolderName(uint32_t id) { return "user-" + std::to_string(id); }

// Only a whole decimal text above 0 that fits 32 bits is an id: "12" gives 12, while "12a", "0",
// "-3" and "" give nothing.
std::optional<uint32_t> IdOf(const std::string& text) {
  uint32_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size() || id == 0) return std::nullopt;
  return id;
}

// A key that is no id, or whose Name is missing or empty, is passed over; the folder always comes
// from the id, never from the list.
std::vector<PalmUser> UsersOf(const SettingsData& list, const fs::path& desktop) {
  std::vector<PalmUser> users;
  for (const std::string& key : list.SubKeys(kUsersKey)) {
    auto id = IdOf(key);
    auto name = list.GetValue(UserKey(id.value_or(0)), "Name");
    if (!id || !name || name->empty()) continue;
    users.push_back(PalmUser{*id, *name, desktop / FolderName(*id)});
  }
  return users;
}

SettingsStore ListOf(const fs::path& desktop) { return SettingsStore(desktop / kUserList); }

std::optional<PalmUser> UserWithId(uint32_t id) {
  for (PalmUser& user : PalmUsers())
    if (user.id == id) return std::move(user);
  return std::nullopt;
}

// The buffer only grows: "Ann" into 3 characters makes it 4 long, the name plus a NUL, while a
// longer buffer keeps its size and the characters after the NUL.
void WriteInto(std::string& buffer, const std::string& text) {
  if (buffer.size() < text.size() + 1) buffer.resize(text.size() + 1, ' ');
  buffer.replace(0, text.size(), text);
  buffer[text.size()] = '\0';
}

void CreateOwnFolder(const fs::path& folder) {
  std::error_code ec;
  // A folder that exists already is no error here, and a file standing in its place fails the
  // is_directory check.
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec))
    throw Error(err::InvalidProcedureCall, "Cannot create the folder " + folder.string(), kSource);
  ::chmod(folder.c_str(), 0700);
}

PalmUser KnownUser(const std::string& name) {
  auto user = FindPalmUser(name);
  if (!user) throw Error(err::InvalidProcedureCall, "The Palm Desktop has no user " + QuotedUserName(name), kSource);
  return *user;
}

}  // namespace

fs::path PalmDesktopFolder() {
  const auto path = UserStore().GetValue(kPalmDesktopCoreKey, "Path");
  if (!path || path->empty()) return {};
  const fs::path folder(*path);
  if (!folder.is_absolute())
    throw Error(err::InvalidProcedureCall, "The Palm Desktop folder \"" + *path + "\" is not an absolute path",
                kSource);
  std::error_code ec;
  // With an error code, is_directory answers false on any error, so a folder that cannot be
  // checked is reported as missing.
  if (!fs::is_directory(folder, ec))
    throw Error(err::InvalidProcedureCall, "The Palm Desktop folder " + *path + " does not exist", kSource);
  return folder;
}

std::vector<PalmUser> PalmUsers() {
  const fs::path desktop = PalmDesktopFolder();
  if (desktop.empty()) return {};
  return UsersOf(ListOf(desktop).Read(), desktop);
}

std::optional<PalmUser> FindPalmUser(const std::string& name) {
  for (PalmUser& user : PalmUsers())
    if (SameName(user.name, name)) return std::move(user);
  return std::nullopt;
}

PalmUser UmAddUser(const std::string& name, uint32_t id) {
  const fs::path desktop = PalmDesktopFolder();
  if (desktop.empty()) throw Error(err::InvalidProcedureCall, "The Palm Desktop is not installed", kSource);
  if (name.empty()) throw Error(err::InvalidProcedureCall, "A HotSync user name is needed", kSource);
  PalmUser added;
  // An existing user of that name is answered with its own id, whatever `id` asks for.
  ListOf(desktop).Edit([&](SettingsData& list) {
    const std::vector<PalmUser> users = UsersOf(list, desktop);
    for (const PalmUser& user : users) {
      if (SameName(user.name, name)) {
        added = user;
        return;
      }
    }
    // Id 0 always counts as taken, and so does any key of the list, even one that UsersOf passes
    // over.
    auto taken = [&](uint32_t candidate) {
      return candidate == 0 || list.KeyExists(UserKey(candidate));
    };
    uint32_t chosen = id;
    // A free asked id is kept; otherwise the first free id from 1 up is taken: with keys 1, 2 and
    // 5, an id of 5 or 0 becomes 3.
    for (uint32_t next = 1; taken(chosen); ++next) chosen = next;
    list.SetValue(UserKey(chosen), "Name", name);
    added = PalmUser{chosen, name, desktop / FolderName(chosen)};
  });
  // This runs for an existing user too, so a folder that was removed is made again.
  CreateOwnFolder(added.folder);
  return added;
}

int32_t UmGetUserCount() { return static_cast<int32_t>(PalmUsers().size()); }

int32_t UmGetUserID(int32_t position, uint32_t& id) {
  const std::vector<PalmUser> users = PalmUsers();
  if (position < 0 || static_cast<size_t>(position) >= users.size()) return -1;
  id = users[static_cast<size_t>(position)].id;
  return 0;
}

int32_t UmGetUserName(uint32_t id, std::string& buffer) {
  auto user = UserWithId(id);
  if (!user) return -1;
  WriteInto(buffer, user->name);
  return 0;
}

int32_t UmGetUserDirectory(uint32_t id, std::string& buffer) {
  auto user = UserWithId(id);
  if (!user) return -1;
  WriteInto(buffer, user->folder.string());
  return 0;
}

int32_t UmGetIDFromName(const std::string& name, uint32_t& id) {
  auto user = FindPalmUser(name);
  if (!user) return -1;
  id = user->id;
  return 0;
}

fs::path InstallQueueFolder(const PalmUser& user) { return user.folder / kInstallFolder; }

int16_t PltInstallFile(const std::string& userName, const fs::path& file) {
  const PalmUser user = KnownUser(userName);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return kInstallFileNotFound;
  const fs::path queue = InstallQueueFolder(user);
  const std::string name = file.filename().string();
  // On the first install the queue folder is missing and FindNoCase answers nothing; the folder is
  // made just below. No extension is checked here, though QueuedFiles lists only .pdb and .prc.
  if (FindNoCase(queue, name)) return kInstallAlreadyQueued;
  CreateOwnFolder(queue);
  const fs::path target = queue / name;
  RaiseIfOpenDatabaseFile(file.string(), err::InvalidProcedureCall, "Cannot queue " + name, kSource);
  // copy_options::none fails on an existing target, which the queue check above has ruled out.
  fs::copy_file(file, target, fs::copy_options::none, ec);
  if (ec) throw Error(err::InvalidProcedureCall, "Cannot queue " + name + ": " + ec.message(), kSource);
  ::chmod(target.c_str(), 0600);
  return kInstallDone;
}

int16_t PltRemoveInstallFile(const std::string& userName, const fs::path& file) {
  auto user = FindPalmUser(userName);
  if (!user) return kInstallFileNotFound;
  // Only the file name of `file` counts, wherever its path points.
  auto queued = FindNoCase(InstallQueueFolder(*user), file.filename().string());
  std::error_code ec;
  if (!queued || !fs::is_regular_file(*queued, ec)) return kInstallFileNotFound;
  if (!fs::remove(*queued, ec) || ec)
    throw Error(err::InvalidProcedureCall, "Cannot take " + queued->filename().string() + " out of the queue", kSource);
  return kInstallDone;
}

std::vector<fs::path> QueuedFiles(const std::string& userName) {
  auto user = FindPalmUser(userName);
  if (!user) return {};
  std::vector<fs::path> files;
  std::error_code ec;
  // A missing queue folder sets ec and yields no entries, so the answer is empty.
  for (const auto& entry : fs::directory_iterator(InstallQueueFolder(*user), ec)) {
    const std::string ext = entry.path().extension().string();
    if (entry.is_regular_file(ec) && (SameName(ext, ".pdb") || SameName(ext, ".prc"))) files.push_back(entry.path());
  }
  // All entries share one folder, so this is file-name order, byte by byte: "Zip.prc" comes before
  // "apps.pdb".
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<fs::path> FindNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  // A name that is empty, "." or "..", or that holds a '/' could reach outside `folder`, so it
  // finds nothing.
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  if (fs::exists(folder / name, ec)) return folder / name;
  // The exact spelling was not found: the first entry that SameName matches, in directory order,
  // is answered.
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (SameName(entry.path().filename().string(), name)) return entry.path();
  return std::nullopt;
}

}  // namespace tw::palm
