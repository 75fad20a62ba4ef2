// The last step of a run: one word of the handheld application's preference block set to 1.
#include <array>
#include <cstdint>

#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/Steps.h"
#include "platform/palm/SyncApi.h"

namespace tw::conduit {

namespace {

constexpr size_t kPreferenceSize = 48;
/// The word the conduit sets, most significant byte first.
constexpr size_t kWordOffset = 28;

void Trace(const char* text) {
  if (!ThisBuild().fileDatabase) TraceLine(text);
}

}  // namespace

void SyncPreferences() {
  std::array<uint8_t, kPreferenceSize> block{};
  palm::AppPreferenceRequest request;
  request.creator = kCreator;
  request.prefId = 0;
  request.reqBytes = static_cast<uint16_t>(block.size());
  request.bufferSize = static_cast<uint32_t>(block.size());
  request.backedUp = 1;
  request.buffer = block.data();

  const int32_t read = palm::SyncReadAppPreference(request);
  // An application that never stored its preference has nothing to change.
  if (read == kSyncNotFound) return;
  if (read != 0) Trace("non zero return from prefs HHEdit");
  block[kWordOffset] = 0;
  block[kWordOffset + 1] = 1;
  int32_t written = 0;
  if (read == 0) written = palm::SyncWriteAppPreference(request);
  if (read != 0 || written != 0) {
    Trace("non zero return from prefs HHUpdate");
    LogEntry("non zero return from prefs HHUpdate", kLogFailure);
  }
}

}  // namespace tw::conduit
