/*
 * Maps a parser type plus the ICAO document code and sub code to a display name, and maps
 * residence type numbers to their texts. The constructor copies the fixed row table, in order,
 * into the item vector that findNiceDocType scans front to back, and standard() builds one such
 * table on first use. The residence texts are static lookups into a fixed array, with the number
 * checked against its bounds by residence().
 */
#include "mrz_parsing/MrzDocTypes.h"

#include <array>
#include <iterator>

namespace lintara {

namespace {

struct Row {
    const char* code;
    const char* subCode;
    const char* nameID;
};

// Order matters: the first match wins, so the rows with a sub code come
// before the catch-all row of their code.
constexpr Row kRows[] = {
    {"A", "C", "Crew Member Certificate"},
    {"I", "T", "Residence Permit Fixed Time"},
    {"I", "R", "Residence Permit (Undetermined)"},
    {"I", "P", "Passport (Card)"},
    {"I", "W", "Residence Permit (W-Doc)"},
    {"M", "E", "Migrant ID"},
    {"P", "C", "Child Traveling Passport"},
    {"P", "D", "Diplomatic Passport"},
    {"P", "E", "Emergency Passport"},
    {"P", "O", "Official / Service Passport"},
    {"P", "P", "Provisional Passport"},
    {"P", "T", "Passport Permit Fixed Time"},
    {"T", "P", "Residence permit with Pasport status"},
    {"V", "C", "C-Visa"},
    {"A", "", "Defense Card"},
    {"B", "", "Visa"},
    {"C", "", "Residence Card"},
    {"D", "", "Drivers License"},
    {"E", "", "Residence Card"},
    {"I", "", "Identity Card"},
    {"M", "", "Reporting Pass"},
    {"N", "", "Replacement Identity Card"},
    {"P", "", "Passport"},
    {"R", "", "Travel Document"},
    {"T", "", "Residence Permit"},
    {"V", "", "Visa"},
};
// The table holds 14 rows with a sub code and 12 catch-all rows; adding or removing a row means
// changing this count too.
static_assert(std::size(kRows) == 26);

struct Residence {
    const char* code;
    const char* description;
    const char* name;
};

// Indexed by the numbers residenceTypeNumber returns: index 0 means not a residence document,
// index 1 an unrecognised kind, and 2-10 the kinds in the order of its list.
constexpr std::array<Residence, 11> kResidence = {{
    {"N/A", "N/A", "N/A"},
    {"Unknown", "Unknown", "Unknown"},
    {"I", "Type I", "Ordinary Limited"},
    {"II", "Type II", "Ordinary Unlimited"},
    {"III", "Type III", "Asylum"},
    {"IV", "Type IV", "Asylum"},
    {"V", "Type V", "Long-term Resident"},
    {"EU", "Type EU/EER", "Community Citizen"},
    {"50", "Type Article 50", "UK Nationals"},
    {"FM", "Type Family EU/EER", "Family Community Citizen"},
    {"W", "Type W-Document", "Asylum Seeker, Alien"},
}};

const Residence* residence(int32_t number)
{
    // A number outside 0-10 gives nullptr, which each text getter turns into the empty string.
    if (number < 0 || number >= static_cast<int32_t>(kResidence.size())) return nullptr;
    return &kResidence[static_cast<std::size_t>(number)];
}

}  // namespace

TMrzDocTypes::TMrzDocTypes()
{
    fDocTypeItems.reserve(std::size(kRows));
    // Rows are copied in table order, so the sub-code rows stay ahead of their catch-all rows for
    // the first-match scan.
    for (const Row& row : kRows) fDocTypeItems.push_back({row.code, row.subCode, row.nameID});
}

void TMrzDocTypes::Clear()
{
    // After Clear the code lookup finds no rows, so only the fixed parser-type names and the
    // family defaults remain.
    fDocTypeItems.clear();
}

const TMrzDocTypes& TMrzDocTypes::standard()
{
    // The static is built on the first call; later calls return the same object.
    static const TMrzDocTypes table;
    return table;
}

std::string_view TMrzDocTypes::findNiceDocType(TMRZType type, std::string_view code,
                                               std::string_view subcode) const
{
    // Parser types that are not ICAO families get a fixed name, whatever the codes are.
    switch (type) {
        case TMRZType::EUDL:
            return "Generic Base Drivers License";
        case TMRZType::EUDL_NLD:
            return "Dutch Drivers License";
        case TMRZType::EUDL_FRA:
            return "French Drivers License";
        case TMRZType::EUDL_IRL:
            return "Irish Drivers License";
        case TMRZType::FRA_NIC:
            return "French National Identity Card";
        case TMRZType::VEHICLE_FRA:
            return "Vehicle Registration (French)";
        case TMRZType::VEHICLE_POL_2x38:
            return "Vehicle Registration (Polish v1)";
        case TMRZType::VEHICLE_POL_3x38:
            return "Vehicle Registration (Polish v2)";
        case TMRZType::DL_CHE:
            return "Swiss Drivers License";
        case TMRZType::AUS_VISA:
            return "Australian Visa";
        default:
            break;
    }
    // ICAO documents write a missing sub code as "<", which is not empty, so
    // they reach the catch-all rows here.
    if (!code.empty() && !subcode.empty()) {
        // For example, code "P" with sub code "D" finds "Diplomatic Passport"; "P" with "<"
        // matches no sub-code row and stops at the catch-all "Passport"; code "Q" matches nothing
        // and falls through to the family default.
        for (const TMrzDocTypeItem& item : fDocTypeItems)
            if (item.code == code && (item.subCode == subcode || item.subCode.empty())) return item.nameID;
    }
    // Reached when a code is empty or no row matched; any type not listed here gives the empty
    // text.
    switch (type) {
        case TMRZType::TD:
            return "Possible ICAO";
        case TMRZType::TD1:
            return "Identity Card";
        case TMRZType::TD2:
            return "Visa";
        case TMRZType::TD3:
            return "Passport";
        default:
            return "";
    }
}

std::string TMrzDocTypes::residenceTypeCode(int32_t number)
{
    const Residence* r = residence(number);
    return r ? r->code : "";
}

std::string TMrzDocTypes::residenceTypeDescription(int32_t number)
{
    const Residence* r = residence(number);
    return r ? r->description : "";
}

std::string TMrzDocTypes::residenceTypeName(int32_t number)
{
    const Residence* r = residence(number);
    return r ? r->name : "";
}

}  // namespace lintara
