// The run's database connection: closed when the run's session object goes.
#include "conduit/SyncSession.h"

namespace tw::conduit {

SyncSession::~SyncSession() { db_.Close(); }

std::string SyncSession::HoldDatabaseFile(const std::string& file) {
  file_ = std::make_unique<HeldDatabaseFile>(file);
  std::string refused = file_->refused();
  if (!refused.empty()) file_.reset();
  return refused;
}

void SyncSession::FollowDatabaseFile() const {
  if (file_) file_->Follow();
}

}  // namespace tw::conduit
