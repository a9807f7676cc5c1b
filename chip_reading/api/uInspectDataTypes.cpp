/*
 * Keeps one table of inspector data types for the whole process behind a single mutex, and
 * supplies the default formatter that the base rows use. inspectTypesLoad empties the table and
 * then appends the thirteen base rows through registerInspectDataType, so indexes 0 to 12 are the
 * base types in listed order, and any later registration appends after them. The lookups copy a
 * row out while holding the lock, so a caller never holds a reference into a vector that another
 * thread may grow. defaultDTIFormat picks its output by the type code stored in each row's
 * UserData.
 */
#include "chip_reading/api/uInspectDataTypes.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/code_page.h"

namespace sorvane {
namespace {

// Never destroyed: the library's unload hook empties the table after the
// exit-time destructors of function statics have run.
std::mutex& tableLock()
{
    static auto* m = new std::mutex;
    return *m;
}

// Built like the lock: allocated once and never deleted, so the vector still exists when the
// unload hook runs. Touch it only while holding tableLock().
std::vector<TInspectDataTypeInfo>& table()
{
    static auto* rows = new std::vector<TInspectDataTypeInfo>;
    return *rows;
}

// The bytes a type code reads; 0 for an unknown code.
int32_t codeSize(int32_t code)
{
    // These sizes drive defaultDTIFormat's "<eof>" check. A new type code needs a case here;
    // otherwise its size is 0 and only the row's ByteSize guards the read.
    switch (code) {
        case itcBinary8:
        case itcByte:
        case itcByteSigned:
        case itcAnsiChar:
            return 1;
        case itcShort:
        case itcShortSigned:
        case itcUnicodeChar:
            return 2;
        case itcInt:
        case itcIntSigned:
        case itcSingle:
            return 4;
        case itcInt64:
        case itcInt64Signed:
        case itcDouble:
            return 8;
        default:
            return 0;
    }
}

template <class T>
T readLE(const uint8_t* p)
{
    // Little-endian host; memcpy keeps unaligned reads defined.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// General form, 15 significant digits, the locale's decimal separator.
std::string floatText(double v)
{
    char buf[64];
    // %.15G switches to exponent form with an upper-case E for large values. For example, 1e20
    // prints "1E+20", and 0.1f widened to double prints "0.100000001490116".
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string s = buf;
    const lconv* lc = std::localeconv();
    // Falls back to "." when the locale reports no separator; the replacement below is then
    // skipped.
    const char* sep = lc && lc->decimal_point && *lc->decimal_point ? lc->decimal_point : ".";
    if (std::string(sep) != ".") {
        const auto dot = s.find('.');
        if (dot != std::string::npos) s.replace(dot, 1, sep);
    }
    return s;
}

// Windows-1252 to UTF-8 for one byte that is no control character.
std::string cp1252Char(uint8_t b)
{
    // 0x80..0x9F differ from Latin-1; 0 marks the five bytes with no character.
    static const char16_t high[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
    std::string out;
    // Only 0x80..0x9F go through the table. Every other byte is passed on as its own code point. A
    // zero entry would encode U+0000, which is why the caller screens those five bytes first.
    plat::appendUtf8(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
    return out;
}

// One UTF-16 unit as UTF-8; a lone surrogate gives U+FFFD.
std::string utf16Char(uint16_t u)
{
    std::string out;
    plat::appendUtf8(out, u);
    return out;
}

}  // namespace

std::string defaultDTIFormat(const uint8_t* aData, int32_t ByteSize, int32_t maxLen, int32_t userData)
{
    // The formatter never reads more than the type's own size, and never
    // past the bytes available.
    const int32_t need = ByteSize > codeSize(userData) ? ByteSize : codeSize(userData);
    // need is the larger of the declared size and the code's own size. A row registered with
    // ByteSize 1 but code itcInt therefore still needs four bytes, so with maxLen 2 the result is
    // "<eof>".
    if (ByteSize > maxLen || need > maxLen || !aData) return "<eof>";
    switch (userData) {
        case itcBinary8: {
            std::string bits;
            // Most significant bit first: 0x05 gives "00000101".
            for (int i = 7; i >= 0; --i) bits += (aData[0] >> i) & 1 ? '1' : '0';
            return bits;
        }
        case itcByte:
            return std::to_string(aData[0]);
        case itcByteSigned:
            // The cast makes 0xFF print as -1 instead of 255.
            return std::to_string(static_cast<int8_t>(aData[0]));
        case itcShort:
            return std::to_string(readLE<uint16_t>(aData));
        case itcShortSigned:
            return std::to_string(readLE<int16_t>(aData));
        case itcInt:
            return std::to_string(readLE<uint32_t>(aData));
        case itcIntSigned:
            return std::to_string(readLE<int32_t>(aData));
        case itcInt64:
            return std::to_string(readLE<uint64_t>(aData));
        case itcInt64Signed:
            return std::to_string(readLE<int64_t>(aData));
        case itcSingle:
            return floatText(readLE<float>(aData));
        case itcDouble:
            return floatText(readLE<double>(aData));
        case itcAnsiChar: {
            const uint8_t b = aData[0];
            std::string text = std::to_string(b);
            const bool control = b < 32 || b == 127;
            // These five bytes are the table's zero entries. A control byte or one of these shows
            // only its number: 0x41 gives "65 'A'", while 0x81 gives "129".
            const bool hole = b == 129 || b == 141 || b == 143 || b == 144 || b == 157;
            if (!control && !hole) text += " '" + cp1252Char(b) + "'";
            return text;
        }
        case itcUnicodeChar: {
            const uint16_t u = readLE<uint16_t>(aData);
            // Unlike code 10, there is no control-character filter here. Bytes 41 00 give "65
            // 'A'", and 0A 00 puts a real line feed between the quotes.
            return std::to_string(u) + " '" + utf16Char(u) + "'";
        }
        default:
            // An unknown code gives "" even when bytes are available.
            return "";
    }
}

void inspectTypesLoad()
{
    static const struct {
        const char* name;
        int32_t size;
        int32_t code;
    } base[] = {
        {"8 bit, Binary", 1, itcBinary8},
        {"Byte", 1, itcByte},
        {"Byte (signed)", 1, itcByteSigned},
        {"Short", 2, itcShort},
        {"Short (signed)", 2, itcShortSigned},
        {"Int", 4, itcInt},
        {"Int (signed)", 4, itcIntSigned},
        {"Int64", 8, itcInt64},
        {"Int64 (signed)", 8, itcInt64Signed},
        {"Single", 4, itcSingle},
        {"Double", 8, itcDouble},
        {"ASCII Character", 1, itcAnsiChar},
        {"Unicode Character", 2, itcUnicodeChar},
    };
    // Emptying the table first means a second load restarts from the base rows instead of
    // appending a duplicate set.
    inspectTypesUnload();
    for (const auto& row : base)
        registerInspectDataType(row.name, "Base Type", row.size, defaultDTIFormat, row.code);
}

void inspectTypesUnload()
{
    std::lock_guard<std::mutex> lock(tableLock());
    table().clear();
}

int32_t registerInspectDataType(const std::string& aName, const std::string& aCat, int32_t byteSize,
                                TFormatDTI2StringFunc formatFunc, int32_t typeCode)
{
    std::lock_guard<std::mutex> lock(tableLock());
    // Neither name nor code is checked for duplicates; inspectDataTypeIndex finds the earliest row
    // with the name.
    table().push_back(TInspectDataTypeInfo{aName, aCat, byteSize, typeCode, formatFunc});
    // The index is read under the same lock as the push, so it names this row even while other
    // threads register.
    return static_cast<int32_t>(table().size() - 1);
}

int32_t inspectDataTypeCount()
{
    std::lock_guard<std::mutex> lock(tableLock());
    return static_cast<int32_t>(table().size());
}

std::optional<TInspectDataTypeInfo> inspectDataType(int32_t index)
{
    std::lock_guard<std::mutex> lock(tableLock());
    // A negative index or one past the end gives nullopt, not an exception.
    if (index < 0 || static_cast<std::size_t>(index) >= table().size()) return std::nullopt;
    return table()[static_cast<std::size_t>(index)];
}

std::optional<int32_t> inspectDataTypeIndex(const std::string& aName)
{
    std::lock_guard<std::mutex> lock(tableLock());
    // Linear scan with an exact, case-sensitive comparison.
    for (std::size_t i = 0; i < table().size(); ++i)
        if (table()[i].aName == aName) return static_cast<int32_t>(i);
    return std::nullopt;
}

}  // namespace sorvane
