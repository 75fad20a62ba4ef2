// One HotSync as the stand-in HotSync Manager runs it: the session, the install queue, the
// conduit plug-ins and the HotSync log file.
#include "tools/hotsync/HotSyncManager.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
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
#include "platform/palm/PalmDesktop.h"
#include "platform/palm/PdbFile.h"
#include "platform/settings/Settings.h"

namespace tw::hotsync {

namespace fs = std::filesystem;

namespace {

const char* const kSource = "HotSync";

std::atomic<bool> echoProgress{true};

// How the Tarnwick conduit's run ends in the log: "TarnwickCN returned: N" for a failure;
// "OK Tarnwick" for success and for a handheld it does not know, which the identification
// names in an entry of its own before.
const std::string kRunResultPrefix = "TarnwickCN returned: ";
// How the conduit's database layer words a wait for another program's lock that ran out.
const std::string kBusyRefusal = "Another program kept the database busy";
const std::string kNotConfiguredSuffix = " is not configured as a Tarnwick device in TarnwickDT";
const std::string kNotEstablished = "Tarnwick conduit: Device is not established on the Desktop";
const std::string kConduitPrefix = "Tarnwick conduit: ";
// A ticket book the handheld lost: a supervisor must look for its paper tickets.
const std::string kBookNotHandedOutSuffix = "; it is not handed out again";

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
    palm::MakeOwnerOnly(temp);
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

// The user's queue is found through the Palm Desktop's user list, which names the user's
// folder; a handheld the list does not know is added to it, as the HotSync Manager does for a
// new handheld, so that files can be queued for it.
void InstallQueued(palm::HandheldFolder& handheld, const std::string& user, palm::HotSyncSession& session,
                   HotSyncReport& report) {
  if (user.empty()) return;
  std::vector<fs::path> files;
  try {
    if (palm::PalmDesktopFolder().empty()) return;
    if (!palm::FindPalmUser(user)) {
      palm::UmAddUser(user, handheld.userId());
      session.addLogEntry("Added the HotSync user " + palm::QuotedUserName(user) + " to the Palm Desktop",
                          kActivityInfo);
    }
    files = palm::QueuedFiles(user);
  } catch (const std::exception& e) {
    session.addLogEntry(std::string("Nothing installed: ") + e.what(), kActivityFailure);
    return;
  }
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

fs::path ResolveRegistered(const fs::path& conduit) { return palm::RegisteredConduitFile(conduit, ProgramFolder()); }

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
  std::error_code denied;
  if (out) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, denied);
  out << header << '\n';
  for (const auto& entry : log) out << LogLine(entry) << '\n';
  out.close();
  if (!out) std::cerr << "hotsync: cannot write the HotSync log " << file.string() << std::endl;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The N of "TarnwickCN returned: N", or nothing for any other entry.
std::optional<int32_t> RunResultOf(const std::string& text) {
  if (text.rfind(kRunResultPrefix, 0) != 0) return std::nullopt;
  const char* first = text.data() + kRunResultPrefix.size();
  const char* last = text.data() + text.size();
  int32_t n = 0;
  auto [end, error] = std::from_chars(first, last, n);
  if (error != std::errc() || end != last) return std::nullopt;
  return n;
}

bool SaysNotConfigured(const std::string& text) {
  return text == kNotEstablished || (text.rfind(kConduitPrefix, 0) == 0 && EndsWith(text, kNotConfiguredSuffix));
}

// How a called conduit's run ended, from what it returned and the entries it logged. Only
// the last entry tells failure: records set aside are logged as failures on the way, and
// the run still ends well.
void ClassifyRun(const std::vector<palm::HotSyncLogEntry>& entries, ConduitRun& run) {
  run.outcome = ConduitOutcome::Done;
  for (const palm::HotSyncLogEntry& e : entries)
    if (e.text.rfind(kConduitPrefix, 0) == 0 && EndsWith(e.text, kBookNotHandedOutSuffix))
      run.notices.push_back(e.text.substr(kConduitPrefix.size()));
  if (run.result != 0) {
    run.outcome = ConduitOutcome::Failed;
    return;
  }
  if (entries.empty()) return;
  if (auto n = RunResultOf(entries.back().text); n && *n != 0) {
    run.outcome = ConduitOutcome::Failed;
    run.runResult = *n;
    // A wait for another program that ran out is what the HotSync's user must hear, whichever
    // statement met it: not the code of the step it ended.
    for (const palm::HotSyncLogEntry& e : entries)
      if (size_t at = e.text.find(kBusyRefusal); at != std::string::npos) {
        run.refusal = e.text.substr(at);
        if (size_t cause = run.refusal.find(" ("); cause != std::string::npos) run.refusal.resize(cause);
      }
    return;
  }
  if (std::any_of(entries.begin(), entries.end(), [](const auto& e) { return SaysNotConfigured(e.text); }))
    run.outcome = ConduitOutcome::NotConfigured;
}

// What the conduit's result codes mean.
std::string RunResultMeaning(int32_t n) {
  switch (n) {
    case -1: return "no valid configuration";
    case -2: return "opening the database failed";
    case -3: return "opening a desktop query failed, or it found no row where one is required";
    case -4: return "closing a desktop recordset failed";
    case -5: return "clearing the handheld's change rows failed";
    case -6: return "putting a row into edit mode failed";
    case -7: return "starting a new row failed";
    case -8: return "writing a row failed";
    case -9: return "too few free ticket books for the handheld";
    case -100: return "an unexpected error in the conduit";
    default: break;
  }
  if (n > 0) return "a handheld database operation failed with error " + std::to_string(n);
  return "see the log above";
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
  const size_t firstEntry = session.log().size();
  try {
    run.result = library.openConduit(&ShowProgress, &props);
    run.loaded = true;
    ClassifyRun({session.log().begin() + std::ptrdiff_t(firstEntry), session.log().end()}, run);
  } catch (const std::exception& e) {
    run.error = std::string("OpenConduit raised an error: ") + e.what();
    session.addLogEntry(file.string() + ": " + run.error, kActivityFailure);
  } catch (...) {
    run.error = "OpenConduit raised an error";
    session.addLogEntry(file.string() + ": " + run.error, kActivityFailure);
  }
}

// Installs the user's queued files and calls each conduit, in the open session.
void RunConduits(palm::HandheldFolder& handheld, const HotSyncOptions& options, palm::HotSyncSession& session,
                 HotSyncReport& report) {
  const std::string& user = report.userName;
  InstallQueued(handheld, user, session, report);

  std::vector<fs::path> conduits;
  if (!options.conduits.empty()) {
    for (const fs::path& c : options.conduits) conduits.push_back(ResolveGiven(c));
  } else {
    for (const palm::RegisteredConduit& r : palm::RegisteredConduits()) {
      // A conduit is registered for a creator; a key whose Creator holds none is no
      // registration to the handheld screen or its installer either, so it is not run.
      if (!r.number) {
        session.addLogEntry("Application" + std::to_string(r.slot) + " is not loaded: its Creator \"" + r.creator +
                                "\" is no creator code",
                            kActivityInfo);
        continue;
      }
      conduits.push_back(ResolveRegistered(r.conduit));
    }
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
}

}  // namespace

bool HotSyncReport::allCalled() const {
  return std::all_of(conduits.begin(), conduits.end(), [](const ConduitRun& c) { return c.loaded; });
}

int HotSyncReport::exitStatus() const {
  if (!refused.empty()) return kExitFailed;
  auto has = [&](ConduitOutcome outcome) {
    return std::any_of(conduits.begin(), conduits.end(), [&](const ConduitRun& c) { return c.outcome == outcome; });
  };
  if (has(ConduitOutcome::Failed) || has(ConduitOutcome::NotCalled)) return kExitFailed;
  // Nothing ran: the handheld was not synchronised, whatever the reason no conduit was there.
  if (has(ConduitOutcome::NotConfigured) || conduits.empty()) return kExitNotConfigured;
  return kExitDone;
}

std::string HotSyncReport::resultLine() const {
  if (!refused.empty()) return "HotSync failed: " + refused;
  for (const ConduitRun& c : conduits) {
    const std::string name = c.conduit.filename().string();
    if (c.outcome == ConduitOutcome::NotCalled) return "HotSync failed: " + name + ": " + c.error;
    if (c.outcome == ConduitOutcome::Failed && c.runResult != 0)
      return "HotSync failed: " + name + " returned " + std::to_string(c.runResult) + " (" +
             (c.refusal.empty() ? RunResultMeaning(c.runResult) : c.refusal) + ")";
    if (c.outcome == ConduitOutcome::Failed)
      return "HotSync failed: " + name + " answered " + std::to_string(c.result);
  }
  for (const ConduitRun& c : conduits)
    if (c.outcome == ConduitOutcome::NotConfigured)
      return "HotSync not done: the handheld " + palm::QuotedUserName(userName) + " is not configured on the desktop";
  if (conduits.empty()) return "HotSync not done: no conduit is registered";
  std::string line = "HotSync done";
  const char* joint = ", but ";
  for (const ConduitRun& c : conduits)
    for (const std::string& notice : c.notices) {
      line += joint + notice;
      joint = "; and ";
    }
  return line;
}

void SetUpPalmDesktop(const fs::path& folder) {
  if (!folder.is_absolute())
    throw Error(err::InvalidProcedureCall, "The Palm Desktop folder must be an absolute path: " + folder.string(),
                kSource);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !fs::is_directory(folder, ec))
    throw Error(err::InvalidProcedureCall, "Cannot create the Palm Desktop folder " + folder.string(), kSource);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  const fs::path link = folder / "hotsync";
  const fs::path program = ProgramFolder() / "hotsync";
  if (fs::is_symlink(link, ec) || !fs::exists(link, ec)) {
    fs::remove(link, ec);
    fs::create_symlink(program, link, ec);
    if (ec) throw Error(err::InvalidProcedureCall, "Cannot link " + link.string() + ": " + ec.message(), kSource);
  }
  UserStore().SetValue(palm::kPalmDesktopCoreKey, "Path", folder.lexically_normal().string());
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
  {
    palm::HotSyncSession session(handheld);
    session.addLogEntry("HotSync started " + started, kActivityInfo);
    try {
      report.userName = handheld.userName();
    } catch (const Error& e) {
      // A name the handheld cannot keep whole is not cut: cut, it could be another
      // handheld's name. No conduit runs.
      report.refused = e.description();
      session.addLogEntry("HotSync refused: " + report.refused, kActivityFailure);
    }
    if (report.refused.empty()) RunConduits(handheld, options, session, report);
    report.log = session.log();
  }  // the session ends here, writing back what a conduit left open

  const fs::path logFile = options.logFile.empty() ? options.handheld / "HotSync.log" : options.logFile;
  const std::string user = report.refused.empty() ? palm::QuotedUserName(report.userName) : "refused";
  AppendLogFile(logFile, "=== HotSync " + started + " of " + handheld.folder().string() + " (user " + user + ")",
                report.log);
  return report;
}

}  // namespace tw::hotsync
