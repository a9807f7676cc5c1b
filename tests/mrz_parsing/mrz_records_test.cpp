// The small records and enumerations the parsers and the result document share.
#include <gtest/gtest.h>

#include "mrz_parsing/MrzCheckDigit.h"
#include "mrz_parsing/MrzPart.h"
#include "mrz_parsing/MrzTypes.h"

using namespace lintara;

namespace {

TEST(MrzRecords, NewPartTakesCorrectorBeforeLength)
{
    // Arguments run id, line, offset, corrector, length. The value text starts empty until a
    // parser fills it in.
    const TMrzPart p = newMrzPart("docnum", 1, 0, TMrzPartCorrentionType::NUMERIC_FILLER, 9);
    EXPECT_EQ(p.length, 9);
    EXPECT_EQ(p.corrector, lintara::TMrzPartCorrentionType::NUMERIC_FILLER);
    EXPECT_EQ(p.id, "docnum");
    EXPECT_EQ(p.line, 1);
    EXPECT_EQ(p.offset, 0);
    EXPECT_TRUE(p.val.empty());
    // The description format is pinned exactly as the library writes it, including the comma after
    // "Part".
    EXPECT_EQ(lintara::partDescription(p), "Part , docnum 1 - 0 : 9");
}

TEST(MrzRecords, CheckDigitMatches)
{
    struct Case {
        const char* read;
        const char* calc;
        bool match;
    };
    // Only a single, equal character on both sides matches. Different characters, an empty string
    // on either side, and even two equal characters ("66") all give false. A filler "<" against
    // "<" counts as a match.
    const Case cases[] = {{"6", "6", true}, {"<", "<", true}, {"6", "7", false},  {"6", "*", false},
                          {"", "", false},  {"6", "", false}, {"66", "66", false}};
    for (const auto& c : cases) {
        // The id, name and data are the same for every case: only the read and calculated digits
        // vary.
        lintara::TMRZCheckDigit r{"docnum", "Document Number", "L898902C3", c.read, c.calc};
        EXPECT_EQ(lintara::checkDigitMatches(r), c.match) << c.read << " / " << c.calc;
    }
}

TEST(MrzRecords, TypeNamesAndOrdinalsAsWritten)
{
    struct Case {
        TMRZType type;
        int32_t ordinal;
        const char* name;
    };
    // Ordinals are the positions in the enumeration, so adding or moving a value changes the
    // typeid numbers that result documents carry.
    const Case cases[] = {{TMRZType::UNKNOWN, 0, "UNKNOWN"},
                          {TMRZType::TD3, 4, "TD3"},
                          {TMRZType::FRA_NIC, 9, "FRA_NIC"},
                          {TMRZType::BASE_2x34, 10, "BASE_2x34"},
                          {TMRZType::VEHICLE_POL_3x38, 16, "VEHICLE_POL_3x38"},
                          {TMRZType::DL_CHE, 17, "DL_CHE"},
                          {TMRZType::AUS_VISA, 18, "AUS_VISA"}};
    for (const auto& c : cases) {
        EXPECT_EQ(lintara::mrzTypeOrdinal(c.type), c.ordinal);
        EXPECT_EQ(lintara::mrzTypeName(c.type), c.name);
    }
    // Values just past either end of the range give an empty name instead of failing. NFC value 3
    // does the same.
    EXPECT_EQ(lintara::mrzTypeName(static_cast<TMRZType>(19)), "");
    EXPECT_EQ(lintara::mrzTypeName(static_cast<TMRZType>(-1)), "");
    EXPECT_EQ(lintara::nfcTypeName(TMRZDocDataNfcType::NFC_UNKNOWN), "NFC_UNKNOWN");
    EXPECT_EQ(lintara::nfcTypeName(TMRZDocDataNfcType::NFC_ICAO), "NFC_ICAO");
    EXPECT_EQ(lintara::nfcTypeName(TMRZDocDataNfcType::NFC_EDL), "NFC_EDL");
    EXPECT_EQ(lintara::nfcTypeOrdinal(TMRZDocDataNfcType::NFC_EDL), 2);
    EXPECT_EQ(lintara::nfcTypeName(static_cast<TMRZDocDataNfcType>(3)), "");
}

}  // namespace
