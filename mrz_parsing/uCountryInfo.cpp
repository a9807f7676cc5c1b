/*
 * Holds a fixed, ordered table of country names with the three-letter codes MRZs write and
 * lower-case two-letter codes, and answers lookups by the three-letter code. findCountry scans the
 * table in order, so the first row with a matching code wins, and countryName turns that row into
 * "name (code)" or hands back the code unchanged. countryNameOfField trims trailing '<' fillers
 * from a raw field, pads a short code back to three characters with fillers, and reads a map built
 * on its first call from countryName of every row. All lookups are exact and case-sensitive, and
 * the table itself is never changed.
 */
#include "mrz_parsing/uCountryInfo.h"

#include <iterator>
#include <string>
#include <unordered_map>

namespace lintara {

namespace {

// Names are kept exactly as the documents' readers have always shown them,
// odd spellings included.
constexpr TCountryInfo kCountries[] = {
    {"Afghanistan", "AFG", "af"},
    {"Albania", "ALB", "al"},
    {"Algeria", "DZA", "dz"},
    {"American Samoa", "ASM", "as"},
    {"Andorra", "AND", "ad"},
    {"Angola", "AGO", "ao"},
    {"Anguilla", "AIA", "ai"},
    {"Antarctica", "ATA", "aq"},
    {"Antigua and Barbuda", "ATG", "ag"},
    {"Argentina", "ARG", "ar"},
    {"Armenia", "ARM", "am"},
    {"Aruba", "ABW", "aw"},
    {"Australia", "AUS", "au"},
    {"Austria", "AUT", "at"},
    {"Azerbaijan", "AZE", "az"},
    {"Bahamas", "BHS", "bs"},
    {"Bahrain", "BHR", "bh"},
    {"Bangladesh", "BGD", "bd"},
    {"Barbados", "BRB", "bb"},
    {"Belarus", "BLR", "by"},
    {"Belgium", "BEL", "be"},
    {"Belize", "BLZ", "bz"},
    {"Benin", "BEN", "bj"},
    {"Bermuda", "BMU", "bm"},
    {"Bhutan", "BTN", "bt"},
    {"Bolivia", "BOL", "bo"},
    {"Bosniaand Herzegovina", "BIH", "ba"},
    {"Botswana", "BWA", "bw"},
    {"Bouvet Island", "BVT", "bv"},
    {"Brazil", "BRA", "br"},
    {"British Indian Ocean Territory", "IOT", "io"},
    {"Brunei Darussalam", "BRN", "bn"},
    {"Bulgaria", "BGR", "bg"},
    {"Burkina Faso", "BFA", "bf"},
    {"Burundi", "BDI", "bi"},
    {"Cambodia", "KHM", "kh"},
    {"Cameroon", "CMR", "cm"},
    {"Canada", "CAN", "ca"},
    {"Cape Verde", "CPV", "cv"},
    {"Cayman Islands", "CYM", "ky"},
    {"Central African Republic", "CAF", "cf"},
    {"Chad", "TCD", "td"},
    {"Chile", "CHL", "cl"},
    {"China", "CHN", "cn"},
    {"Christmas Island", "CXR", "cx"},
    {"Cocos (Keeling) Islands", "CCK", "cc"},
    {"Colombia", "COL", "co"},
    {"Comoros", "COM", "km"},
    {"Congo", "COG", "cg"},
    {"Cook Islands", "COK", "ck"},
    {"CostaRica", "CRI", "cr"},
    {"Côte d'Ivoire", "CIV", "ci"},
    {"Croatia", "HRV", "hr"},
    {"Cuba", "CUB", "cu"},
    {"Cyprus", "CYP", "cy"},
    {"Czech Republic", "CZE", "cz"},
    {"Democratic People's Republic of Korea", "PRK", "kp"},
    {"Democratic Republic of the Congo", "COD", "cd"},
    {"Denmark", "DNK", "dk"},
    {"Djibouti", "DJI", "dj"},
    {"Dominica", "DMA", "dm"},
    {"Dominican Republic", "DOM", "do"},
    {"East Timor", "TMP", "tp"},
    {"Ecuador", "ECU", "ec"},
    {"Egypt", "EGY", "eg"},
    {"El Salvador", "SLV", "sv"},
    {"Equatorial Guinea", "GNQ", "gq"},
    {"Eritrea", "ERI", "er"},
    {"Estonia", "EST", "ee"},
    {"Ethiopia", "ETH", "et"},
    {"Falkland Islands (Malvinas)", "FLK", "fk"},
    {"Faeroe Islands", "FRO", "fo"},
    {"Fiji", "FJI", "fj"},
    {"Finland", "FIN", "fi"},
    {"France", "FRA", "fr"},
    {"France, Metropolitan", "FXX", "fx"},
    {"French Guiana", "GUF", "gf"},
    {"French Polynesia", "PYF", "pf"},
    {"Gabon", "GAB", "ga"},
    {"Gambia", "GMB", "gm"},
    {"Georgia", "GEO", "ge"},
    {"Germany", "GER", "de"},
    {"Germany (alt)", "D<<", "de"},
    {"Ghana", "GHA", "gh"},
    {"Gibraltar", "GIB", "gi"},
    {"Greece", "GRC", "gr"},
    {"Greenland", "GRL", "gl"},
    {"Grenada", "GRD", "gd"},
    {"Guadeloupe", "GLP", "gp"},
    {"Guam", "GUM", "gu"},
    {"Guatemala", "GTM", "gt"},
    {"Guinea", "GIN", "gn"},
    {"Guinea-Bissau", "GNB", "gw"},
    {"Guyana", "GUY", "gy"},
    {"Haiti", "HTI", "ht"},
    {"Heardand McDonald Islands", "HMD", "hm"},
    {"HolySee (VaticanCityState)", "VAT", "va"},
    {"Honduras", "HND", "hn"},
    {"Hong Kong", "HKG", "hk"},
    {"Hungary", "HUN", "hu"},
    {"Iceland", "ISL", "is"},
    {"India", "IND", "in"},
    {"Indonesia", "IDN", "id"},
    {"Iran, Islamic Republic of", "IRN", "ir"},
    {"Iraq", "IRQ", "iq"},
    {"Ireland", "IRL", "ie"},
    {"Israel", "ISR", "il"},
    {"Italy", "ITA", "it"},
    {"Jamaica", "JAM", "jm"},
    {"Japan", "JPN", "jp"},
    {"Jordan", "JOR", "jo"},
    {"Kazakhstan", "KAZ", "kz"},
    {"Kenya", "KEN", "ke"},
    {"Kiribati", "KIR", "ki"},
    {"Kuwait", "KWT", "kw"},
    {"Kyrgyzstan", "KGZ", "kg"},
    {"Lao People's Democratic Republic", "LAO", "la"},
    {"Latvia", "LVA", "lv"},
    {"Lebanon", "LBN", "lb"},
    {"Lesotho", "LSO", "ls"},
    {"Liberia", "LBR", "lr"},
    {"Libyan Arab Jamahiriya", "LBY", "ly"},
    {"Liechtenstein", "LIE", "li"},
    {"Lithuania", "LTU", "lt"},
    {"Luxembourg", "LUX", "lu"},
    {"Madagascar", "MDG", "mg"},
    {"Malawi", "MWI", "mw"},
    {"Malaysia", "MYS", "my"},
    {"Maldives", "MDV", "mv"},
    {"Mali", "MLI", "ml"},
    {"Malta", "MLT", "mt"},
    {"Marshall Islands", "MHL", "mh"},
    {"Martinique", "MTQ", "mq"},
    {"Mauritania", "MRT", "mr"},
    {"Mauritius", "MUS", "mu"},
    {"Mayotte", "MYT", "yt"},
    {"Mexico", "MEX", "mx"},
    {"Micronesia, Federated States of", "FSM", "fm"},
    {"Monaco", "MCO", "mc"},
    {"Mongolia", "MNG", "mn"},
    {"Montserrat", "MSR", "ms"},
    {"Morocco", "MAR", "ma"},
    {"Mozambique", "MOZ", "mz"},
    {"Myanmar", "MMR", "mm"},
    {"Namibia", "NAM", "na"},
    {"Nauru", "NRU", "nr"},
    {"Nepal", "NPL", "np"},
    {"Netherlands, the", "NLD", "nl"},
    {"Netherlands Antilles", "ANT", "an"},
    {"Neutral Zone", "NTZ", "nt"},
    {"New Caledonia", "NCL", "nc"},
    {"New Zealand", "NZL", "nz"},
    {"Nicaragua", "NIC", "ni"},
    {"Niger", "NER", "ne"},
    {"Nigeria", "NGA", "ng"},
    {"Niue", "NIU", "nu"},
    {"Norfolk Island", "NFK", "nf"},
    {"Northern Mariana Islands", "MNP", "mp"},
    {"Norway", "NOR", "no"},
    {"Oman", "OMN", "om"},
    {"Pakistan", "PAK", "pk"},
    {"Palau", "PLW", "pw"},
    {"Panama", "PAN", "pa"},
    {"Papua New Guinea", "PNG", "pg"},
    {"Paraguay", "PRY", "py"},
    {"Peru", "PER", "pe"},
    {"Philippines", "PHL", "ph"},
    {"Pitcairn", "PCN", "pn"},
    {"Poland", "POL", "pl"},
    {"Portugal", "PRT", "pt"},
    {"Puerto Rico", "PRI", "pr"},
    {"Qatar", "QAT", "qa"},
    {"Republic of Korea", "KOR", "kr"},
    {"Republic of Moldova", "MDA", "md"},
    {"Réunion", "REU", "re"},
    {"Romania", "ROM", "ro"},
    {"Romania (alt)", "ROU", "ro"},
    {"Russian Federation", "RUS", "ru"},
    {"Rwanda", "RWA", "rw"},
    {"SaintHelena", "SHN", "sh"},
    {"Saint Kitts and Nevis", "KNA", "kn"},
    {"Saint Lucia", "LCA", "lc"},
    {"Saint Pierre and Miquelon", "SPM", "pm"},
    {"Saint Vincent and the Grenadines", "VCT", "vc"},
    {"Samoa", "WSM", "ws"},
    {"San Marino", "SMR", "sm"},
    {"Sao Tome and Principe", "STP", "st"},
    {"Saudi Arabia", "SAU", "sa"},
    {"Senegal", "SEN", "sn"},
    {"Seychelles", "SYC", "sc"},
    {"Sierra Leone", "SLE", "sl"},
    {"Singapore", "SGP", "sg"},
    {"Slovakia", "SVK", "sk"},
    {"Slovenia", "SVN", "si"},
    {"Solomon Islands", "SLB", "sb"},
    {"Somalia", "SOM", "so"},
    {"South Africa", "ZAF", "za"},
    {"South Georgia and the South Sandwich Island", "SGS", "gs"},
    {"Spain", "ESP", "es"},
    {"Sri Lanka", "LKA", "lk"},
    {"Sudan", "SDN", "sd"},
    {"Suriname", "SUR", "sr"},
    {"Svalbardand Jan Mayen Islands", "SJM", "sj"},
    {"Swaziland", "SWZ", "sz"},
    {"Sweden", "SWE", "se"},
    {"Switzerland", "CHE", "ch"},
    {"Syrian Arab Republic", "SYR", "sy"},
    {"Taiwan Province of China", "TWN", "tw"},
    {"Tajikistan", "TJK", "tj"},
    {"Thailand", "THA", "th"},
    {"The former Yugoslav Republic of Macedonia", "MKD", "mk"},
    {"Togo", "TGO", "tg"},
    {"Tokelau", "TKL", "tk"},
    {"Tonga", "TON", "to"},
    {"Trinidadand Tobago", "TTO", "tt"},
    {"Tunisia", "TUN", "tn"},
    {"Turkey", "TUR", "tr"},
    {"Turkmenistan", "TKM", "tm"},
    {"Turksand Caicos Islands", "TCA", "tc"},
    {"Tuvalu", "TUV", "tv"},
    {"Uganda", "UGA", "ug"},
    {"Ukraine", "UKR", "ua"},
    {"United Arab Emirates", "ARE", "ae"},
    {"United Kingdom - Citizen", "GBR", "gb"},
    {"United Kingdom - Dependent territories citizen", "GBD", "??"},
    {"United Kingdom - National (overseas)", "GBN", "??"},
    {"United Kingdom - Overseas citizen", "GBO", "??"},
    {"United Kingdom - Protected Person", "GBP", "??"},
    {"United Kingdom - Subject", "GBS", "??"},
    {"United Republic of Tanzania", "TZA", "tz"},
    {"United States of America", "USA", "us"},
    {"United States of America Minor Outlying Islands", "UMI", "um"},
    {"Uruguay", "URY", "uy"},
    {"Uzbekistan", "UZB", "uz"},
    {"Vanuatu", "VUT", "vu"},
    {"Venezuela", "VEN", "ve"},
    {"VietNam", "VNM", "vn"},
    {"Virgin Islands (Great Britian)", "VGB", "vg"},
    {"Virgin Islands (United States)", "VIR", "vi"},
    {"Wallis and Futuna Islands", "WLF", "wf"},
    {"Western Sahara", "ESH", "eh"},
    {"Yemen", "YEM", "ye"},
    {"Zaire", "ZAR", "zr"},
    {"Zambia", "ZMB", "zm"},
    {"Zimbabwe", "ZWE", "zw"},
    {"United Nations Organization", "UNO", "??"},
    {"United Nations specialized agency official", "UNA", "??"},
    {"Stateless", "XXA", "??"},
    {"Refugee", "XXB", "??"},
    {"Refugee (non-convention)", "XXC", "??"},
    {"Unspecified/Unknown", "XXX", "??"},
};

// Ties the row count to kCountryCount (251): adding or removing a row without changing that
// constant stops the build here, so code sizing buffers or loops by the constant cannot drift from
// the table.
static_assert(std::size(kCountries) == kCountryCount);

}  // namespace

// The whole table in declaration order; it has static storage, so the span and the views in its
// rows stay valid for the life of the process.
std::span<const TCountryInfo> countryTable()
{
    return kCountries;
}

// A linear scan of every row comparing the full text, so "d<<", "D" or "GER " match nothing; only
// "D<<" and "GER" find Germany's two rows. The pointer returned points into the static table and
// is never freed by the caller.
const TCountryInfo* findCountry(std::string_view code)
{
    for (const TCountryInfo& row : kCountries)
        if (row.code3 == code) return &row;
    return nullptr;
}

// The code appended is the argument itself, which equals the row's code3 because the match is
// exact. For example "AUT" gives "Austria (AUT)", "ROU" gives "Romania (alt) (ROU)", and "XY" (no
// row) gives "XY".
std::string countryName(std::string_view code)
{
    const TCountryInfo* row = findCountry(code);
    if (!row) return std::string(code);
    std::string text(row->name);
    text += " (";
    text += code;
    text += ')';
    return text;
}

// The map is built once, on the first call, and C++ makes that static initialisation run once even
// when several threads call at the same time. Its keys are views into the table's code literals,
// which never go away, and emplace keeps the first entry should a code appear twice.
std::string_view countryNameOfField(std::string_view field)
{
    // Every parser asks for one or two names per document: the names are
    // made once, keyed by the code as the table writes it.
    static const std::unordered_map<std::string_view, std::string> names = [] {
        std::unordered_map<std::string_view, std::string> m;
        for (const TCountryInfo& row : kCountries) m.emplace(row.code3, countryName(row.code3));
        return m;
    }();
    // Only trailing fillers are trimmed: "D<<" becomes "D" and "UTO<" becomes "UTO", while a
    // filler inside the code, as in "A<B", stays.
    std::string_view code = field;
    while (!code.empty() && code.back() == '<') code.remove_suffix(1);
    // A field made only of fillers, or an empty field, comes back as an empty view rather than as
    // the name of any row.
    if (code.empty()) return code;
    // A local buffer pre-filled with fillers, so copying a one- or two-character code leaves the
    // rest as '<'. For example "D" becomes "D<<" and finds Germany's row keyed by that text. The
    // view into this buffer is used only for the lookup and is never returned.
    char key[3] = {'<', '<', '<'};
    std::string_view lookup = code;
    // Codes of three or more characters are looked up as they stand; a longer text such as "GERX"
    // is in no row and falls through to the trimmed field.
    if (code.size() < 3) {
        code.copy(key, code.size());
        lookup = std::string_view(key, 3);
    }
    // On a miss the trimmed field is returned, so "XY<" gives "XY" (looked up as "XY<", which no
    // row holds) and "ZZZ" gives "ZZZ".
    const auto it = names.find(lookup);
    // A hit points into the map's string, which lives until the process ends; a miss points into
    // the caller's field and is valid only while that field's storage is.
    return it != names.end() ? std::string_view(it->second) : code;
}

}  // namespace lintara
