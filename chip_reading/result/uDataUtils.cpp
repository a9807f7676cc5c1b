/*
 * Gives the values of MRZ characters, the weighted check digit over a text, and the cleaning of
 * texts. stripFillers turns fillers into blanks and trims through trimBlanks, then, when asked,
 * rebuilds the text word by word with new casing.
 */
#include "chip_reading/result/uDataUtils.h"

namespace sorvane {

namespace {

// Blanks and control characters, as the trims of the system take them.
bool isTrimmed(char c)
{
    // The cast to unsigned keeps bytes 0x80 and above, such as UTF-8 lead and continuation bytes,
    // from reading as negative chars and being trimmed; only 0x00 to 0x20 count.
    return static_cast<unsigned char>(c) <= ' ';
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

int32_t mrzCharValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '<') return 0;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return -1;
}

int32_t calcMrzCheckDigit(std::string_view text)
{
    static constexpr int64_t kWeights[3] = {7, 3, 1};
    int64_t sum = 0;
    // Example "L898902C3": values 21,8,9,8,9,0,2,12,3 times 7,3,1,7,3,1,7,3,1 give
    // 147+24+9+56+27+0+14+36+3 = 316, so the digit is 6.
    for (std::size_t i = 0; i < text.size(); ++i) sum += mrzCharValue(text[i]) * kWeights[i % 3];
    // C++ division truncates, so the remainder keeps the sign of the sum.
    return static_cast<int32_t>(sum % 10);
}

std::string stripFillers(std::string_view text, bool capitalize)
{
    std::string cleaned(text);
    for (char& c : cleaned)
        if (c == '<') c = ' ';
    cleaned = trimBlanks(cleaned);
    if (!capitalize) return cleaned;

    std::string result;
    std::size_t at = 0;
    while (at < cleaned.size()) {
        if (cleaned[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t end = cleaned.find(' ', at);
        if (end == std::string::npos) end = cleaned.size();
        std::string word = cleaned.substr(at, end - at);
        for (char& c : word) c = lowerAscii(c);
        // The word is never empty here, because at points at a non-blank, so find returns a later
        // position or npos and the substring holds at least one character.
        if (word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
        if (!result.empty()) result += ' ';
        result += word;
        at = end;
    }
    return result;
}

std::string trimBlanks(std::string_view text)
{
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && isTrimmed(text[first])) ++first;
    while (last > first && isTrimmed(text[last - 1])) --last;
    return std::string(text.substr(first, last - first));
}

}  // namespace sorvane
