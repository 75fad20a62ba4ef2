// The settings object and its one instance.
#include "desktop/shell/core/clsGlobals.h"

#include <memory>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Variant.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/Workstation.h"

namespace tw {

namespace {

std::unique_ptr<clsGlobals>& Instance() {
  static std::unique_ptr<clsGlobals> instance;
  return instance;
}

// Removes leading and trailing spaces only, as the login's user ID is trimmed.
std::string TrimSpaces(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

clsGlobals::clsGlobals() : Workstation(HostName()) {}

void clsGlobals::Setup(const std::string& NewUserID, const std::string& NewConnectionString) {
  UserID = TrimSpaces(NewUserID);
  if (!NewConnectionString.empty()) ConnectionString = NewConnectionString;
  double now = Clock::Now();
  RunDateFormatted = FormatDate(Variant::Date(now));
  // Reading the formatted text back gives today without time whenever the agency's format
  // can be read at all; a format that cannot (no year, unknown words, day and month swapped)
  // must still give today, so the day is taken from the clock itself.
  double today = DateValue(now);
  RunDate = today;
  PaymentDate = today;
  AsOfDate = today;
}

clsGlobals& Globals() {
  auto& instance = Instance();
  if (!instance) instance = std::make_unique<clsGlobals>();
  return *instance;
}

void ReleaseGlobals() { Instance().reset(); }

}  // namespace tw
