// The stand-in HotSync Manager: one HotSync of a simulated handheld folder. It opens the
// HotSync session, installs the files queued for the handheld's user (adding a new handheld's
// user to the Palm Desktop's user list), loads each conduit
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

/// How a conduit's run ended. OpenConduit answers 0 whatever happened; the run's outcome is
/// in the entries the conduit logged.
enum class ConduitOutcome {
  Done,           ///< the run ended well
  NotConfigured,  ///< the conduit does not know the handheld (its run ended -101)
  Failed,         ///< the run failed: "TarnwickCN returned: N", or OpenConduit answered non-zero
  NotCalled,      ///< the library could not be loaded or called
};

/// One conduit of the HotSync: whether it was loaded and called, and what it answered.
struct ConduitRun {
  std::filesystem::path conduit;  ///< the file as it was loaded
  bool loaded = false;            ///< loaded with all six entry points and called
  std::string error;              ///< why it was not called
  int32_t result = 0;             ///< what OpenConduit returned
  ConduitOutcome outcome = ConduitOutcome::NotCalled;
  int32_t runResult = 0;          ///< N of the conduit's last entry "TarnwickCN returned: N"; else 0
  /// What a supervisor must act on though the run went on: ticket books the handheld lost,
  /// as the conduit logged them (without its "Tarnwick conduit: " prefix).
  std::vector<std::string> notices;
  /// The database's refusal that ended a failed run, when the conduit logged one of another
  /// program's lock ("Another program kept the database busy…"); empty otherwise.
  std::string refusal;
};

/// Exit statuses of the hotsync program.
inline constexpr int kExitDone = 0;           ///< every conduit ran and its run ended well
inline constexpr int kExitFailed = 1;         ///< a conduit failed or could not run, or no HotSync was made
inline constexpr int kExitUsage = 2;          ///< the command line was wrong
inline constexpr int kExitNotConfigured = 3;  ///< nothing synchronised: no conduit, or the handheld unknown

/// The outcome of one HotSync.
struct HotSyncReport {
  std::vector<palm::HotSyncLogEntry> log;
  std::vector<ConduitRun> conduits;
  std::vector<std::filesystem::path> installed;  ///< the queued files put on the handheld
  std::string userName;                          ///< the handheld's HotSync user name
  std::string refused;                           ///< why no conduit ran (a user name the handheld cannot keep)

  /// True when every conduit was loaded and called.
  bool allCalled() const;
  /// The program's exit status: kExitFailed when the HotSync was refused or any conduit failed
  /// or was not called, else kExitNotConfigured when a conduit did not know the handheld or
  /// no conduit ran at all, else kExitDone.
  int exitStatus() const;
  /// One line that says how the HotSync ended, for the last line of the program's output.
  std::string resultLine() const;
};

/// Activity code of the HotSync Manager's own failure entries.
inline constexpr int32_t kActivityFailure = 22;
/// Activity code of its plain information entries.
inline constexpr int32_t kActivityInfo = -1;

/// Runs one HotSync. Raises tw::Error when the handheld folder does not exist or a HotSync
/// session is open already; a conduit that cannot be loaded is logged and reported, not raised.
HotSyncReport RunHotSync(const HotSyncOptions& options);

/// Makes `folder` (an absolute path) the Palm Desktop folder of the user: creates it (0700),
/// puts a link named hotsync to this program in it (the HotSync Manager of the Palm Desktop;
/// a file of that name that is no link is left alone) and writes it as the Path value of the
/// Palm Desktop's Core key. Raises tw::Error when any of it cannot be done.
void SetUpPalmDesktop(const std::filesystem::path& folder);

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
