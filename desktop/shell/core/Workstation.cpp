#include "desktop/shell/core/Workstation.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "desktop/shell/core/clsGlobals.h"

namespace tw {

std::string HostName() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

std::string WorkstationName() {
  if (!Globals().Workstation.empty()) return Globals().Workstation;
  return HostName();
}

std::string AccountName() {
  if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_name) return entry->pw_name;
  const char* user = std::getenv("USER");
  return user ? user : "";
}

}  // namespace tw
