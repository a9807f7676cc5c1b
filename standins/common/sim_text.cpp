#include "standins/common/sim_text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/backslash_escapes.h"

namespace standin {

bool copyTwoCall(std::string_view text, char* buffer, int32_t* length)
{
    if (length == nullptr) return false;
    if (buffer == nullptr) {
        *length = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
        return true;
    }
    std::size_t room = *length > 0 ? static_cast<std::size_t>(*length) : 0;
    std::size_t n = std::min(room, text.size());
    if (n) std::memcpy(buffer, text.data(), n);
    *length = static_cast<int32_t>(n);
    return true;
}

void copyField(std::string_view text, char* field, std::size_t size)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size));
}

std::string fieldText(const char* field, std::size_t size)
{
    const void* zero = std::memchr(field, 0, size);
    std::size_t n = zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
    return std::string(field, n);
}

std::string_view trim(std::string_view s)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::pair<std::string_view, std::string_view> splitWord(std::string_view line)
{
    line = trim(line);
    std::size_t end = line.find_first_of(" \t");
    if (end == std::string_view::npos) return {line, {}};
    return {line.substr(0, end), trim(line.substr(end))};
}

std::vector<std::string> splitFields(std::string_view s, char separator)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t pos = s.find(separator, start);
        out.emplace_back(trim(s.substr(start, pos == std::string_view::npos ? s.npos : pos - start)));
        if (pos == std::string_view::npos) break;
        start = pos + 1;
    }
    return out;
}

std::optional<int32_t> parseInt32(std::string_view s)
{
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(value);
}

std::optional<std::string> unescape(std::string_view s, bool pipeJoins)
{
    static constexpr plat::BackslashEscape kEscapes[] = {
        {'\\', '\\'}, {'|', '|'}, {'\r', 'r'}, {'\n', 'n'}, {'\t', 't'}, {'\0', '0'},
    };
    plat::BackslashGrammar grammar{kEscapes};
    grammar.hexBytes = true;
    if (pipeJoins) grammar.droppedPlain = "|";
    return plat::unescapeBackslashes(s, grammar);
}

std::optional<std::string> hexDecode(std::string_view s)
{
    std::string out;
    int pending = -1;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (pending >= 0) return std::nullopt;
            continue;
        }
        int d = plat::hexDigit(c);
        if (d < 0) return std::nullopt;
        if (pending < 0) {
            pending = d;
        } else {
            out += static_cast<char>(pending * 16 + d);
            pending = -1;
        }
    }
    if (pending >= 0) return std::nullopt;
    return out;
}

std::optional<std::string> readFile(const std::string& path, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        data.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (data.size() > limit) return std::nullopt;
    }
    return data;
}

}  // namespace standin
