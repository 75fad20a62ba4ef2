// The start-up check of the two settings files: a program does not start on a file that is
// not a settings file (the database named by mistake), and says which variable named it.
#pragma once

#include <optional>
#include <string>

namespace tw {

/// Why a program must not start on the settings files it would use: the machine-wide or the
/// per-user file is not a settings file (NotSettingsFile: a database, or bytes that are not
/// settings). The words name the file and the variable that named it (or the folder's, for
/// a file in its default place), say that nothing was written to it and what to do; nothing
/// when both are settings files or missing. A file that cannot be read for another reason
/// (its permissions) is left to the program's own handling. Every program that opens the
/// stores asks this before anything else, so that such a file is neither read nor written.
std::optional<std::string> SettingsFilesRefusal();

}  // namespace tw
