// The run's database connection: closed when the run's session object goes.
#include "conduit/SyncSession.h"

namespace tw::conduit {

SyncSession::~SyncSession() { db_.Close(); }

}  // namespace tw::conduit
