// A tiny conduit plug-in for the HotSync Manager's tests: it reads the handheld's user through
// the Sync Manager calls, writes one record naming it into "Fake-Tarnwick" and logs an entry.
// Built a second time without CfgConduit, as a library that is no conduit.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "platform/palm/ConduitInterface.h"
#include "platform/palm/PdbFile.h"
#include "platform/palm/SyncApi.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace tw::palm;

namespace {

int32_t WriteUserRecord(const std::string& text) {
  FindDbByNameRequest find{kFindByNameOption, 0, "Fake-Tarnwick"};
  FindDbInfo info;
  uint8_t handle = 0;
  int32_t rc = SyncFindDbByName(find, info);
  if (rc == 0) {
    rc = HhOpenDatabase("Fake-Tarnwick", 0, &handle, kOpenReadWrite);
  } else if (rc == 16387) {
    CreateDbBlock create;
    create.creator = fourCC("QTKW");
    create.name = "Fake-Tarnwick";
    create.type = fourCC("DATA");
    rc = HhCreateDatabase(create);
    handle = create.fileHandle;
  }
  if (rc != 0) return rc;
  uint8_t buffer[2048] = {};
  std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer));
  RawRecordRequest write;
  write.fileHandle = handle;
  write.recordSize = uint32_t(std::min(text.size(), sizeof buffer));
  write.bufferSize = sizeof buffer;
  write.buffer = buffer;
  rc = HhWriteRecord(write);
  const int32_t closed = HhCloseDatabase(handle);
  return rc != 0 ? rc : closed;
}

// The entries a test wants the run to end with, as the Tarnwick conduit logs them: lines of
// "<activity>\t<text>" in FAKE_CONDUIT_LOG.
void LogScriptedEnding() {
  const char* script = std::getenv("FAKE_CONDUIT_LOG");
  if (!script) return;
  std::string rest = script;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string line = rest.substr(0, end);
    rest = end == std::string::npos ? "" : rest.substr(end + 1);
    const size_t tab = line.find('\t');
    if (tab != std::string::npos)
      AddHotSyncLogEntry(line.substr(tab + 1).c_str(), int32_t(std::stol(line.substr(0, tab))), 0);
  }
}

}  // namespace

FAKE_EXPORT int32_t OpenConduit(ProgressCallback progress, SyncProperties* properties) {
  if (!progress) return 0;
  progress("Fake conduit running");
  UserInfoBlock user;
  const int32_t read = HhReadUserInfo(user);
  if (read != 0) {
    AddHotSyncLogEntry(("Fake conduit: no user (" + std::to_string(read) + ")").c_str(), 22, 0);
    return read;
  }
  const std::string text = std::string(user.userName) + "|" + (properties ? properties->userName : "");
  const int32_t written = WriteUserRecord(text);
  const std::string stamp = tw::FormatDate(tw::Clock::Now(), "yyyy-mm-dd hh:nn:ss");
  AddHotSyncLogEntry(("Fake conduit synced " + std::string(user.userName) + " at " + stamp).c_str(),
                     written == 0 ? -1 : 22, 0);
  LogScriptedEnding();
  return written;
}

FAKE_EXPORT int32_t GetConduitName(char* name, uint16_t size) {
  if (!name || size == 0) return -1;
  std::snprintf(name, size, "%s", "Fake Conduit");
  return 0;
}

FAKE_EXPORT uint32_t GetConduitVersion() { return 0x101; }

FAKE_EXPORT int32_t ConfigureConduit(void*) { return -1; }

FAKE_EXPORT int32_t GetConduitInfo(int32_t, void*, void*, uint32_t*) { return 4208; }

#ifndef FAKE_CONDUIT_WITHOUT_CFG
FAKE_EXPORT int32_t CfgConduit(int32_t, void*, uint32_t*) { return 4217; }
#endif
