// The simulated handheld's folder layout and its two small INI-like files.
#include "platform/palm/HandheldFolder.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/PdbFile.h"

namespace tw::palm {

namespace {

const char* const kSource = "HandheldFolder";
const char* const kUserFile = "user.ini";
const char* const kPrefsFile = "prefs.ini";

using Section = std::vector<std::pair<std::string, std::string>>;
using Ini = std::vector<std::pair<std::string, Section>>;

// Each char goes through unsigned char, as std::tolower requires; in the default C locale only
// ASCII letters change.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Strips spaces, tabs and carriage returns from both ends, so files with CRLF line ends read the
// same; an all-blank line gives an empty string.
std::string trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(a, e - a + 1);
}

Ini readIni(const std::filesystem::path& path) {
  RaiseIfOpenDatabaseFile(path.string(), pdberr::DeviceIo, "Device I/O error reading " + path.string(), kSource);
  Ini ini;
  // A missing file reads as an empty Ini, which is how userName gives "" and readPreference gives
  // nothing for a handheld without those files.
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    // A bracketed line opens a section; duplicate sections are kept in file order, and lookups
    // find the first.
    if (line.front() == '[' && line.back() == ']') {
      ini.emplace_back(trim(line.substr(1, line.size() - 2)), Section{});
    } else if (auto eq = line.find('='); eq != std::string::npos && !ini.empty()) {
      ini.back().second.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
  }
  return ini;
}

void writeIni(const std::filesystem::path& path, const Ini& ini) {
  RaiseIfOpenDatabaseFile(path.string(), pdberr::DeviceIo, "Device I/O error writing " + path.string(), kSource);
  // The contents go to a .tmp file beside the target, which is then renamed over it, so a failed
  // write leaves the previous file in place.
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    MakeOwnerOnly(temp);  // before anything is written into it
    for (const auto& [name, section] : ini) {
      out << '[' << name << "]\n";
      for (const auto& [key, value] : section) out << key << '=' << value << '\n';
      out << '\n';
    }
    // Closing flushes the stream; checking after it catches errors that only show up at the flush.
    out.close();
    if (!out) throw Error(pdberr::DeviceIo, "Device I/O error writing " + temp.string(), kSource);
  }
  std::error_code ec;
  // The renamed file keeps the 0600 permissions set on the temp file.
  std::filesystem::rename(temp, path, ec);
  if (ec) throw Error(pdberr::DeviceIo, "Device I/O error writing " + path.string(), kSource);
}

// Section names of preferences hold a creator code, whose case matters.
const Section* findSection(const Ini& ini, const std::string& name, bool ignoreCase = true) {
  for (const auto& [n, s] : ini)
    if (ignoreCase ? lower(n) == lower(name) : n == name) return &s;
  return nullptr;
}

// Keys match without regard to case, and the first match wins; a missing section, a missing key
// and an empty value all give "".
std::string value(const Section* s, const std::string& key) {
  if (!s) return {};
  for (const auto& [k, v] : *s)
    if (lower(k) == lower(key)) return v;
  return {};
}

// For CreatorNumber("ABCD") and id 3 the section is "ABCD 3".
std::string preferenceSection(uint32_t creator, uint16_t id) {
  return CreatorCode(creator) + ' ' + std::to_string(id);
}

// Counts bytes, not characters: 63 bytes pass and 64 raise; the message quotes the name so its
// control characters show.
void checkUserNameLength(const std::string& name) {
  if (name.size() > kMaxUserNameBytes)
    throw Error(pdberr::BadFileFormat,
                "The HotSync user name " + QuotedUserName(name) + " is " + std::to_string(name.size()) +
                    " bytes long; a handheld keeps at most " + std::to_string(kMaxUserNameBytes),
                kSource);
}

bool isPdbFile(const std::filesystem::directory_entry& e) {
  return e.is_regular_file() && lower(e.path().extension().string()) == ".pdb";
}

}  // namespace

std::string UserFolderProblem(const std::string& name) {
  // The checks run in this order, and only the first problem found is reported.
  if (name.empty()) return "it is empty";
  if (name == "." || name == "..") return "it is \".\" or \"..\"";
  if (name.find_first_of("/\\") != std::string::npos) return "it holds a path separator";
  if (std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 32 || c == 127; }))
    return "it holds a control character";
  return {};
}

std::string QuotedUserName(const std::string& name) {
  static const char digits[] = "0123456789ABCDEF";
  std::string quoted = "\"";
  for (unsigned char c : name) {
    // Bytes from 128 up are copied unchanged, so UTF-8 names stay readable; a tab becomes \x09.
    if (c < 32 || c == 127) {
      quoted += "\\x";
      quoted += digits[c >> 4];
      quoted += digits[c & 15];
    } else {
      quoted += char(c);
    }
  }
  return quoted + "\"";
}

void MakeOwnerOnly(const std::filesystem::path& file) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // replace sets exactly these bits, clearing the group, other and execute permissions.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  if (ec)
    throw Error(pdberr::DeviceIo, "Device I/O error: cannot make " + file.string() + " private: " + ec.message(),
                kSource);
}

HandheldFolder::HandheldFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A creation error is ignored here; only whether a directory exists afterwards decides.
  fs::create_directories(folder_, ec);
  if (!fs::is_directory(folder_))
    throw Error(pdberr::FileNotFound, "Handheld folder not found: " + folder_.string(), kSource);
  // The handheld's databases hold officer passwords and the DMV password: the folder is its
  // owner's alone, whoever made it. A folder of another owner cannot be narrowed; its files
  // are still written 0600.
  fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace, ec);
}

std::optional<std::filesystem::path> HandheldFolder::findDatabase(const std::string& name) const {
  const std::string wanted = lower(name);
  // Directory order is unspecified, so when two files differ only in case, which one is returned
  // is not fixed; a folder that cannot be read raises std::filesystem::filesystem_error.
  for (const auto& e : std::filesystem::directory_iterator(folder_))
    if (isPdbFile(e) && lower(e.path().stem().string()) == wanted) return e.path();
  return std::nullopt;
}

std::filesystem::path HandheldFolder::pathForNewDatabase(const std::string& name) const {
  if (name.empty() || name.size() > PdbFile::kMaxNameLength || name == "." || name == ".." ||
      name.find_first_of("/\\:*?\"<>|") != std::string::npos ||
      std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 32; }))
    throw Error(err::InvalidProcedureCall, "Invalid database name: " + name, kSource);
  // An existing file of that name in any case is reused, so "memo" with Memo.pdb present gives
  // Memo.pdb rather than a second file.
  if (auto existing = findDatabase(name)) return *existing;
  return folder_ / (name + ".pdb");
}

std::vector<std::string> HandheldFolder::databaseNames() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder_))
    if (isPdbFile(e)) names.push_back(e.path().stem().string());
  // Sorted byte by byte, so upper-case names come before lower-case ones.
  std::sort(names.begin(), names.end());
  return names;
}

bool HandheldFolder::hasUser() const {
  std::error_code ec;
  // The error_code keeps a missing or unreadable folder from raising; it just gives false.
  return std::filesystem::is_regular_file(folder_ / kUserFile, ec);
}

std::string HandheldFolder::userName() const {
  std::string name = value(findSection(readIni(folder_ / kUserFile), "User"), "Name");
  checkUserNameLength(name);
  return name;
}

uint32_t HandheldFolder::userId() const {
  const std::string text = value(findSection(readIni(folder_ / kUserFile), "User"), "UserID");
  try {
    // stoul reads a leading number and ignores what follows, so "12x" gives 12; text that does not
    // start with digits raises and gives 0.
    return text.empty() ? 0 : uint32_t(std::stoul(text));
  } catch (const std::exception&) {
    return 0;
  }
}

void HandheldFolder::setUser(const std::string& name, uint32_t userId) {
  checkUserNameLength(name);
  // The whole file is rewritten with only the [User] section, so anything else it held is lost.
  writeIni(folder_ / kUserFile, Ini{{"User", {{"Name", name}, {"UserID", std::to_string(userId)}}}});
}

std::optional<AppPreference> HandheldFolder::readPreference(uint32_t creator, uint16_t id) const {
  const Ini ini = readIni(folder_ / kPrefsFile);
  const Section* s = findSection(ini, preferenceSection(creator, id), false);
  if (!s) return std::nullopt;
  AppPreference p;
  const std::string version = value(s, "Version");
  p.version = version.empty() ? 0 : uint16_t(std::stoul(version));
  std::istringstream hex(value(s, "Data"));
  std::string byte;
  // Data is whitespace-separated tokens of exactly two hex digits: "0A ff" gives {10, 255}, "A" or
  // "0AF" raises, and empty Data gives no bytes.
  while (hex >> byte) {
    if (byte.size() != 2 || !std::isxdigit(uint8_t(byte[0])) || !std::isxdigit(uint8_t(byte[1])))
      throw Error(pdberr::BadFileFormat, "Bad preference data in " + (folder_ / kPrefsFile).string(), kSource);
    p.data.push_back(uint8_t(std::stoul(byte, nullptr, 16)));
  }
  return p;
}

void HandheldFolder::writePreference(uint32_t creator, uint16_t id, const AppPreference& preference) {
  // The whole prefs file is read, changed and rewritten: other sections keep their order, but
  // comment lines are never read and so vanish.
  Ini ini = readIni(folder_ / kPrefsFile);
  const std::string name = preferenceSection(creator, id);
  std::string hex;
  static const char digits[] = "0123456789ABCDEF";
  // Upper-case hex pairs joined by single spaces, so {10, 255} becomes "0A FF", the form
  // readPreference reads back.
  for (uint8_t b : preference.data) {
    if (!hex.empty()) hex += ' ';
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  Section section{{"Version", std::to_string(preference.version)}, {"Data", hex}};
  // The section name is matched exactly, as readPreference does, so "abcd 3" and "ABCD 3" are
  // separate preferences; a new one goes at the end.
  auto it = std::find_if(ini.begin(), ini.end(), [&](const auto& s) { return s.first == name; });
  if (it != ini.end())
    it->second = section;
  else
    ini.emplace_back(name, section);
  writeIni(folder_ / kPrefsFile, ini);
}

}  // namespace tw::palm
