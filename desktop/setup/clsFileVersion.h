// clsFileVersion: the version of one of the system's binaries as four numbers joined by
// dots, read from the version note the build puts into each of them.
#pragma once

#include <array>
#include <cstdint>

#include <QString>

namespace tw {

/// Answers a file's version; keeps the fixed version record of the file read last.
class clsFileVersion {
 public:
  /// "A.B.C.D" of the file's version note (each number in decimal, without leading zeros),
  /// or "Not Found" for a missing file or one without the note. Never raises; never runs or
  /// loads the file.
  QString GetVersion(const QString& NewFileName);

 private:
  /// Reads the file's version into the fixed record; false when it has none.
  bool ReadVersionInfo(const QString& FileName);
  /// The high and the low 16 bits of `Value`, each in decimal, joined by ".".
  static QString FormatVersionWord(uint32_t Value);

  /// The fixed version record in its usual order: signature, structure version, file version
  /// most and least significant, product version most and least significant, flags mask,
  /// flags, operating system, file type, subtype, file date most and least significant.
  std::array<uint32_t, 13> FixedFileInfo_{};
};

}  // namespace tw
