// One HotSync run on an open session object: configuration, connection and the steps.
#pragma once

#include <cstdint>
#include <string>

#include "conduit/ConduitConfig.h"
#include "conduit/SyncSession.h"

namespace tw::conduit {

/// The connect string of an ODBC-build configuration, as handed to the driver manager
/// (no "ODBC;" prefix). It holds the password: log it only through MaskedConnectString.
std::string OdbcConnectString(const ConduitConfig& config);
/// The connect string of a file-build configuration (the SQLite file).
std::string FileConnectString(const ConduitConfig& config);

/// Reads the configuration, opens the database on `session` and runs the steps in their
/// order; 0 or the first failing step's result (rc::...).
int32_t SyncAll(SyncSession& session);

}  // namespace tw::conduit
