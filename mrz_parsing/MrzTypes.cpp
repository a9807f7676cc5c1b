/*
 * Maps the two enumerations to the names written into the result document by indexing name arrays
 * with the ordinal. Each array must list its names in enumerator order.
 */
#include "mrz_parsing/MrzTypes.h"

#include <array>

namespace lintara {

namespace {

constexpr std::array<const char*, 19> kMrzTypeNames = {
    "UNKNOWN",
    "TD",
    "TD1",
    "TD2",
    "TD3",
    "EUDL",
    "EUDL_NLD",
    "EUDL_FRA",
    "EUDL_IRL",
    "FRA_NIC",
    "BASE_2x34",
    "SVK_2x34",
    "VEHICLE",
    "VEHICLE_FRA",
    "VEHICLE_POL",
    "VEHICLE_POL_2x38",
    "VEHICLE_POL_3x38",
    "DL_CHE",
    "AUS_VISA",
};

constexpr std::array<const char*, 3> kNfcTypeNames = {"NFC_UNKNOWN", "NFC_ICAO", "NFC_EDL"};

}  // namespace

std::string mrzTypeName(TMRZType type)
{
    // Cast through uint32_t, a negative ordinal such as -1 becomes 4294967295. It then falls past
    // the array and gives the empty text.
    const auto i = static_cast<size_t>(static_cast<uint32_t>(type));
    return i < kMrzTypeNames.size() ? kMrzTypeNames[i] : "";
}

std::string nfcTypeName(TMRZDocDataNfcType type)
{
    const auto i = static_cast<size_t>(static_cast<uint32_t>(type));
    return i < kNfcTypeNames.size() ? kNfcTypeNames[i] : "";
}

}  // namespace lintara
