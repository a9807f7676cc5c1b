// Plain-word names of documents ("docidname") from the parser's type and the
// ICAO document code and sub code, and the texts of the Dutch residence
// document types numbered by residenceTypeNumber.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mrz_parsing/MrzTypes.h"

namespace lintara {

struct TMrzDocTypeItem {
    std::string code;
    std::string subCode;  // empty: any sub code
    std::string nameID;
};

class TMrzDocTypes {
public:
    TMrzDocTypes();  // the full table

    void Clear();
    const std::vector<TMrzDocTypeItem>& items() const { return fDocTypeItems; }

    // A name fixed by the parser type wins; then, with both codes given, the
    // first row of the same code whose sub code matches or is empty; then the
    // ICAO family's default; otherwise the empty text. The view is valid
    // while this table lives.
    std::string_view findNiceDocType(TMRZType type, std::string_view code, std::string_view subcode) const;

    // The full table, made once and shared (it is never changed).
    static const TMrzDocTypes& standard();

    // Texts of residence type numbers 0 to 10; any other number gives "".
    static std::string residenceTypeCode(int32_t number);
    static std::string residenceTypeDescription(int32_t number);
    static std::string residenceTypeName(int32_t number);

private:
    std::vector<TMrzDocTypeItem> fDocTypeItems;
};

}  // namespace lintara
