// An export file written beside its name and put in place so that what the database records
// as sent is what the file under the name holds, whatever point a run is stopped at.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace tw::process {

/// The file an export writes, beside its name (".<name>.part-XXXXXX") until it is whole:
/// readable by its owner only (it holds names and addresses). Removed when the object goes,
/// unless it has taken its name.
class ExportTemp {
 public:
  /// Makes the file; raises error 75 naming `target` when it cannot be made.
  explicit ExportTemp(const std::string& target);
  ~ExportTemp();
  ExportTemp(const ExportTemp&) = delete;
  ExportTemp& operator=(const ExportTemp&) = delete;

  /// Appends the bytes; raises error 75 when they cannot be written.
  void Write(std::string_view bytes);
  /// Flushes the file to the disk and closes it; raises error 75 when that fails.
  void Finish();
  /// The name it will take.
  const std::string& target() const { return target_; }
  const std::filesystem::path& path() const { return path_; }
  /// The file has taken its name: nothing is left to remove.
  void Placed() { placed_ = true; }

 private:
  std::string target_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool placed_ = false;
};

/// The error an export raises for a file it cannot write: number 75, "Path/File access error.
/// Cannot write <target>: <reason>".
[[noreturn]] void RaiseCannotWrite(const std::string& target, const std::string& reason, const std::string& source);

/// Removes what runs that were stopped left in the folder of `target` (their temporary files
/// and the earlier files they kept), telling `log` each one removed.
void RemoveLeftovers(const std::string& target, const std::function<void(const std::string&)>& log);

/// A test's stand-in for a kill: called with the name of each point the sequence passes
/// ("written", "forgotten", "renamed", "recorded"); nullptr for none.
void SetExportStopHook(std::function<void(const char* point)> hook);
/// Calls the stop hook, if any, with `point`.
void ExportStopPoint(const char* point);

/// Flushes the folder of `path` to the disk, so that a rename in it survives a power cut
/// (some file systems refuse this, which does no harm).
void SyncFolder(const std::filesystem::path& path);

}  // namespace tw::process
