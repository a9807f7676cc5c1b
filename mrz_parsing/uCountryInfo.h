// The table of issuing states and nationalities as MRZs write them: the
// ISO 3166-1 three-letter codes (some since withdrawn) and the codes ICAO
// adds ("D<<", the British nationality codes, "UNO", "UNA", "XX?").
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace lintara {

struct TCountryInfo {
    std::string_view name;   // UTF-8
    std::string_view code3;  // as written in the MRZ
    std::string_view code2;  // ISO 3166-1 alpha-2, lower case; "??" where there is none
};

inline constexpr std::size_t kCountryCount = 251;

std::span<const TCountryInfo> countryTable();

// The first row whose three-letter code equals `code` (exact, case-sensitive),
// or nullptr. The raw MRZ field is the key: Germany's "D<<" keeps its fillers.
const TCountryInfo* findCountry(std::string_view code);

// "name (code)" for a known code; any other text comes back unchanged.
std::string countryName(std::string_view code);

// The name a document shows for a country field, as written ("D<<") or with
// its trailing fillers cleaned off ("D"): the code is looked up padded with
// fillers to three characters, giving "name (code)" as countryName does; a
// code outside the table stands for itself without fillers ("XY<" and "XY"
// give "XY"). The view points into the table's names or into `field`.
std::string_view countryNameOfField(std::string_view field);

}  // namespace lintara
