/*
 * Tells the host, workstation and account names. HostName and AccountName answer a fixed name held
 * in a function-local static when SetHostName or SetAccountName has set one, and the system's
 * otherwise. WorkstationName prefers the settings object's Workstation and falls back to the host
 * name.
 */
#include "desktop/shell/core/Workstation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "common/Utf8.h"
#include "desktop/shell/core/clsGlobals.h"

namespace tw {

namespace {

std::optional<std::string>& FixedHostName() {
  static std::optional<std::string> name;
  return name;
}

std::optional<std::string>& FixedAccountName() {
  static std::optional<std::string> name;
  return name;
}

}  // namespace

std::string HostName() {
  if (FixedHostName()) return *FixedHostName();
  char host[256] = {};
  // The buffer starts zeroed and one byte is held back, so a truncated host name still ends in a
  // NUL.
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

std::string WorkstationName() {
  if (!Globals().Workstation.empty()) return Globals().Workstation;
  return HostName();
}

std::string AccountName() {
  if (FixedAccountName()) return *FixedAccountName();
  // The effective user's password entry comes first, then USER, then the empty text.
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

std::string NameFitting(std::string_view name, int32_t width) {
  size_t end = 0;
  // Counts characters through CharacterLength, not bytes: "Zoë Ann" at width 3 gives "Zoë", four
  // bytes. A width of 0 or less gives the empty text.
  for (int32_t taken = 0; taken < width && end < name.size(); ++taken) end += CharacterLength(name, end);
  return std::string(name.substr(0, end));
}

void SetHostName(std::optional<std::string> name) { FixedHostName() = std::move(name); }

void SetAccountName(std::optional<std::string> name) { FixedAccountName() = std::move(name); }

}  // namespace tw
