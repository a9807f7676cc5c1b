// Small text helpers shared by the stand-ins: the two-call text protocol,
// command-line words, numbers, escapes and hex.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

// Two-call protocol: with no buffer the needed length is stored; otherwise
// at most *length bytes are copied (no terminating zero) and *length becomes
// the number copied. Answers false when `length` is null.
bool copyTwoCall(std::string_view text, char* buffer, int32_t* length);

// Copies a text into a fixed field of `size` bytes, zero-terminated when it
// fits; a text of `size` bytes or more fills the field without a terminator.
void copyField(std::string_view text, char* field, std::size_t size);
// The text of a fixed field: up to the first zero byte or the field's end.
std::string fieldText(const char* field, std::size_t size);

std::string_view trim(std::string_view s);
// The first blank-separated word and the rest (trimmed).
std::pair<std::string_view, std::string_view> splitWord(std::string_view line);
std::vector<std::string> splitFields(std::string_view s, char separator);

// A decimal integer within the range of int32_t (optionally signed, or hex
// with 0x); nothing else in the text.
std::optional<int32_t> parseInt32(std::string_view s);

// Backslash escapes: \\ \| \r \n \t \0 \xNN. Unescaped '|' characters are
// dropped when `pipeJoins` (they only separate MRZ lines for the reader's
// eye). nullopt on a broken escape.
std::optional<std::string> unescape(std::string_view s, bool pipeJoins);

// Hex digits, blanks allowed between bytes; nullopt when malformed.
std::optional<std::string> hexDecode(std::string_view s);

// A whole file, refused (nullopt) when it cannot be read or exceeds `limit`.
std::optional<std::string> readFile(const std::string& path, std::size_t limit);

}  // namespace standin
