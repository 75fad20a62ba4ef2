// The six functions the HotSync Manager calls by name. None of them lets an exception out
// or shows anything: a failure is a result code and, during a run, a log entry.
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/RunState.h"
#include "conduit/SyncAll.h"
#include "conduit/SyncSession.h"
#include "conduit/SyncStep.h"
#include "platform/palm/ConduitInterface.h"

// extern "C" keeps the names unmangled so they can be looked up by name, and default visibility
// exports them from the shared library even when everything else is hidden.
#define TW_CONDUIT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace tw::conduit;

/// Results of the information calls.
constexpr int32_t kInfoBadKind = 4208;
constexpr int32_t kInfoBadSize = 4211;
constexpr int32_t kInfoNoInput = 4212;
constexpr int32_t kInfoBadRequest = 4213;
constexpr int32_t kInfoNoName = 4214;
constexpr int32_t kInfoNoOutput = 4209;
constexpr int32_t kInfoNoOutputSize = 4215;
constexpr int32_t kCfgNoSize = 4216;
constexpr int32_t kCfgBadKind = 4217;
constexpr int32_t kCfgBadSize = 4218;
constexpr int32_t kCfgBadVersion = 4219;

// CfgConduit refuses any argument block whose stated size is not exactly this.
constexpr uint32_t kCfgBlockSize = 352;
constexpr uint32_t kNameRequestVersion = 1;
constexpr uint32_t kNameRequestSize = 80;

/// A name request: version 1, size 80, two values the caller passes through, and a text.
struct NameRequest {
  // Four 32-bit words followed by 64 text bytes; the static_assert below holds the layout to the
  // 80 bytes the request declares.
  uint32_t version = 0;
  uint32_t size = 0;
  uint32_t third = 0;
  uint32_t fourth = 0;
  char text[64] = {};
};
static_assert(sizeof(NameRequest) == kNameRequestSize);

// Reads the index-th 32-bit word in native byte order. memcpy allows an unaligned block and avoids
// reading the bytes through a mistyped pointer.
uint32_t Word32(const void* block, size_t index) {
  uint32_t value;
  std::memcpy(&value, static_cast<const uint8_t*>(block) + index * 4, 4);
  return value;
}

/// Copies the conduit's name into a buffer of `size` characters, terminated; the count of
/// characters copied, 0 when nothing fitted (a failure to load it).
size_t LoadName(char* buffer, size_t size) {
  // A null buffer, a zero size or an empty name all give 0, which callers treat as failure. A
  // 22-character name in a 10-byte buffer copies 9 characters and the terminator.
  if (!buffer || size == 0) return 0;
  const char* name = ThisBuild().displayName;
  size_t count = std::min(std::strlen(name), size - 1);
  std::memcpy(buffer, name, count);
  buffer[count] = '\0';
  return count;
}

// Called from catch handlers, so any exception from logging itself is swallowed to keep anything
// from leaving an exported function.
void LogUnexpected(const char* what) {
  try {
    LogEntry(std::string("Tarnwick conduit: ") + what, kLogFailure);
  } catch (...) {
  }
}

}  // namespace

// Always returns 0; a null progress callback ends it before any run starts. The inner catch turns
// anything escaping SyncAll into rc::Unexpected so the result is still logged. The outer catch
// covers BeginRun, the session and logging, and CloseTraceConsole runs on every path past the null
// check.
TW_CONDUIT_EXPORT int32_t OpenConduit(tw::palm::ProgressCallback progress, tw::palm::SyncProperties* /*properties*/) {
  if (!progress) return 0;
  try {
    BeginRun();
    SyncSession session;
    int32_t result;
    try {
      result = SyncAll(session);
    } catch (const std::exception& e) {
      LogUnexpected(e.what());
      result = rc::Unexpected;
    } catch (...) {
      LogUnexpected("unknown failure");
      result = rc::Unexpected;
    }
    // rc::Ok and every code at or below rc::NotRegistered are logged as success; anything else is
    // logged with its number.
    if (result == rc::Ok || result <= rc::NotRegistered)
      LogEntry("OK Tarnwick", kLogInfo);
    else
      LogEntry(Format("TarnwickCN returned: %ld", static_cast<long>(result)), kLogFailure);
  } catch (const std::exception& e) {
    LogUnexpected(e.what());
  } catch (...) {
    LogUnexpected("unknown failure");
  }
  CloseTraceConsole();
  return 0;
}

// -1 when LoadName copied nothing, 0 otherwise.
TW_CONDUIT_EXPORT int32_t GetConduitName(char* name, uint16_t size) {
  return LoadName(name, size) == 0 ? -1 : 0;
}

TW_CONDUIT_EXPORT uint32_t GetConduitVersion() { return 0x102; }

// Always -1; the preferences are never touched.
TW_CONDUIT_EXPORT int32_t ConfigureConduit(void* /*preferences*/) { return -1; }

// Output and its size are checked before the kind, so a null output gives kInfoNoOutput whatever
// the kind. Kind 0 needs version 1 and size 80 in the request's first two words, and the name is
// cut to *outputSize. Kinds 1 and 2 need exactly 4 bytes of output and write one word. *outputSize
// is never updated.
TW_CONDUIT_EXPORT int32_t GetConduitInfo(int32_t kind, void* input, void* output, uint32_t* outputSize) {
  if (!output) return kInfoNoOutput;
  if (!outputSize) return kInfoNoOutputSize;
  switch (kind) {
    case 0:
      if (!input) return kInfoNoInput;
      if (Word32(input, 0) != kNameRequestVersion || Word32(input, 1) != kNameRequestSize) return kInfoBadRequest;
      if (LoadName(static_cast<char*>(output), *outputSize) == 0) return kInfoNoName;
      return 0;
    case 1:
    case 2: {
      if (*outputSize != 4) return kInfoBadSize;
      uint32_t value = kind == 1 ? 0x10000000u : 0u;
      std::memcpy(output, &value, 4);
      return 0;
    }
    default:
      return kInfoBadKind;
  }
}

// The block must be exactly 352 bytes, with kind 0 and a first word of 1. Words 2 and 3 and the 64
// bytes at offset 16 are repacked as a name request and passed to GetConduitInfo kind 0. Only that
// call's result code comes back; the name it writes is discarded.
TW_CONDUIT_EXPORT int32_t CfgConduit(int32_t kind, void* arguments, uint32_t* argumentsSize) {
  if (!arguments) return kInfoNoInput;
  if (!argumentsSize) return kCfgNoSize;
  if (*argumentsSize != kCfgBlockSize) return kCfgBadSize;
  if (kind != 0) return kCfgBadKind;
  if (Word32(arguments, 0) != 1) return kCfgBadVersion;
  NameRequest request;
  request.version = kNameRequestVersion;
  request.size = kNameRequestSize;
  request.third = Word32(arguments, 2);
  request.fourth = Word32(arguments, 3);
  std::memcpy(request.text, static_cast<const uint8_t*>(arguments) + 16, sizeof request.text);
  char name[256] = {};
  uint32_t nameSize = sizeof name;
  return GetConduitInfo(0, &request, name, &nameSize);
}
