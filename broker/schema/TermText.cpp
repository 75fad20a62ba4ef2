// Joining a seeded text from fixed pieces and the agency's current terms.
#include "broker/schema/TermText.h"

namespace tw::schema {

namespace {

/// Byte length of the first `count` UTF-8 characters of `text` (all of it when shorter).
std::size_t Utf8Prefix(const std::string& text, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t chars = 0; bytes < text.size() && chars < count; ++chars) {
    ++bytes;
    while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) ++bytes;
  }
  return bytes;
}

}  // namespace

std::string TermText::Resolve(const TermResolver& vernacular) const {
  std::string text;
  for (const Piece& piece : pieces) {
    if (const auto* fixed = std::get_if<std::string>(&piece))
      text += *fixed;
    else
      text += vernacular(std::get<eVernacular>(piece));
  }
  if (maxLength > 0) text.resize(Utf8Prefix(text, maxLength));
  return text;
}

}  // namespace tw::schema
