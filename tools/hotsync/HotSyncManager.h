// The stand-in HotSync Manager: one HotSync of a simulated handheld folder. It opens the
// HotSync session, installs the files queued for the handheld's user, loads each conduit
// plug-in, calls its OpenConduit and writes the HotSync log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/palm/ConduitInterface.h"
#include "platform/palm/HotSyncSession.h"

namespace tw::hotsync {

/// What one HotSync runs.
struct HotSyncOptions {
  std::filesystem::path handheld;                 ///< the handheld folder
  std::vector<std::filesystem::path> conduits;    ///< empty: the registered ones, in slot order
  std::filesystem::path logFile;                  ///< empty: <handheld>/HotSync.log
  bool echoProgress = true;                       ///< the conduits' progress texts go to stdout
};

/// One conduit of the HotSync: whether it was loaded and called, and what it answered.
struct ConduitRun {
  std::filesystem::path conduit;  ///< the file as it was loaded
  bool loaded = false;            ///< loaded with all six entry points and called
  std::string error;              ///< why it was not called
  int32_t result = 0;             ///< what OpenConduit returned
};

/// The outcome of one HotSync.
struct HotSyncReport {
  std::vector<palm::HotSyncLogEntry> log;
  std::vector<ConduitRun> conduits;
  std::vector<std::filesystem::path> installed;  ///< the queued files put on the handheld

  /// True when every conduit was loaded and called.
  bool allCalled() const;
};

/// Activity code of the HotSync Manager's own failure entries.
inline constexpr int32_t kActivityFailure = 22;
/// Activity code of its plain information entries.
inline constexpr int32_t kActivityInfo = -1;

/// Runs one HotSync. Raises tw::Error when the handheld folder does not exist or a HotSync
/// session is open already; a conduit that cannot be loaded is logged and reported, not raised.
HotSyncReport RunHotSync(const HotSyncOptions& options);

/// The folder of the running program, where relative conduit paths of the registrations are
/// looked for.
std::filesystem::path ProgramFolder();

/// A conduit plug-in loaded with dlopen (RTLD_NOW | RTLD_LOCAL) and its six entry points.
/// Unloaded (dlclose) when destroyed.
class ConduitLibrary {
 public:
  /// Loads the file; never raises: see loaded(), complete() and error().
  explicit ConduitLibrary(const std::filesystem::path& file);
  ~ConduitLibrary();
  ConduitLibrary(const ConduitLibrary&) = delete;
  ConduitLibrary& operator=(const ConduitLibrary&) = delete;

  /// The library was loaded.
  bool loaded() const { return handle_ != nullptr; }
  /// The library was loaded and exports all six entry points.
  bool complete() const { return loaded() && missing_.empty(); }
  /// The first entry point the library lacks; empty when none is missing.
  const std::string& missingSymbol() const { return missing_; }
  /// Why the library is not a usable conduit ("not a conduit (<symbol> missing)" or the
  /// loader's message); empty when complete().
  const std::string& error() const { return error_; }
  const std::filesystem::path& file() const { return file_; }

  palm::OpenConduitFn openConduit = nullptr;
  palm::GetConduitNameFn getConduitName = nullptr;
  palm::GetConduitVersionFn getConduitVersion = nullptr;
  palm::ConfigureConduitFn configureConduit = nullptr;
  palm::GetConduitInfoFn getConduitInfo = nullptr;
  palm::CfgConduitFn cfgConduit = nullptr;

 private:
  std::filesystem::path file_;
  void* handle_ = nullptr;
  std::string missing_;
  std::string error_;
};

}  // namespace tw::hotsync
