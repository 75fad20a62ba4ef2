// Windows-1252, the code page of the agency's files and of the handhelds' texts: one
// byte per character, the bytes 0x80 to 0x9F holding the code page's own characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

/// The character of a byte (the five bytes the code page leaves undefined stand for
/// their C1 control codes).
char16_t Windows1252Char(unsigned char byte);
/// The byte of a character, or nullopt when the code page has none.
std::optional<unsigned char> Windows1252Byte(char32_t character);

/// Windows-1252 bytes as UTF-8 text.
std::string Windows1252ToUtf8(std::string_view bytes);
/// UTF-8 text as Windows-1252 bytes; a character the code page has no byte for becomes
/// "?" (and `lossy` is set when given).
std::string Utf8ToWindows1252(std::string_view text, bool* lossy = nullptr);

}  // namespace tw
