// Data types for showing raw bytes as values (an inspector's "show as"
// list): each type has a name, a category, its size in bytes, a type code
// and the formatter that turns the bytes into text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sorvane {

// aData: the bytes; ByteSize: the type's size; maxLen: the bytes available
// at aData; userData: the type code.
using TFormatDTI2StringFunc = std::string (*)(const uint8_t* aData, int32_t ByteSize, int32_t maxLen,
                                              int32_t userData);

struct TInspectDataTypeInfo {
    std::string aName;
    std::string aCat;
    int32_t ByteSize = 0;
    int32_t UserData = 0;
    TFormatDTI2StringFunc formatFunc = nullptr;
};

// The type codes the default formatter knows.
enum TInspectTypeCode : int32_t {
    itcBinary8 = -1,
    itcByte = 0,
    itcByteSigned = 1,
    itcShort = 2,
    itcShortSigned = 3,
    itcInt = 4,
    itcIntSigned = 5,
    itcInt64 = 6,
    itcInt64Signed = 7,
    itcSingle = 8,
    itcDouble = 9,
    itcAnsiChar = 10,
    itcUnicodeChar = 11,
};

// The value at aData, little-endian, as text by type code: "<eof>" when
// the type's bytes are not all available; "" for an unknown code. Floats
// use up to 15 significant digits and the locale's decimal separator;
// code 10 adds the character (Windows-1252, as UTF-8) of a printable byte
// in quotes, code 11 the UTF-16 character.
std::string defaultDTIFormat(const uint8_t* aData, int32_t ByteSize, int32_t maxLen, int32_t userData);

// The library's table, filled with the thirteen base types when it loads
// and emptied when it unloads. Safe to use from several threads.
void inspectTypesLoad();
void inspectTypesUnload();
// Appends a row; its index.
int32_t registerInspectDataType(const std::string& aName, const std::string& aCat, int32_t byteSize,
                                TFormatDTI2StringFunc formatFunc, int32_t typeCode);
int32_t inspectDataTypeCount();
std::optional<TInspectDataTypeInfo> inspectDataType(int32_t index);
// The first row of that name (exact); none when there is none.
std::optional<int32_t> inspectDataTypeIndex(const std::string& aName);

}  // namespace sorvane
