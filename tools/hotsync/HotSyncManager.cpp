// One HotSync as the stand-in HotSync Manager runs it: the session, the install queue, the
// conduit plug-ins and the HotSync log file.
#include "tools/hotsync/HotSyncManager.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "platform/settings/Settings.h"

namespace tw::hotsync {

namespace fs = std::filesystem;

namespace {

const char* const kSource = "HotSync";
const char* const kCoreKey = "Software\\U.S. Robotics\\Pilot Desktop\\Core";

std::atomic<bool> echoProgress{true};

// The progress window of the real manager; here the texts go to standard output.
int32_t ShowProgress(const char* text) {
  if (echoProgress.load() && text) std::cout << text << std::endl;
  return 0;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string NowText() { return FormatDate(Clock::Now(), "yyyy-mm-dd hh:nn:ss"); }

// Folder names are matched without regard to case, as on Windows.
std::optional<fs::path> FindChild(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return std::nullopt;
  if (fs::is_directory(folder / name, ec)) return folder / name;
  const std::string wanted = Lower(name);
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_directory(ec) && Lower(e.path().filename().string()) == wanted) return e.path();
  return std::nullopt;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(palm::pdberr::FileNotFound, "cannot read " + file.string(), kSource);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::path temp = file;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw Error(palm::pdberr::DeviceIo, "cannot write " + temp.string(), kSource);
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw Error(palm::pdberr::DeviceIo, "cannot write " + file.string(), kSource);
  }
}

// Puts one queued file on the handheld under its database name: a record database as
// "<name>.pdb" (replacing the database of that name), an application as "<name>.prc".
void InstallFile(palm::HandheldFolder& handheld, const fs::path& file) {
  const std::vector<uint8_t> bytes = ReadBytes(file);
  if (bytes.size() < palm::PdbFile::kHeaderSize)
    throw Error(palm::pdberr::BadFileFormat, "not a Palm database", kSource);
  const char* start = reinterpret_cast<const char*>(bytes.data());
  const std::string name(start, strnlen(start, 32));
  fs::path target = handheld.pathForNewDatabase(name);  // checks the name
  if (Lower(file.extension().string()) == ".prc") {
    target = handheld.folder() / (name + ".prc");
  } else {
    palm::PdbFile::parse(bytes, file.string());  // only a whole, readable database goes on
  }
  WriteBytes(target, bytes);
}

void InstallQueued(palm::HandheldFolder& handheld, const std::string& user, palm::HotSyncSession& session,
                   HotSyncReport& report) {
  if (user.empty()) return;
  const auto desktop = UserStore().GetValue(kCoreKey, "Path");
  if (!desktop || desktop->empty()) return;
  auto userFolder = FindChild(*desktop, user);
  if (!userFolder) return;
  auto queue = FindChild(*userFolder, "Install");
  if (!queue) return;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(*queue, ec)) {
    const std::string ext = Lower(e.path().extension().string());
    if (e.is_regular_file(ec) && (ext == ".pdb" || ext == ".prc")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    try {
      InstallFile(handheld, file);
      fs::remove(file);
      report.installed.push_back(file);
      session.addLogEntry("Installed " + file.filename().string(), kActivityInfo);
    } catch (const std::exception& e) {
      session.addLogEntry("Could not install " + file.filename().string() + ": " + e.what(), kActivityFailure);
    }
  }
}

// A registration written on Windows may spell the file in another case: when the file is
// not there as spelt, a file of its folder whose name differs only in case is taken.
fs::path MatchCase(const fs::path& file) {
  std::error_code ec;
  if (fs::exists(file, ec)) return file;
  const std::string wanted = Lower(file.filename().string());
  for (const auto& e : fs::directory_iterator(file.parent_path(), ec))
    if (Lower(e.path().filename().string()) == wanted) return e.path();
  return file;
}

fs::path ResolveGiven(const fs::path& conduit) {
  std::error_code ec;
  if (conduit.is_absolute()) return MatchCase(conduit);
  if (fs::exists(conduit, ec) || conduit.has_parent_path()) return MatchCase(fs::absolute(conduit, ec));
  return MatchCase(ProgramFolder() / conduit);
}

fs::path ResolveRegistered(const fs::path& conduit) {
  return MatchCase(conduit.is_absolute() ? conduit : ProgramFolder() / conduit);
}

// One log line of the file; a line break inside a text would split the entry.
std::string LogLine(const palm::HotSyncLogEntry& entry) {
  std::string text;
  for (char c : entry.text) {
    if (c == '\n') text += "\\n";
    else if (c == '\r') text += "\\r";
    else text += c;
  }
  return std::to_string(entry.activity) + "\t" + text;
}

void AppendLogFile(const fs::path& file, const std::string& header, const std::vector<palm::HotSyncLogEntry>& log) {
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::app);
  out << header << '\n';
  for (const auto& entry : log) out << LogLine(entry) << '\n';
  out.close();
  if (!out) std::cerr << "hotsync: cannot write the HotSync log " << file.string() << std::endl;
}

void CallConduit(const fs::path& file, const palm::SyncProperties& properties, palm::HotSyncSession& session,
                 ConduitRun& run) {
  ConduitLibrary library(file);
  if (!library.complete()) {
    run.error = library.error();
    session.addLogEntry(file.string() + ": " + run.error, kActivityFailure);
    return;
  }
  palm::SyncProperties props = properties;
  try {
    run.result = library.openConduit(&ShowProgress, &props);
    run.loaded = true;
  } catch (const std::exception& e) {
    run.error = std::string("OpenConduit raised an error: ") + e.what();
    session.addLogEntry(file.string() + ": " + run.error, kActivityFailure);
  } catch (...) {
    run.error = "OpenConduit raised an error";
    session.addLogEntry(file.string() + ": " + run.error, kActivityFailure);
  }
}

}  // namespace

bool HotSyncReport::allCalled() const {
  return std::all_of(conduits.begin(), conduits.end(), [](const ConduitRun& c) { return c.loaded; });
}

fs::path ProgramFolder() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec) : self.parent_path();
}

ConduitLibrary::ConduitLibrary(const fs::path& file) : file_(file) {
  dlerror();
  handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error_ = why ? why : "cannot be loaded";
    return;
  }
  auto resolve = [&](const char* symbol, auto& target) {
    void* address = dlsym(handle_, symbol);
    if (!address && missing_.empty()) missing_ = symbol;
    target = reinterpret_cast<std::remove_reference_t<decltype(target)>>(address);
  };
  resolve(palm::kOpenConduit, openConduit);
  resolve(palm::kGetConduitName, getConduitName);
  resolve(palm::kGetConduitVersion, getConduitVersion);
  resolve(palm::kConfigureConduit, configureConduit);
  resolve(palm::kGetConduitInfo, getConduitInfo);
  resolve(palm::kCfgConduit, cfgConduit);
  if (!missing_.empty()) error_ = "not a conduit (" + missing_ + " missing)";
}

ConduitLibrary::~ConduitLibrary() {
  if (handle_) dlclose(handle_);
}

HotSyncReport RunHotSync(const HotSyncOptions& options) {
  std::error_code ec;
  if (options.handheld.empty() || !fs::is_directory(options.handheld, ec))
    throw Error(palm::pdberr::FileNotFound, "Handheld folder not found: " + options.handheld.string(), kSource);
  echoProgress = options.echoProgress;

  palm::HandheldFolder handheld(options.handheld);
  HotSyncReport report;
  const std::string started = NowText();
  const std::string user = handheld.userName();
  {
    palm::HotSyncSession session(handheld);
    session.addLogEntry("HotSync started " + started, kActivityInfo);
    InstallQueued(handheld, user, session, report);

    std::vector<fs::path> conduits;
    if (!options.conduits.empty()) {
      for (const fs::path& c : options.conduits) conduits.push_back(ResolveGiven(c));
    } else {
      for (const palm::RegisteredConduit& r : palm::RegisteredConduits())
        conduits.push_back(ResolveRegistered(r.conduit));
    }
    if (conduits.empty()) session.addLogEntry("No conduit is registered", kActivityInfo);

    palm::SyncProperties properties;
    std::strncpy(properties.userName, user.c_str(), sizeof properties.userName - 1);
    std::strncpy(properties.localName, handheld.folder().c_str(), sizeof properties.localName - 1);
    for (const fs::path& file : conduits) {
      ConduitRun run;
      run.conduit = file;
      CallConduit(file, properties, session, run);
      report.conduits.push_back(std::move(run));
    }
    report.log = session.log();
  }  // the session ends here, writing back what a conduit left open

  const fs::path logFile = options.logFile.empty() ? options.handheld / "HotSync.log" : options.logFile;
  AppendLogFile(logFile, "=== HotSync " + started + " of " + handheld.folder().string() + " (user " + user + ")",
                report.log);
  return report;
}

}  // namespace tw::hotsync
