// Reading the version note out of an ELF file: the section headers are walked for note
// sections (the program headers for note segments when the file has no section table), and
// each note is checked for the owner "Tarnwick" and type 1. Every offset and size read from
// the file is checked against the file's length before it is used.
#include "platform/palm/FileVersion.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/OpenDatabaseFiles.h"

namespace tw::palm {

namespace {

constexpr uint32_t kSectionNote = 7;  // SHT_NOTE
constexpr uint32_t kSegmentNote = 4;  // PT_NOTE
constexpr uint64_t kMostNoteBytes = 1 << 20;
constexpr uint64_t kMostHeaders = 4096;

class ElfReader {
 public:
  explicit ElfReader(const std::filesystem::path& file) : in_(file, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    size_ = static_cast<uint64_t>(in_.tellg());
  }

  bool Read(uint64_t offset, void* target, uint64_t count) {
    if (!in_ || offset > size_ || count > size_ - offset) return false;
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(static_cast<char*>(target), static_cast<std::streamsize>(count));
    return static_cast<uint64_t>(in_.gcount()) == count;
  }

  // A number of `width` bytes at `offset` of `bytes`, in the file's byte order.
  uint64_t Number(const uint8_t* bytes, int width) const {
    uint64_t n = 0;
    for (int i = 0; i < width; ++i) n |= uint64_t(bytes[bigEndian ? width - 1 - i : i]) << (8 * i);
    return n;
  }

  bool bigEndian = false;

 private:
  std::ifstream in_;
  uint64_t size_ = 0;
};

uint64_t Align4(uint64_t n) { return (n + 3) & ~uint64_t(3); }

std::optional<FileVersionNumbers> FindNote(ElfReader& elf, uint64_t offset, uint64_t size) {
  if (size > kMostNoteBytes) return std::nullopt;
  std::vector<uint8_t> notes(size);
  if (!elf.Read(offset, notes.data(), size)) return std::nullopt;
  const size_t ownerLength = std::strlen(kVersionNoteName) + 1;
  for (uint64_t at = 0; at + 12 <= size;) {
    const uint64_t nameSize = elf.Number(&notes[at], 4);
    const uint64_t descSize = elf.Number(&notes[at + 4], 4);
    const uint64_t type = elf.Number(&notes[at + 8], 4);
    const uint64_t name = at + 12;
    const uint64_t desc = name + Align4(nameSize);
    if (nameSize > size || descSize > size || desc + descSize > size) break;
    if (type == kVersionNoteType && nameSize == ownerLength && descSize == 8 &&
        std::memcmp(&notes[name], kVersionNoteName, ownerLength) == 0) {
      FileVersionNumbers version{};
      for (int i = 0; i < 4; ++i) version[i] = static_cast<uint16_t>(elf.Number(&notes[desc + 2 * i], 2));
      return version;
    }
    at = desc + Align4(descSize);
  }
  return std::nullopt;
}

}  // namespace

std::optional<FileVersionNumbers> ReadFileVersion(const std::filesystem::path& file) {
  // The file is named by a setting: a database file this process has open is never opened.
  if (OpenDatabaseFileRefusal(file.string())) return std::nullopt;
  try {
    ElfReader elf(file);
    uint8_t ident[64] = {};
    if (!elf.Read(0, ident, 16) || std::memcmp(ident, "\x7f" "ELF", 4) != 0) return std::nullopt;
    const bool wide = ident[4] == 2;
    if ((ident[4] != 1 && ident[4] != 2) || (ident[5] != 1 && ident[5] != 2)) return std::nullopt;
    elf.bigEndian = ident[5] == 2;
    if (!elf.Read(0, ident, wide ? 64 : 52)) return std::nullopt;
    // Offsets of the header fields for the 32-bit and the 64-bit form.
    const int word = wide ? 8 : 4;
    const uint64_t phoff = elf.Number(ident + (wide ? 32 : 28), word);
    const uint64_t shoff = elf.Number(ident + (wide ? 40 : 32), word);
    const uint64_t phentsize = elf.Number(ident + (wide ? 54 : 42), 2);
    const uint64_t phnum = elf.Number(ident + (wide ? 56 : 44), 2);
    const uint64_t shentsize = elf.Number(ident + (wide ? 58 : 46), 2);
    const uint64_t shnum = elf.Number(ident + (wide ? 60 : 48), 2);

    if (shoff && shnum && shnum < kMostHeaders && shentsize >= uint64_t(wide ? 64 : 40)) {
      for (uint64_t i = 0; i < shnum; ++i) {
        uint8_t header[64];
        if (!elf.Read(shoff + i * shentsize, header, wide ? 64 : 40)) break;
        if (elf.Number(header + 4, 4) != kSectionNote) continue;
        const uint64_t offset = elf.Number(header + (wide ? 24 : 16), word);
        const uint64_t size = elf.Number(header + (wide ? 32 : 20), word);
        if (auto version = FindNote(elf, offset, size)) return version;
      }
      return std::nullopt;
    }
    if (phoff && phnum && phnum < kMostHeaders && phentsize >= uint64_t(wide ? 56 : 32)) {
      for (uint64_t i = 0; i < phnum; ++i) {
        uint8_t header[56];
        if (!elf.Read(phoff + i * phentsize, header, wide ? 56 : 32)) break;
        if (elf.Number(header, 4) != kSegmentNote) continue;
        const uint64_t offset = elf.Number(header + (wide ? 8 : 4), word);
        const uint64_t size = elf.Number(header + (wide ? 32 : 16), word);
        if (auto version = FindNote(elf, offset, size)) return version;
      }
    }
  } catch (const std::exception&) {
    // An unreadable file has no version.
  }
  return std::nullopt;
}

}  // namespace tw::palm
