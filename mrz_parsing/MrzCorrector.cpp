/*
 * Repairs misread characters through fixed substitution tables and tries O-to-0 replacements in
 * document numbers, keeping a trial only when the check digit then fits. correct picks one table
 * by the part's corrector kind. checkDigitFits screens the data before calling calcCheckDigit, so
 * a character outside the MRZ alphabet gives false instead of an EMrzError. docNumChecks and
 * subDocNumChecks build a trial string and keep it only if checkDigitFits accepts it. The tables
 * are built at compile time and no function keeps state between calls.
 */
#include "mrz_parsing/MrzCorrector.h"

#include <algorithm>
#include <array>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"

namespace lintara {

namespace {

// A 256-entry byte map per table: identity except for the listed pairs.
struct TSubstitution {
    // Indexed by the byte as unsigned char, so bytes above 127 are looked up too; the constructor
    // fills it with the identity first.
    std::array<char, 256> map{};

    // A later pair with the same source byte overwrites an earlier one; being constexpr, it builds
    // the four tables below at compile time.
    constexpr TSubstitution(std::initializer_list<std::pair<char, char>> pairs)
    {
        for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<char>(i);
        for (const auto& [from, to] : pairs) map[static_cast<unsigned char>(from)] = to;
    }

    std::string apply(std::string_view text) const
    {
        std::string out(text);
        for (char& c : out) c = map[static_cast<unsigned char>(c)];
        return out;
    }
};

// Each table lists only the bytes its kind changes; every other byte, "<" included, maps to
// itself, which is why a filler survives the digit table.
constexpr TSubstitution kAlpha{{'0', 'O'}, {'1', 'I'}, {'2', 'Z'}, {'4', 'A'},
                               {'5', 'S'}, {'6', 'G'}, {'7', 'T'}, {'8', 'B'}};
constexpr TSubstitution kNumeric{{'A', '4'}, {'B', '8'}, {'D', '0'}, {'E', '8'}, {'G', '6'}, {'I', '1'},
                                 {'O', '0'}, {'Q', '0'}, {'S', '5'}, {'T', '1'}, {'U', '0'}, {'Z', '2'}};
constexpr TSubstitution kGender{{'7', '>'}, {'E', 'F'}, {'H', 'M'}, {'P', 'F'}};
constexpr TSubstitution kDocCode{{'1', 'I'}, {'4', 'A'}, {'F', 'P'}};

// Replaces every occurrence, unlike replaceLeading, which stops at the first other character.
std::string replaceAll(std::string_view text, char from, char to)
{
    std::string out(text);
    std::replace(out.begin(), out.end(), from, to);
    return out;
}

}  // namespace

std::string TMrzCorrector::asAlpha(std::string_view text)
{
    return kAlpha.apply(text);
}

std::string TMrzCorrector::asAlphaOrFiller(std::string_view text)
{
    return kAlpha.apply(text);
}

std::string TMrzCorrector::asNumber(std::string_view text)
{
    return kNumeric.apply(text);
}

std::string TMrzCorrector::asNumberOrFiller(std::string_view text)
{
    // No "<" -> "7": in a check-digit position the filler marks a long
    // document number or an omitted digit, and a 7 in its place would cut
    // the number short and break the chip key.
    return kNumeric.apply(text);
}

std::string TMrzCorrector::asGender(std::string_view text)
{
    return kGender.apply(text);
}

std::string TMrzCorrector::asDoc(std::string_view text)
{
    return kDocCode.apply(text);
}

// A kind value outside the listed cases also falls through to an unchanged copy.
std::string TMrzCorrector::correct(TMrzPartCorrentionType kind, std::string_view text)
{
    switch (kind) {
        case TMrzPartCorrentionType::ALPHA:
            return asAlpha(text);
        case TMrzPartCorrentionType::ALPHA_FILLER:
            return asAlphaOrFiller(text);
        case TMrzPartCorrentionType::NUMERIC:
            return asNumber(text);
        case TMrzPartCorrentionType::NUMERIC_FILLER:
            return asNumberOrFiller(text);
        case TMrzPartCorrentionType::GENDER:
            return asGender(text);
        case TMrzPartCorrentionType::DOCCODE:
            return asDoc(text);
        case TMrzPartCorrentionType::NONE:
            break;
    }
    return std::string(text);
}

bool TMrzCorrector::checkDigitFits(std::string_view data, char check)
{
    // An empty field never fits, although calcCheckDigit would give "0" for it.
    if (data.empty()) return false;
    // Screened first because calcCheckDigit raises EMrzError on such a character; here it just
    // means no fit.
    if (!std::all_of(data.begin(), data.end(), isMrzChar)) return false;
    // With a "<" check, a computed 0 is written as "<", so a filler check matches data whose
    // weighted sum is 0 mod 10.
    return TMrzBaseParser::calcCheckDigit(data, check == '<') == check;
}

std::string TMrzCorrector::replaceLeading(std::string_view text, char from, char to)
{
    std::string out(text);
    // Example: "OO1O" with O to 0 gives "001O"; the last O lies past the leading run.
    for (char& c : out) {
        if (c != from) break;
        c = to;
    }
    return out;
}

std::string TMrzCorrector::docNumChecks(std::string_view number, std::string_view check)
{
    std::string result(number);
    if (check.empty()) return result;
    const char c = check.front();
    // Without any O there is nothing to try, so the number comes back as given.
    if (number.find('O') == std::string_view::npos) return result;
    // A number that fits already may still start with O's misread for
    // zeros; one that does not fit gets every O tried as a zero.
    const std::string trial =
        checkDigitFits(number, c) ? replaceLeading(number, 'O', '0') : replaceAll(number, 'O', '0');
    // A trial that does not fit is dropped, so a number that fit before keeps its original form.
    if (checkDigitFits(trial, c)) result = trial;
    return result;
}

std::string TMrzCorrector::subDocNumChecks(std::string_view data, size_t start, size_t length,
                                           std::string_view check)
{
    std::string result(data);
    // Written as length > size - start so that start + length cannot overflow.
    if (check.empty() || start > data.size() || length > data.size() - start) return result;
    const char c = check.front();
    // Unlike docNumChecks, data that already fits is returned as is; leading O's are not tried
    // here.
    if (checkDigitFits(data, c)) return result;
    const std::string_view sub = data.substr(start, length);
    if (sub.find('O') == std::string_view::npos) return result;
    std::string trial(data);
    std::replace(trial.begin() + static_cast<std::ptrdiff_t>(start),
                 trial.begin() + static_cast<std::ptrdiff_t>(start + length), 'O', '0');
    if (checkDigitFits(trial, c)) result = std::move(trial);
    return result;
}

}  // namespace lintara
