// The system's 8-bit code page is UTF-8: every 8-bit text that crosses a
// boundary is UTF-8. Texts from outside (chip, card, files) may be invalid
// UTF-8; they are kept as bytes and repaired only where a writer needs it.
#pragma once

#include <string>
#include <string_view>

namespace plat {

bool isValidUtf8(std::string_view text);
// Invalid sequences become U+FFFD; valid text is returned unchanged.
std::string repairUtf8(std::string_view text);
// Latin-1 bytes (one byte a character) to UTF-8.
std::string latin1ToUtf8(std::string_view text);
// Appends one code point as UTF-8 (1 to 4 bytes). A surrogate
// (U+D800..U+DFFF) or a value above U+10FFFF is no character and gives
// U+FFFD, so the text stays valid UTF-8.
void appendUtf8(std::string& out, char32_t cp);

}  // namespace plat
