// clsFileVersion: a file's version from its version note.
#include "desktop/setup/clsFileVersion.h"

#include "platform/palm/FileVersion.h"

namespace tw {

namespace {

// Reads a file's version through the platform layer and stores it in the fixed version record's
// layout. Both the file and product version slots get the same two packed words, and each word is
// printed as two 16-bit halves, which gives "A.B.C.D".
constexpr uint32_t kSignature = 0xFEEF04BD;
constexpr size_t kFileVersionMS = 2;
constexpr size_t kFileVersionLS = 3;

}  // namespace

QString clsFileVersion::GetVersion(const QString& NewFileName) {
  if (!ReadVersionInfo(NewFileName)) return QStringLiteral("Not Found");
  return FormatVersionWord(FixedFileInfo_[kFileVersionMS]) + u'.' + FormatVersionWord(FixedFileInfo_[kFileVersionLS]);
}

bool clsFileVersion::ReadVersionInfo(const QString& FileName) {
  const auto version = palm::ReadFileVersion(FileName.toStdString());
  if (!version) return false;
  // The record is emptied first so that no slot from the file read before survives.
  FixedFileInfo_ = {};
  FixedFileInfo_[0] = kSignature;
  FixedFileInfo_[1] = 0x00010000;
  // Two 16-bit parts go into one word, high part first: parts 1 and 2 give 0x00010002.
  FixedFileInfo_[kFileVersionMS] = (uint32_t((*version)[0]) << 16) | (*version)[1];
  FixedFileInfo_[kFileVersionLS] = (uint32_t((*version)[2]) << 16) | (*version)[3];
  FixedFileInfo_[4] = FixedFileInfo_[kFileVersionMS];
  FixedFileInfo_[5] = FixedFileInfo_[kFileVersionLS];
  return true;
}

QString clsFileVersion::FormatVersionWord(uint32_t Value) {
  return QString::number(Value >> 16) + u'.' + QString::number(Value & 0xFFFF);
}

}  // namespace tw
