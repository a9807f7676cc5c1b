#include "backslash_escapes.h"

namespace plat {
namespace {

constexpr BackslashEscape kRegistryValue[] = {
    {'\\', '\\'}, {'"', '"'}, {'\n', 'n'}, {'\r', 'r'}, {'\0', '0'},
};

constexpr BackslashEscape kDesktopEntry[] = {
    {'\\', '\\'},
    {'\n', 'n'},
    {'\r', 'r'},
    {'\t', 't'},
};
constexpr BackslashEscape kDesktopEntryReadOnly[] = {{' ', 's'}};

const BackslashEscape* byLetter(std::span<const BackslashEscape> table, char letter)
{
    for (const auto& e : table)
        if (e.letter == letter) return &e;
    return nullptr;
}

}  // namespace

// Constant-initialised, so a static of another unit may use them.
constinit const BackslashGrammar kRegistryValueEscapes{kRegistryValue};
constinit const BackslashGrammar kDesktopEntryEscapes{kDesktopEntry, kDesktopEntryReadOnly};

std::string escapeBackslashes(std::string_view text, const BackslashGrammar& grammar)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const BackslashEscape* escape = nullptr;
        for (const auto& e : grammar.escapes)
            if (e.plain == c) escape = &e;
        if (escape) {
            out += '\\';
            out += escape->letter;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> unescapeBackslashes(std::string_view text, const BackslashGrammar& grammar)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            if (grammar.droppedPlain.find(c) == std::string_view::npos) out += c;
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        const char letter = text[i];
        if (const auto* e = byLetter(grammar.escapes, letter)) {
            out += e->plain;
        } else if (const auto* r = byLetter(grammar.readOnly, letter)) {
            out += r->plain;
        } else if (letter == 'x' && grammar.hexBytes) {
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace plat
