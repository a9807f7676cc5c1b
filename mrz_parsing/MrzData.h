// The MRZ text as a list of lines: how raw scanner text is cut into lines,
// when a text counts as valid, and the list of its invalid characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "mrz_parsing/MrzPart.h"

namespace lintara {

// Ordinals fixed: dsOK = 0 ... dsEmpty = 3.
enum class TMrzDataState : int32_t {
    dsOK = 0,
    dsInvalidChars = 1,
    dsNonMatchLineLengths = 2,
    dsEmpty = 3,
};

// The longest invalid-character list a text reports.
inline constexpr size_t kMaxInvalidCharEntries = 64;

// The MRZ alphabet: "<", "0" to "9" and "A" to "Z". Every other byte
// (lower case, blanks, control bytes, bytes of 0x80 and above) is invalid.
bool isMrzChar(char c);

// Bytes up to and including the blank (control characters and blanks) are
// trimmed from both ends; bytes of 0x80 and above are kept.
std::string trimMrzText(std::string_view text);

class TMrzData {
public:
    TMrzData() = default;

    // Cuts raw scanner text into lines: at line feeds when it has any, else
    // by its length (75-120 and divisible by 3: three lines; else 60-100 and
    // even: two lines; else one line). Every line is trimmed.
    static std::unique_ptr<TMrzData> fromRawString(std::string_view text);
    // fromRawString into this object: the lines it held are replaced, their
    // storage reused.
    void readRaw(std::string_view text);
    // One line per entry, each trimmed, in order.
    static std::unique_ptr<TMrzData> fromItems(const std::vector<std::string>& items);

    int32_t addLine(const std::string& text);
    // Line access by 0-based index; an index outside the list throws
    // std::out_of_range (callers test LineCount first).
    const std::string& GetLine(int32_t index) const;
    void SetLine(int32_t index, const std::string& text);
    const std::vector<std::string>& lines() const { return FLines; }

    int32_t LineCount() const { return static_cast<int32_t>(FLines.size()); }
    // Length of the first line when all lines share it and it is not empty, else 0.
    int32_t CharsPerLine() const;
    // Characters of one line (not of all lines) when the data is OK, else 0.
    int32_t NumChars() const;

    bool LineLensMatch() const;
    bool AllCharsValid() const;
    bool isOK() const;
    // Empty first, then invalid characters, then line lengths: a text with
    // invalid characters and lines of different lengths reports dsInvalidChars.
    TMrzDataState getDataState() const;
    // [{"char", "line", "pos"}, ...] of the bytes outside the alphabet, line
    // by line, position by position; line and pos are 1-based. At most
    // kMaxInvalidCharEntries entries: a reader needs the first ones, and a
    // long text of garbage must not give a document many times its size.
    nlohmann::ordered_json getInvalidCharInfo() const;

    // Every line followed by glue ("AB","CD" with LF give "AB\nCD\n").
    std::string getCompiledData(const std::string& glue) const;
    std::string getCompiledDataClean() const;

    // Writes value into the part's line at the part's place (the part's
    // length of characters is replaced) and tells whether the line changed.
    // A part beyond the line's end keeps what the line has; a line index
    // outside the list throws std::out_of_range.
    bool replacePart(const TMrzPart& part, const std::string& value);

    // Diagnostic text form.
    std::string ToString() const;

private:
    std::vector<std::string> FLines;
};

}  // namespace lintara
