// The enumerations that the parsers and the result document share: the
// document type a parser reports and the kind of chip application the
// document carries. Their ordinals and names are written into the result
// document ("typeid"/"parsertype", "nfctype"/"nfctypeid"), so the order and
// spelling of the enumerators are part of the document format.
#pragma once

#include <cstdint>
#include <string>

namespace lintara {

enum class TMRZType : int32_t {
    UNKNOWN = 0,
    TD = 1,
    TD1 = 2,
    TD2 = 3,
    TD3 = 4,
    EUDL = 5,
    EUDL_NLD = 6,
    EUDL_FRA = 7,
    EUDL_IRL = 8,
    FRA_NIC = 9,
    BASE_2x34 = 10,
    SVK_2x34 = 11,
    VEHICLE = 12,
    VEHICLE_FRA = 13,
    VEHICLE_POL = 14,
    VEHICLE_POL_2x38 = 15,
    VEHICLE_POL_3x38 = 16,
    DL_CHE = 17,
    AUS_VISA = 18,
};

enum class TMRZDocDataNfcType : int32_t {
    NFC_UNKNOWN = 0,
    NFC_ICAO = 1,
    NFC_EDL = 2,
};

// The enumerator's name as written into the result document ("TD3",
// "EUDL_NLD", "NFC_ICAO"); an out-of-range value gives the empty text.
std::string mrzTypeName(TMRZType type);
std::string nfcTypeName(TMRZDocDataNfcType type);

// The ordinal as written into the result document ("typeid", "nfctype").
inline int32_t mrzTypeOrdinal(TMRZType type)
{
    return static_cast<int32_t>(type);
}
inline int32_t nfcTypeOrdinal(TMRZDocDataNfcType type)
{
    return static_cast<int32_t>(type);
}

}  // namespace lintara
