/*
 * Holds each provider's acceptance rule and the precedence table from which the registry builds
 * the providers. A row's maker creates the provider class bound to a builder function. canParse
 * looks only at the shape and the fixed characters of the text, and performParse calls the
 * builder, which constructs the parser over the same data.
 */
#include "mrz_parsing/ParserProvider.h"

#include <array>

#include "mrz_parsing/AUSVisaParser.h"
#include "mrz_parsing/DLABWParser.h"
#include "mrz_parsing/DLCHEParser.h"
#include "mrz_parsing/EDLFRAParser.h"
#include "mrz_parsing/EDLIRLParser.h"
#include "mrz_parsing/EDLNLDParser.h"
#include "mrz_parsing/EDLParser.h"
#include "mrz_parsing/ID2x34SVKParser.h"
#include "mrz_parsing/MrzDataFormatUtils.h"
#include "mrz_parsing/TD2FraParser.h"
#include "mrz_parsing/TDParser.h"
#include "mrz_parsing/VehicleRegFRAParser.h"
#include "mrz_parsing/VehicleRegPOLParser.h"

namespace lintara {

std::unique_ptr<TMrzBaseParser> TDocumentProvider::performParse(TMrzData& data)
{
    // A provider made without a builder still accepts texts but yields no parser.
    return fBuilder ? fBuilder(data) : nullptr;
}

bool mrzHasShape(const TMrzData& data, int32_t lines, int32_t chars)
{
    return data.LineCount() == lines && data.CharsPerLine() == chars;
}

bool mrzLineStartsWith(const TMrzData& data, int32_t line, std::string_view prefix)
{
    // A negative or too-large line index gives false instead of reading outside the data.
    return line >= 0 && line < data.LineCount() && data.GetLine(line).starts_with(prefix);
}

namespace {

// The character at 0-based `pos` of line 1, or 0 past its end.
char firstLineChar(const TMrzData& data, size_t pos)
{
    if (data.LineCount() < 1) return '\0';
    const std::string& line = data.GetLine(0);
    return pos < line.size() ? line[pos] : '\0';
}

// Three characters as a decimal number; -1 when they are not all digits.
int threeDigitNumber(std::string_view text)
{
    if (text.size() != 3) return -1;
    int value = 0;
    for (char c : text) {
        // Any non-digit rejects the whole text with -1, so "1A3" is not read as 1 or as 13.
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

bool TPPDLABW::canParse(const TMrzData& data)
{
    return (mrzHasShape(data, 3, 29) || mrzHasShape(data, 3, 30) || mrzHasShape(data, 3, 33)) &&
           mrzLineStartsWith(data, 0, "D<ABW");
}

bool TPPTD1::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 3, 30);
}

bool TPPTD2FRA::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 2, 36) && mrzLineStartsWith(data, 0, "IDFRA");
}

bool TPPTD2::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 2, 36);
}

bool TPPVHREGFRA::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 2, 44) && mrzLineStartsWith(data, 0, "CRFRA");
}

bool TPPAUSVISA::canParse(const TMrzData& data)
{
    if (!mrzHasShape(data, 2, 44) || !mrzLineStartsWith(data, 0, "V")) return false;
    if (firstLineChar(data, 4) != '<') return false;
    return threeDigitNumber(std::string_view(data.GetLine(0)).substr(1, 3)) > 0;
}

bool TPPTD3::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 2, 44);
}

bool TPPSVK2x34::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 2, 34) && mrzLineStartsWith(data, 0, "I<SVK");
}

bool TPPEDL::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 1, 30) && mrzLineStartsWith(data, 0, "D");
}

bool TPPEDLNLD::canParse(const TMrzData& data)
{
    // The licence rule is checked first, so a line that begins "D1NLD" but has another shape is
    // refused.
    return TPPEDL::canParse(data) && mrzLineStartsWith(data, 0, "D1NLD");
}

bool TPPEDLIRL::canParse(const TMrzData& data)
{
    if (!TPPEDL::canParse(data)) return false;
    const std::string& line = data.GetLine(0);
    // Indexes 1, 14 to 16 and 17 are within bounds only because the licence rule has already
    // required 30 characters.
    return line[1] == '<' && line[17] == '<' && isUpperAlpha(std::string_view(line).substr(14, 3));
}

bool TPPEDLFRA::canParse(const TMrzData& data)
{
    return TPPEDL::canParse(data) && mrzLineStartsWith(data, 0, "D1FRA");
}

bool TPPDLCHE::canParse(const TMrzData& data)
{
    return mrzHasShape(data, 2, 30) && mrzLineStartsWith(data, 0, "FA");
}

bool TPPVHREGPOL::canParse(const TMrzData& data)
{
    return (mrzHasShape(data, 2, 38) || mrzHasShape(data, 3, 38)) && mrzLineStartsWith(data, 0, "DRPOL");
}

namespace {

template <class Parser>
std::unique_ptr<TMrzBaseParser> build(TMrzData& data)
{
    return std::make_unique<Parser>(data);
}

template <class Provider, class Parser>
std::unique_ptr<TParserProvider> provide()
{
    // Each instantiation yields a distinct plain function, so the provider stores only a function
    // pointer and needs no state of its own.
    return std::make_unique<Provider>(&build<Parser>);
}

// The order is significant: the first acceptance wins. A format joins by
// giving its row a maker: provide<TPP..., its parser class> (with the
// parser's header included above), or a function of its own unit that makes
// its provider. The provider classes and their rules are all in
// ParserProvider.h.
constexpr std::array<TParserProviderEntry, 14> kProviderTable{{
    {"TPPDLABW", true, &provide<TPPDLABW, TDLABWParser>},
    {"TPPTD1", false, &provide<TPPTD1, TTD1Parser>},
    {"TPPTD2FRA", false, &provide<TPPTD2FRA, TTD2FraParser>},
    {"TPPTD2", false, &provide<TPPTD2, TTD2Parser>},
    {"TPPVHREGFRA", true, &provide<TPPVHREGFRA, TVehicleRegFRAParser>},
    {"TPPAUSVISA", true, &provide<TPPAUSVISA, TAUSVisaParser>},
    {"TPPTD3", false, &provide<TPPTD3, TTD3Parser>},
    {"TPPSVK2x34", false, &provide<TPPSVK2x34, TID2x34SVKParser>},
    {"TPPEDLNLD", false, &provide<TPPEDLNLD, TEDLNLDParser>},
    {"TPPEDLIRL", true, &provide<TPPEDLIRL, TEDLIRLParser>},
    {"TPPEDLFRA", false, &provide<TPPEDLFRA, TEDLFRAParser>},
    {"TPPEDL", false, &provide<TPPEDL, TEDLParser>},
    {"TPPDLCHE", false, &provide<TPPDLCHE, TDLCHEParser>},
    {"TPPVHREGPOL", true, &makeVehicleRegPOLProvider},
}};

}  // namespace

// Narrow rules come before the general rules that share their shape. The "IDFRA" 2x36 rule
// precedes TPPTD2; the "CRFRA" and visa 2x44 rules precede TPPTD3; the NLD, IRL and FRA licences
// precede TPPEDL; and a 3x30 "D<ABW" text reaches TPPDLABW before TPPTD1, which would otherwise
// take it. With enableexperimental off, the experimental rows drop out and such a 3x30 text falls
// through to TPPTD1.
std::span<const TParserProviderEntry> parserProviderTable()
{
    return kProviderTable;
}

}  // namespace lintara
