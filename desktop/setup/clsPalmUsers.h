// clsPalmUsers: the users of the Palm Desktop on this PC (one HotSync user name per handheld
// unit), read once when the object is made and answered by position or by name.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

namespace tw {

/// The Palm Desktop's user list as it stood when the object was made; a fresh list needs a
/// new object.
class clsPalmUsers {
 public:
  /// Reads the user list into the cache. Raises tw::Error when the Palm Desktop folder or its
  /// user list cannot be read; a Palm Desktop that is not installed has no users.
  clsPalmUsers();

  /// `Index` 0: the user named `UserName` (letter case ignored) asked afresh from the Palm
  /// Desktop, its name and folder written back into both arguments (unchanged when no user
  /// has that name); 1 to UserCount(): that cached user's name and folder; any other index
  /// leaves both arguments as they are.
  void GetUserData(int32_t Index, QString& UserName, QString& UserDir) const;

  /// The number of cached users.
  int32_t UserCount() const { return static_cast<int32_t>(Users_.size()); }

  /// Cuts `Source` before its first NUL character (the caller's text changes too) and answers
  /// it; a text without NUL comes back unchanged.
  static QString CleanZ(QString& Source);

 private:
  struct User {
    QString name;
    QString dir;
  };
  std::vector<User> Users_;
};

}  // namespace tw
