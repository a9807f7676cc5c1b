// Backslash escapes in the project's line-based text files: a backslash and
// a letter stand for a character the file cannot hold plainly. The grammars
// differ only in their table of characters and letters, so each file kind
// names its own table and all share one reader and one writer.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plat {

struct BackslashEscape {
    char plain;   // the character
    char letter;  // what follows the backslash for it
};

struct BackslashGrammar {
    // Escapes written and read.
    std::span<const BackslashEscape> escapes;
    // Escapes only read: the character is written plainly.
    std::span<const BackslashEscape> readOnly = {};
    // "\xNN" (two hex digits) read as the byte NN.
    bool hexBytes = false;
    // Characters dropped where they stand unescaped.
    std::string_view droppedPlain = {};
};

// A registry key file's text value ("name=\"...\""): backslash, quote,
// line breaks and the zero byte escaped (\\ \" \n \r \0).
extern const BackslashGrammar kRegistryValueEscapes;
// A desktop entry's string value: \\ \n \r \t written, and \s read as a blank.
extern const BackslashGrammar kDesktopEntryEscapes;

// The text with each character of the grammar's escapes written as a
// backslash and its letter.
std::string escapeBackslashes(std::string_view text, const BackslashGrammar& grammar);
// The reverse; nullopt for a backslash at the end, a letter the grammar does
// not know or a broken "\xNN".
std::optional<std::string> unescapeBackslashes(std::string_view text, const BackslashGrammar& grammar);

// The value of one hexadecimal digit (either case); -1 for any other
// character.
int hexDigit(char c);

}  // namespace plat
