// The files of an SQLite database this process works on, and whether their names still name
// them.
#include "common/HeldDatabaseFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/ProcessDescriptors.h"

namespace tw {
namespace {

constexpr const char* kEveryProgram = "every clerk's desktop program, hotsync and tarnwick-opendb";
constexpr const char* kNotSaved = "This change was not saved, and none will be until the program starts again. ";

std::string Replaced(const std::string& database) {
  return "The database " + database + " was replaced by another file while this program was working on it. " +
         kNotSaved + "Close this program and every other program working on the database (" + kEveryProgram +
         "), then start them again: they will work on the database now under that name.";
}

std::string Removed(const std::string& database) {
  return "The database " + database + " was removed or moved away while this program was working on it. " +
         kNotSaved + "Close this program and every other program working on the database (" + kEveryProgram +
         "), put the database back under that name, then start them again.";
}

std::string SideFileGone(const std::string& side, const std::string& database) {
  return "The file " + side + ", which SQLite keeps beside the database " + database +
         ", was replaced or removed while this program was working on the database. " + kNotSaved +
         "Close this program and every other program working on the database (" + kEveryProgram +
         "), then start them again.";
}

std::string CannotTell(const std::string& database, int error) {
  return "This program cannot look at the database " + database + " (" + std::strerror(error) +
         "), so it cannot tell whether that name still names the file it is working on. This change was not "
         "saved. Ask the administrator to let this account reach the database's folder again.";
}

}  // namespace

HeldDatabaseFiles::HeldDatabaseFiles(std::string database) : database_(std::move(database)) {
  files_[0].name = database_;
  files_[1].name = database_ + "-wal";
  files_[2].name = database_ + "-shm";
}

bool HeldDatabaseFiles::KnowsEveryFile() const {
  for (const File& file : files_)
    if (file.known == Known::Not) return false;
  return true;
}

void HeldDatabaseFiles::Learn(bool databaseUnderName) {
  if (KnowsEveryFile()) return;
  // Only a descriptor that shows its file under the very name counts: one marked removed may
  // be another connection's, left on an earlier file of that name.
  std::array<bool, 3> seen{};
  ForEachDescriptorName([&](int fd, std::string_view held) {
    for (size_t i = 0; i < files_.size(); ++i) {
      File& file = files_[i];
      if (file.known != Known::Not || held != file.name) continue;
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
      file.known = Known::Held;
      file.device = opened.st_dev;
      file.inode = opened.st_ino;
      seen[i] = true;
    }
  });
  File& database = files_[0];
  if (!databaseUnderName) {
    database.known = Known::Gone;
  } else if (!seen[0] && database.known == Known::Not) {
    // No descriptor shows the database by this very name (another spelling of its path): the
    // file under the name is the one the connection holds, on the caller's word.
    struct stat named {};
    if (::stat(database.name.c_str(), &named) == 0 && S_ISREG(named.st_mode)) {
      database.known = Known::Held;
      database.device = named.st_dev;
      database.inode = named.st_ino;
    } else {
      database.known = Known::Gone;
    }
  }
}

bool HeldDatabaseFiles::StillHeld(const File& file) {
  const auto held = FilesThisProcessHolds();
  if (!held) return false;
  struct stat named {};
  named.st_dev = file.device;
  named.st_ino = file.inode;
  return Holds(*held, named);
}

DatabaseNamesLook LookAtDatabaseNames(const std::string& database) {
  DatabaseNamesLook look;
  auto at = [](DatabaseNamesLook::Name& name, bool there) { name.error = there ? 0 : errno; };
  at(look.names[0], ::stat(database.c_str(), &look.names[0].named) == 0);
  constexpr std::array<const char*, 3> kSides = {"-wal", "-shm", "-journal"};
  for (size_t i = 0; i < kSides.size(); ++i)
    at(look.names[i + 1], ::lstat((database + kSides[i]).c_str(), &look.names[i + 1].named) == 0);
  return look;
}

std::string HeldDatabaseFiles::Moved() { return MovedAsSeen(nullptr); }

std::string HeldDatabaseFiles::Moved(const DatabaseNamesLook& look) { return MovedAsSeen(&look); }

std::string HeldDatabaseFiles::MovedAsSeen(const DatabaseNamesLook* look) {
  if (!moved_.empty()) return moved_;
  for (size_t i = 0; i < files_.size(); ++i) {
    File& file = files_[i];
    if (file.known == Known::Not) continue;
    struct stat named {};
    bool there = false;
    int error = 0;
    // A side file's look did not follow a link; a link under its name is followed here, as
    // SQLite would follow it.
    if (look && (i == 0 || look->names[i].error != 0 || !S_ISLNK(look->names[i].named.st_mode))) {
      error = look->names[i].error;
      there = error == 0;
      if (there) named = look->names[i].named;
    } else {
      there = ::stat(file.name.c_str(), &named) == 0;
      error = errno;
    }
    if (there && file.known == Known::Held && named.st_dev == file.device && named.st_ino == file.inode) continue;
    if (!there && error != ENOENT && error != ENOTDIR) return CannotTell(database_, error);
    // SQLite lets go of its -wal and -shm only when its connection leaves WAL mode; what it
    // no longer holds is learnt anew when it holds it again.
    if (i > 0 && file.known == Known::Held && !StillHeld(file)) {
      file.known = Known::Not;
      continue;
    }
    moved_ = i > 0 ? SideFileGone(file.name, database_) : there ? Replaced(database_) : Removed(database_);
    return moved_;
  }
  return {};
}

}  // namespace tw
