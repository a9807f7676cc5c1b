/*
 * Stateless helpers that turn MRZ field texts into display values. Most start by turning fillers
 * into blanks, then trim or split at blanks. capitalizeWords does the case work for cleanMrzName
 * and splitSurnamePrefix, and makeInitials uses utf8Length so that an initial keeps a whole
 * multi-byte character. elevenTestOk and dutchLicenceNumberOk are checksum tests, and
 * residenceTypeNumber maps a TD1 document's codes and optional data to the numbers that
 * TMrzDocTypes turns into texts.
 */
#include "mrz_parsing/MrzDataFormatUtils.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "mrz_parsing/uVoorVoegsels.h"

namespace lintara {

namespace {

// Blanks and control characters; bytes of UTF-8 sequences are never space.
bool isSpace(char c)
{
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

char lowerAscii(char c)
{
    // Only A-Z and a-z change; UTF-8 bytes are all 0x80 and above and pass through unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// Byte length of the UTF-8 character that starts at `lead` (1 for ASCII and
// for bytes that start no valid sequence).
std::size_t utf8Length(std::string_view text)
{
    // The text must not be empty, as front() is read; makeInitials passes only non-empty pieces.
    // 0xF0-0xF4 give 4, any other byte from 0xE0 up gives 3, 0xC2-0xDF give 2, and all remaining
    // bytes give 1.
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t n = 1;
    if (lead >= 0xF0 && lead <= 0xF4)
        n = 4;
    else if (lead >= 0xE0)
        n = 3;
    else if (lead >= 0xC2 && lead <= 0xDF)
        n = 2;
    // A sequence cut short by the end of the text, or one whose next bytes are not of the form
    // 10xxxxxx, counts as a single byte.
    if (n > text.size()) return 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
    return n;
}

}  // namespace

std::string fillersToBlanks(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '<') c = ' ';
    return out;
}

void splitMrzName(std::string_view rawName, std::string& lastName, std::string& firstName)
{
    // Only the first "<<" splits: "SMITH<<JOHN<<X" gives surname "SMITH" and given names "JOHN
    // X".
    const std::size_t split = rawName.find("<<");
    lastName = fillersToBlanks(rawName.substr(0, split));
    firstName = split == std::string_view::npos ? std::string() : fillersToBlanks(rawName.substr(split + 2));
}

std::string cleanFiller(std::string_view text)
{
    // Trimming after the fillers become blanks removes outer fillers too: "<<AB<C<<" gives "AB C".
    return std::string(trimmed(fillersToBlanks(text)));
}

std::string capitalizeWords(std::string_view text)
{
    std::string out;
    std::string_view rest = trimmed(text);
    // Each pass takes the run of non-blank bytes at the front, lower-cases it, upper-cases its
    // first byte and trims what follows. rest is trimmed, so the word is never empty and
    // out[start] exists. Runs of blanks collapse: " JAN   de VRIES" gives "Jan De Vries".
    while (!rest.empty()) {
        std::size_t end = 0;
        while (end < rest.size() && !isSpace(rest[end])) ++end;
        if (!out.empty()) out += ' ';
        const std::size_t start = out.size();
        out += lowerAscii(rest.substr(0, end));
        out[start] = upperAscii(out[start]);
        rest = trimmed(rest.substr(end));
    }
    return out;
}

std::string cleanMrzName(std::string_view text)
{
    return capitalizeWords(fillersToBlanks(text));
}

void splitSurnamePrefix(std::string_view surname, std::string& rest, std::string& prefix)
{
    prefix.clear();
    rest = capitalizeWords(surname);
    // Every prefix is followed by a blank: a name without one has none.
    if (surname.find(' ') == std::string_view::npos) return;
    const std::string lower = lowerAscii(surname);
    std::size_t best = 0;
    for (std::string_view entry : voorVoegsels()) {
        // lower.size() > entry.size() ensures that the byte after the entry exists before it is
        // compared with a blank.
        if (entry.size() > best && lower.size() > entry.size() && lower.starts_with(entry) &&
            lower[entry.size()] == ' ')
            best = entry.size();
    }
    if (best == 0) return;
    // The prefix keeps its inner spacing and is only lower-cased; the rest gets its fillers turned
    // into blanks and is capitalised.
    prefix = lowerAscii(trimmed(surname.substr(0, best)));
    rest = capitalizeWords(fillersToBlanks(surname.substr(best)));
}

std::string makeInitials(std::string_view firstNames)
{
    const std::string names = fillersToBlanks(firstNames);
    std::string_view rest = trimmed(names);
    std::string out;
    while (!rest.empty()) {
        // Splitting at single blanks gives empty pieces between repeated blanks, and these are
        // skipped: "JAN<<PIETER" becomes "JAN  PIETER" and gives "J.P.".
        const std::size_t blank = rest.find(' ');
        const std::string_view piece = rest.substr(0, blank);
        if (!piece.empty()) {
            // A whole character, so a non-ASCII initial stays valid UTF-8.
            const std::size_t n = utf8Length(piece);
            out += n == 1 ? std::string(1, upperAscii(piece.front())) : std::string(piece.substr(0, n));
            out += '.';
        }
        if (blank == std::string_view::npos) break;
        rest.remove_prefix(blank + 1);
    }
    return out;
}

std::string genderText(std::string_view code)
{
    if (code == "F") return "Female";
    if (code == "M") return "Male";
    if (code == "X") return "Not Specified";
    if (code == "<") return "Unknown";
    return std::string(code);
}

bool elevenTestOk(std::string_view text)
{
    // For example, "111111110" sums 9+8+7+6+5+4+3+2 = 44, minus 0 for the last digit, a multiple
    // of 11, so it passes; "111111112" sums 42 and fails.
    static constexpr std::array<int, 9> kWeights = {9, 8, 7, 6, 5, 4, 3, 2, -1};
    if (text.size() != kWeights.size()) return false;
    int sum = 0;
    for (std::size_t i = 0; i < kWeights.size(); ++i) {
        const char c = text[i];
        sum += (c >= '0' && c <= '9' ? c - '0' : 0) * kWeights[i];
    }
    return sum % 11 == 0;
}

bool dutchLicenceNumberOk(std::string_view text)
{
    if (text.find(' ') != std::string_view::npos) return false;
    // Only a plain decimal number counts: no sign, no hex, nothing beyond the
    // 64-bit range.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An empty text fails inside from_chars, a number past the 64-bit range fails with an error
    // code, and an all-zero number is rejected by value == 0.
    if (ec != std::errc() || end != text.data() + text.size() || value == 0) return false;
    // For example, 1236 gives check 6 and digit sum 1+2+3 = 6, so it passes; 1234 fails. Because
    // sum % 9 is 0 to 8, a last digit of 9 never passes.
    const int64_t check = value % 10;
    int64_t sum = 0;
    for (int64_t rest = value / 10; rest > 0; rest /= 10) sum += rest % 10;
    return sum % 9 == check;
}

bool isUpperAlpha(std::string_view text)
{
    for (char c : text)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

int32_t residenceTypeNumber(TMRZType type, std::string_view documentCode, std::string_view documentSubCode,
                            std::string_view optionalData2)
{
    if (type != TMRZType::TD1) return 0;
    const std::string code = std::string(documentCode) + std::string(documentSubCode);
    // "IW" counts only when optional data 2 starts with a filler.
    const bool residence = code == "IR" || code == "IT" ||
                           (code == "IW" && !optionalData2.empty() && optionalData2.front() == '<');
    if (!residence) return 0;

    // The kind is the first filler-free run after trimming blanks and fillers at both ends:
    // "<<II<<<" gives "II", and "EU<X" gives "EU".
    std::string_view kind = trimmed(optionalData2);
    while (!kind.empty() && kind.front() == '<') kind.remove_prefix(1);
    while (!kind.empty() && kind.back() == '<') kind.remove_suffix(1);
    kind = kind.substr(0, kind.find('<'));
    if (kind.empty()) return 0;

    static constexpr std::array<std::string_view, 9> kKinds = {"I",  "II", "III", "IV", "V",
                                                               "EU", "50", "FM",  "W"};
    for (std::size_t i = 0; i < kKinds.size(); ++i)
        if (kind == kKinds[i]) return static_cast<int32_t>(i) + 2;
    return 1;
}

}  // namespace lintara
