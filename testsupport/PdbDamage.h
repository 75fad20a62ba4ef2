// The kinds of damage a handheld database file meets in the field, applied to a whole file
// image, each with the words the file layer's reason must hold.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tw::test {

struct PdbDamage {
  const char* name;
  /// Damages a file image that holds at least two records.
  void (*apply)(std::vector<uint8_t>& image);
  /// A part of the reason the file layer gives.
  const char* reason;
};

namespace pdbdamage {
inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}
// The header is 78 bytes; the record list follows, 8 bytes a record: offset, attributes, id.
constexpr size_t kCount = 76, kList = 78, kEntry = 8;
}  // namespace pdbdamage

inline const std::vector<PdbDamage>& PdbDamages() {
  using namespace pdbdamage;
  static const std::vector<PdbDamage> kinds = {
      {"truncated header", [](std::vector<uint8_t>& b) { b.resize(40); }, "shorter than the 78-byte header"},
      {"record offset past the end",
       [](std::vector<uint8_t>& b) { Set32(b, kList + kEntry, uint32_t(b.size() + 100)); }, "past the end of the file"},
      {"record count the file cannot hold",
       [](std::vector<uint8_t>& b) {
         b[kCount] = 0x40;
         b[kCount + 1] = 0x00;
       },
       "record list of 16384 records runs past the end"},
      {"duplicate record ids",
       [](std::vector<uint8_t>& b) {
         for (size_t i = 5; i < 8; ++i) b[kList + kEntry + i] = b[kList + i];
       },
       "two records share the unique id"},
  };
  return kinds;
}

inline std::vector<uint8_t> ReadImage(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteImage(const std::filesystem::path& file, const std::vector<uint8_t>& image) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

/// Damages the file in place; answers the damaged bytes.
inline std::vector<uint8_t> DamageFile(const std::filesystem::path& file, const PdbDamage& damage) {
  std::vector<uint8_t> image = ReadImage(file);
  damage.apply(image);
  WriteImage(file, image);
  return image;
}

}  // namespace tw::test
