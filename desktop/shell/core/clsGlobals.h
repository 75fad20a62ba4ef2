// clsGlobals: the values every screen shares for the length of a run (the day of the run and
// the business dates, the user and level, the connection string, the agency's formats and
// the display preferences). One instance per process, reached through Globals().
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/Enums.h"

namespace tw {

/// The program-wide font preference: a family and a point size, as plain values.
struct FontPreference {
  std::string family;
  double pointSize = 0;
  bool bold = false;
  bool italic = false;
  bool operator==(const FontPreference&) const = default;
};

/// The settings object. A new instance holds this computer's name as its Workstation, and
/// otherwise empty texts, zero numbers and dates (day serials), false flags and no font.
class clsGlobals {
 public:
  clsGlobals();

  /// Today without time; set by Setup.
  double RunDate = 0;
  /// Today formatted by FormatDate in the DateFormat in force when Setup ran.
  std::string RunDateFormatted;
  /// The business date of every payment and receipt; Setup sets it to today and the
  /// business day (LoadBusinessDay, close, change) moves it.
  double PaymentDate = 0;
  /// The as-of date of the court processes and the docket release.
  double AsOfDate = 0;
  /// The logged-in user's ID (badge).
  std::string UserID;
  /// The database connection string.
  std::string ConnectionString;
  /// Kept for the settings screens; nothing reads it.
  bool ShowGridLines = false;
  /// Kept for the settings screens; nothing reads it.
  bool EnablePreviousSearch = false;
  /// Tool tips are applied only while this is true.
  bool ShowToolTips = false;
  /// The font the screens' controls are scaled to; none until the main window's font
  /// preference creates it.
  std::optional<FontPreference> NewFont;
  /// The workstation's name: the computer's host name unless set otherwise. A process run
  /// stores it in its history, and a note of an export under way names it (WorkstationName),
  /// so that both tell of one workstation by one name.
  std::string Workstation;
  /// The state last chosen on the process screen (its item data), 0 when none.
  int32_t SelectedState = 0;
  /// The agency's date format (list 109, element 1); empty means "Short Date".
  std::string DateFormat;
  /// The agency's time format (list 109, element 2); empty means "Short Time".
  std::string TimeFormat;
  /// The agency's money format (list 109, element 3); money is always shown with two decimals.
  std::string MoneyFormat;
  /// The logged-in user's level, the mode manager's gate.
  eUserLevel UserLevel = eUserHandheld;

  /// Sets the user (blanks around it removed), the connection string when the given one is
  /// not empty, RunDateFormatted to today in the DateFormat in force, and the run, payment
  /// and as-of dates to today without time (from tw::Clock), whatever the DateFormat.
  /// Callers apply the business day afterwards (LoadBusinessDay).
  void Setup(const std::string& NewUserID, const std::string& NewConnectionString);
};

/// The one settings object of the process, created on first use.
clsGlobals& Globals();

/// Releases the settings object (shut-down; tests); the next Globals() creates a new, empty one.
void ReleaseGlobals();

}  // namespace tw
