// Windows-1252 conversions.
#include "common/Windows1252.h"

namespace tw {
namespace {

// The 32 characters of the bytes 0x80 to 0x9F, indexed by the byte minus 0x80. Windows1252Char
// reads it directly, and Windows1252Byte searches it linearly in the other direction.
constexpr char16_t kHigh[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Encodes one code point as one to four UTF-8 bytes, chosen by its size. For example, U+00E9 is
// below 0x800, so it takes two bytes: 0xC0 | (0xE9 >> 6) = 0xC3, then 0x80 | (0xE9 & 0x3F) = 0xA9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of UTF-8 text; a malformed sequence reads as U+FFFD, one byte long.
char32_t NextUtf8(std::string_view text, size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // The length comes from the lead byte's high bits. A continuation byte (10xxxxxx) or a byte of
  // 0xF8 and above gives 0, which makes it malformed.
  size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  // A truncated sequence at the end of the text advances only one byte, so the loop in
  // Utf8ToWindows1252 still ends.
  if (length == 0 || at + length > text.size()) {
    ++at;
    return 0xFFFD;
  }
  // 0x7F >> length keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
  // for four.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    // A missing continuation byte skips only the lead byte, so the byte that broke the sequence is
    // read again as a lead of its own.
    if ((next & 0xC0) != 0x80) {
      ++at;
      return 0xFFFD;
    }
    c = (c << 6) | (next & 0x3F);
  }
  at += length;
  return c;
}

}  // namespace

char16_t Windows1252Char(unsigned char byte) {
  // Every byte outside 0x80 to 0x9F is its own code point.
  return byte >= 0x80 && byte <= 0x9F ? kHigh[byte - 0x80] : static_cast<char16_t>(byte);
}

std::optional<unsigned char> Windows1252Byte(char32_t character) {
  // Code points 0x80 to 0x9F are not passed through here. They get a byte only if the table holds
  // them.
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<unsigned char>(character);
  for (unsigned char i = 0; i < 32; ++i)
    if (kHigh[i] == character) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  // Each byte yields at least one UTF-8 byte, so the input size is a lower bound for the output.
  out.reserve(bytes.size());
  for (char byte : bytes) AppendUtf8(out, Windows1252Char(static_cast<unsigned char>(byte)));
  return out;
}

std::string Utf8ToWindows1252(std::string_view text, bool* lossy) {
  std::string out;
  // Each character yields exactly one byte, so the UTF-8 length is an upper bound for the output.
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const std::optional<unsigned char> byte = Windows1252Byte(NextUtf8(text, at));
    // lossy is only ever set to true, never cleared, so the caller must start it at false.
    // Malformed input arrives here as U+FFFD and goes through the same lookup.
    if (!byte && lossy) *lossy = true;
    out += static_cast<char>(byte.value_or('?'));
  }
  return out;
}

}  // namespace tw
