// File versions of the system's own binaries. Linux files carry no version resource: the
// build puts one in an ELF note of each program and plug-in (VersionNote.cpp), and this reads
// it back from the file without running or loading it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace tw::palm {

/// The note's owner name and type.
inline constexpr const char* kVersionNoteName = "Tarnwick";
inline constexpr uint32_t kVersionNoteType = 1;

/// A version: four 16-bit numbers, the most significant first (1.2.57.0).
using FileVersionNumbers = std::array<uint16_t, 4>;

/// The version in the file's note, or nothing for a missing or unreadable file, a file that
/// is no ELF file, and one without the note. Reads only the file's headers and notes; never
/// raises.
std::optional<FileVersionNumbers> ReadFileVersion(const std::filesystem::path& file);

}  // namespace tw::palm
