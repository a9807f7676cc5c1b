/*
 * Holds MRZ text as a vector of lines and answers questions about it; that vector is the only
 * state. readRaw, which fromRawString calls, trims the input and splits it at line feeds or, when
 * there are none, into two or three equal pieces by length. It trims every piece and drops
 * carriage returns, while fromItems only trims each entry and addLine and SetLine store text as
 * given. The checks build on each other: isOK needs a non-empty list, equal non-empty lengths and
 * only MRZ bytes, and NumChars and getDataState read those same checks.
 */
#include "mrz_parsing/MrzData.h"

#include <algorithm>
#include <stdexcept>

namespace lintara {

namespace {

bool isTrimmed(char c)
{
    // Every byte from 0x00 to 0x20 is trimmable; the unsigned cast keeps bytes of 0x80 and above,
    // which are negative as signed char, from matching.
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string_view trimmedView(std::string_view text)
{
    // b moves forward and e back until both stop at kept bytes; an all-blank text leaves b equal
    // to e and gives an empty view.
    size_t b = 0, e = text.size();
    while (b < e && isTrimmed(text[b])) ++b;
    while (e > b && isTrimmed(text[e - 1])) --e;
    return text.substr(b, e - b);
}

}  // namespace

bool isMrzChar(char c)
{
    return c == '<' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

std::string trimMrzText(std::string_view text)
{
    return std::string(trimmedView(text));
}

std::unique_ptr<TMrzData> TMrzData::fromRawString(std::string_view text)
{
    auto data = std::make_unique<TMrzData>();
    data->readRaw(text);
    return data;
}

void TMrzData::readRaw(std::string_view text)
{
    // The pieces are views of the text; carriage returns are dropped as the
    // lines are copied. The lines already held are overwritten in place, so
    // their storage is reused.
    const std::string_view t = trimmedView(text);
    // count is the number of pieces stored so far; a piece beyond the current list size is
    // appended, otherwise an existing line is overwritten.
    size_t count = 0;
    const auto addPiece = [&](std::string_view piece) {
        // A carriage return counts as a blank here, so trimming first and
        // dropping the rest after gives what the opposite order gives.
        piece = trimmedView(piece);
        if (count == FLines.size()) FLines.emplace_back();
        std::string& line = FLines[count++];
        line.assign(piece);
        if (piece.find('\r') != std::string_view::npos)
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
    };
    // Every segment between line feeds becomes a line, empty ones included: "AB\n\nCD" gives three
    // lines, the middle one empty. t is already trimmed, so it never ends in a line feed and
    // leaves no empty last line.
    if (t.find('\n') != std::string_view::npos) {
        size_t start = 0;
        for (;;) {
            const size_t lf = t.find('\n', start);
            if (lf == std::string_view::npos) {
                addPiece(t.substr(start));
                break;
            }
            addPiece(t.substr(start, lf - start));
            start = lf + 1;
        }
    } else {
        // Cut by length, counted without carriage returns.
        const size_t n = t.size() - static_cast<size_t>(std::count(t.begin(), t.end(), '\r'));
        // k is the piece length, and k = n keeps one line. For example, 90 passes the three-line
        // test, which is tried first, and gives lines of 30; 88 is not divisible by 3 and gives
        // two lines of 44; 72 is divisible by 3 but below 75, so it gives two lines of 36.
        size_t k = n;
        if (n >= 75 && n <= 120 && n % 3 == 0)
            k = n / 3;
        else if (n >= 60 && n <= 100 && n % 2 == 0)
            k = n / 2;
        size_t pos = 0;
        // The do-while stores at least one piece, so a blank input gives one empty line, which
        // getDataState reports as dsEmpty. k is 0 only for that empty text, and the k > 0 test
        // ends the loop after the one piece.
        do {
            // k characters other than "\r" from pos on.
            size_t end = pos, taken = 0;
            while (end < t.size() && taken < k) {
                if (t[end] != '\r') ++taken;
                ++end;
            }
            addPiece(t.substr(pos, end - pos));
            pos = end;
        } while (pos < t.size() && k > 0);
    }
    // Drops lines left over from an earlier, longer read; the list never grows here because count
    // never passes its size.
    FLines.resize(count);
}

std::unique_ptr<TMrzData> TMrzData::fromItems(const std::vector<std::string>& items)
{
    auto data = std::make_unique<TMrzData>();
    data->FLines.reserve(items.size());
    // Entries are only trimmed: line feeds or carriage returns inside an entry stay, and an empty
    // entry gives an empty line.
    for (const auto& item : items) data->FLines.push_back(trimMrzText(item));
    return data;
}

int32_t TMrzData::addLine(const std::string& text)
{
    FLines.push_back(text);
    // The new count is also the 1-based number of the line just added.
    return LineCount();
}

const std::string& TMrzData::GetLine(int32_t index) const
{
    // A negative index is rejected before the cast, because casting it to size_t would give a huge
    // value; at() then rejects indexes past the end.
    if (index < 0) throw std::out_of_range("MRZ line index out of range");
    return FLines.at(static_cast<size_t>(index));
}

void TMrzData::SetLine(int32_t index, const std::string& text)
{
    if (index < 0) throw std::out_of_range("MRZ line index out of range");
    FLines.at(static_cast<size_t>(index)) = text;
}

bool TMrzData::LineLensMatch() const
{
    // An empty first line counts as a mismatch even when every line is empty.
    if (FLines.empty() || FLines.front().empty()) return false;
    const size_t len = FLines.front().size();
    return std::all_of(FLines.begin(), FLines.end(), [len](const std::string& l) { return l.size() == len; });
}

bool TMrzData::AllCharsValid() const
{
    return std::all_of(FLines.begin(), FLines.end(),
                       [](const std::string& l) { return std::all_of(l.begin(), l.end(), isMrzChar); });
}

bool TMrzData::isOK() const
{
    return LineCount() > 0 && LineLensMatch() && AllCharsValid();
}

int32_t TMrzData::CharsPerLine() const
{
    // Needs only matching lengths, not valid characters: lines "AB" and "a1" give 2 here but 0
    // from NumChars.
    return LineLensMatch() ? static_cast<int32_t>(FLines.front().size()) : 0;
}

int32_t TMrzData::NumChars() const
{
    return isOK() ? static_cast<int32_t>(FLines.front().size()) : 0;
}

TMrzDataState TMrzData::getDataState() const
{
    if (FLines.empty()) return TMrzDataState::dsEmpty;
    // Two empty lines are not caught here; they fail LineLensMatch because the first line is
    // empty, and give dsNonMatchLineLengths.
    if (FLines.size() == 1 && FLines.front().empty()) return TMrzDataState::dsEmpty;
    if (!AllCharsValid()) return TMrzDataState::dsInvalidChars;
    if (!LineLensMatch()) return TMrzDataState::dsNonMatchLineLengths;
    return TMrzDataState::dsOK;
}

nlohmann::ordered_json TMrzData::getInvalidCharInfo() const
{
    auto list = nlohmann::ordered_json::array();
    for (size_t li = 0; li < FLines.size(); ++li) {
        const std::string& line = FLines[li];
        for (size_t ci = 0; ci < line.size(); ++ci) {
            if (isMrzChar(line[ci])) continue;
            // The size is tested before each entry is added, so the list stops at exactly
            // kMaxInvalidCharEntries entries and the scan ends at the first invalid byte after
            // that.
            if (list.size() == kMaxInvalidCharEntries) return list;
            nlohmann::ordered_json item;
            // One byte, as read: the JSON writer escapes control bytes and
            // replaces a byte that is no UTF-8 character by itself.
            item["char"] = std::string(1, line[ci]);
            item["line"] = static_cast<int32_t>(li + 1);
            item["pos"] = static_cast<int32_t>(ci + 1);
            list.push_back(std::move(item));
        }
    }
    return list;
}

std::string TMrzData::getCompiledData(const std::string& glue) const
{
    size_t size = 0;
    // Glue follows every line, the last one included, so each line adds its length plus one glue;
    // reserving the total avoids reallocation while appending.
    for (const auto& l : FLines) size += l.size() + glue.size();
    std::string out;
    out.reserve(size);
    for (const auto& l : FLines) {
        out += l;
        out += glue;
    }
    return out;
}

std::string TMrzData::getCompiledDataClean() const
{
    // With no glue the lines are joined directly: "AB" and "CD" give "ABCD".
    return getCompiledData("");
}

bool TMrzData::replacePart(const TMrzPart& part, const std::string& value)
{
    if (part.line < 0) throw std::out_of_range("MRZ part line out of range");
    std::string& line = FLines.at(static_cast<size_t>(part.line));
    // offset is clamped into the line. tail, where the kept remainder starts, is offset plus
    // length (a negative length counting as 0), computed in 64 bits and clamped between offset and
    // the line end. For example, "ABCDEF" with offset 2, length 2 and value "XY" gives "ABXYEF",
    // and offset 10 clamps to 6, so "ABCDEF" is followed by the value.
    const size_t offset =
        static_cast<size_t>(std::clamp<int64_t>(part.offset, 0, static_cast<int64_t>(line.size())));
    const int64_t tailStart = static_cast<int64_t>(part.offset) + std::max<int64_t>(part.length, 0);
    const size_t tail = static_cast<size_t>(
        std::clamp<int64_t>(tailStart, static_cast<int64_t>(offset), static_cast<int64_t>(line.size())));
    std::string replaced = line.substr(0, offset) + value + line.substr(tail);
    // Compared before storing, so writing "CD" over "CD" returns false and leaves the line
    // untouched.
    if (replaced == line) return false;
    line = std::move(replaced);
    return true;
}

std::string TMrzData::ToString() const
{
    // NumChars is 0 unless the data is OK, so three lines of unequal length print as "3x0".
    std::string s =
        "MRZDATA : " + std::to_string(LineCount()) + "x" + std::to_string(NumChars()) + "\r\n\r\n";
    s += std::string("LL Match    : ") + (LineLensMatch() ? "Yes" : "No") + "\r\n";
    s += std::string("Chars Valid : ") + (AllCharsValid() ? "Yes" : "No") + "\r\n";
    for (const auto& l : FLines) s += l + "\r\n";
    return s;
}

}  // namespace lintara
