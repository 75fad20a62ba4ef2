// The version note the build puts into each of its programs and plug-ins: an ELF note of the
// owner "Tarnwick", type 1, holding four 16-bit numbers in the machine's byte order. The
// numbers come from the build (TARNWICK_FILE_VERSION_1 to _4).
#include <cstdint>

namespace {

struct VersionNote {
  uint32_t nameSize;
  uint32_t descriptionSize;
  uint32_t type;
  char name[12];  // "Tarnwick" and its NUL, padded to four bytes
  uint16_t version[4];
};

// The section name makes the assembler give it the note type, and the linker gathers it into
// the file's note segment; `used` keeps it although nothing refers to it.
[[gnu::used, gnu::section(".note.tarnwick.version"), gnu::aligned(4)]] const VersionNote kVersionNote = {
    9, 8, 1, "Tarnwick",
    {TARNWICK_FILE_VERSION_1, TARNWICK_FILE_VERSION_2, TARNWICK_FILE_VERSION_3, TARNWICK_FILE_VERSION_4}};

}  // namespace
