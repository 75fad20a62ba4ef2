// The conduit's database settings, read from the machine store at the start of each run.
// Values are texts; a 32-bit number is stored as "dword:" and eight hexadecimal digits, as
// a registry export writes it. A value of the other kind counts as not there.
#pragma once

#include <cstdint>
#include <string>

namespace tw::conduit {

inline constexpr const char* kDatabaseKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";
/// The longest text value that can be read (the original read into 128 bytes).
inline constexpr size_t kMaxValueLength = 127;

struct ConduitConfig {
  bool valid = false;
  // ODBC build
  std::string driver, server, database, user, password;
  int32_t debug = 0;
  // file-database build
  std::string folder, databaseFile;
};

/// Reads the settings of this build, logging each problem (activity 21).
ConduitConfig ReadConduitConfig();

}  // namespace tw::conduit
