// The login check: a user name and password against the live officers, and the built-in
// administrator that lets the first user of a new database in.
#include <cctype>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/LibraryState.h"
#include "broker/SqlLiterals.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"

namespace tw {

namespace {

// The built-in administrator. Its word is a machine setting so that an agency can change
// it; while the setting is absent or empty the word the system has always had holds.
constexpr const char* kAdminUser = "ADMIN";
constexpr const char* kAdminPasswordKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";
constexpr const char* kAdminPasswordValue = "AdminPassword";
constexpr const char* kAdminPasswordDefault = "QUILMERT";

// Officers marked deleted cannot log in.
constexpr const char* kLiveOfficer = "(DeletedRecord is null or DeletedRecord <> 1)";

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

std::string AdminPassword() {
  std::optional<std::string> word = MachineStore().GetValue(kAdminPasswordKey, kAdminPasswordValue);
  // A stored blank stands for an empty value, which must not open the built-in login.
  if (!word || TrimBlanks(*word).empty()) return kAdminPasswordDefault;
  return *word;
}

}  // namespace

bool Broker::TestCredentials(std::string& UserName, std::string& Password, std::string& /*Database*/,
                             std::string& /*Provider*/, std::string& ErrMsg, int32_t& UserLevel) {
  bool valid = false;
  int32_t level = 0;
  try {
    // Every row counts, deleted ones too: once an officer was entered, deleting the officers
    // must not reopen the program to whoever knows the documented word.
    std::shared_ptr<ado::Recordset> count =
        OpenShared("Select count(*) as OfficerCount from Officer", ado::adOpenForwardOnly, ado::adLockReadOnly);
    const bool noOfficers = Val(count->Fields("OfficerCount").Value()) == 0;
    count->Close();
    if (noOfficers) {
      if (Upper(UserName) == kAdminUser && Upper(Password) == Upper(AdminPassword())) {
        valid = true;
        level = eUserAdmin;
      }
    } else {
      // The name reaches the statement only as a text literal.
      std::shared_ptr<ado::Recordset> officer = OpenShared(SubstituteParms(
          std::string("Select Password, UserLevel from Officer where Badge = ? and ") + kLiveOfficer,
          {Variant(UserName)}), ado::adOpenForwardOnly, ado::adLockReadOnly);
      if (!officer->Eof()) {
        const Variant stored = officer->Fields("Password").Value();
        // An empty or blank password (a recordset writes an empty one as '', not Null)
        // never matches, whatever is typed.
        if (!stored.isNull() && !TrimBlanks(stored.toText()).empty() && Upper(stored.toText()) == Upper(Password)) {
          level = Variant(Val(officer->Fields("UserLevel").Value())).toLong();
          valid = true;
        }
      }
      officer->Close();
    }
  } catch (const std::exception& e) {
    BrokerMsgBox(ErrorDescription(e), vbOKOnly, "Error");
    return false;
  }
  if (valid) {
    UserLevel = level;
  } else {
    ErrMsg = "Invalid Credentials";
  }
  loggedOn_ = valid;
  return valid;
}

}  // namespace tw
