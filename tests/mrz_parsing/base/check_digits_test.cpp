// The ICAO 9303 check digit, its verification against what the MRZ says, and
// the record of verified check digits.
#include <gtest/gtest.h>

#include "probe_parsers.h"

namespace {

// One calcCheckDigit input with its expected digit in each filler mode. In every row where the
// plain digit is '0', the filler mode gives '<', and every other row gives the same digit both
// ways. So allowing a filler changes only a zero result.
struct CalcCase {
    std::string data;
    char plain;       // canBeFiller false
    char withFiller;  // canBeFiller true
};

TEST(CheckDigit, IcaoValues)
{
    const CalcCase cases[] = {
        {"L898902C3", '6', '6'},
        {"740812", '2', '2'},
        {"120415", '9', '9'},
        {"520727", '3', '3'},
        {"D23145890", '7', '7'},
        {"ZE184226B<<<<<", '1', '1'},
        // Passport composite: document number, birth and expiry dates with
        // their digits, then the optional data with its digit.
        {"L898902C3674081221204159ZE184226B<<<<<1", '0', '<'},
        // Identity card composite over both upper lines.
        {"D231458907<<<<<<<<<<<<<<<74081221204159<<<<<<<<<<<", '6', '6'},
        // A birth date with an unknown day keeps its fillers in the composite.
        {"L898902C368501<<81204159ZE184226B<<<<<1", '6', '6'},
        {"<<<<<<", '0', '<'},
        {"", '0', '<'},
    };
    // Each row runs in both modes; the data string is streamed with a failure so the failing case
    // can be identified.
    for (const auto& c : cases) {
        EXPECT_EQ(lintara::TMrzBaseParser::calcCheckDigit(c.data, false), c.plain) << c.data;
        EXPECT_EQ(lintara::TMrzBaseParser::calcCheckDigit(c.data, true), c.withFiller) << c.data;
    }
    // checkDigitPlusData appends the plain digit: "<<<<<<" sums to 0 and gets '0', never '<'.
    EXPECT_EQ(lintara::TMrzBaseParser::checkDigitPlusData("740812"), "7408122");
    EXPECT_EQ(lintara::TMrzBaseParser::checkDigitPlusData("<<<<<<"), "<<<<<<0");
}

TEST(CheckDigit, CharacterValuesAndInvalidCharacters)
{
    // Values used in the weighted sum: digits count as themselves, '<' as 0, and letters from A=10
    // to Z=35.
    EXPECT_EQ(lintara::TMrzBaseParser::getMrzByteCharValue('0'), 0);
    EXPECT_EQ(lintara::TMrzBaseParser::getMrzByteCharValue('9'), 9);
    EXPECT_EQ(lintara::TMrzBaseParser::getMrzByteCharValue('<'), 0);
    EXPECT_EQ(lintara::TMrzBaseParser::getMrzByteCharValue('A'), 10);
    EXPECT_EQ(lintara::TMrzBaseParser::getMrzByteCharValue('Z'), 35);
    // Each byte outside digits, capitals and '<' raises EMrzError naming that byte. The valid "AB"
    // before it shows that the error comes from the bad byte, after good ones were accepted.
    for (char bad : {'a', '>', ' ', '/', '\x7f'}) {
        try {
            lintara::TMrzBaseParser::calcCheckDigit(std::string("AB") + bad, false);
            ADD_FAILURE() << "no error for byte " << int(bad);
        } catch (const EMrzError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Invalid character in MRZ \"") + bad + "\"");
        }
    }
    // NUL and a byte above 0x7F are rejected too, not only printable ASCII outside the alphabet.
    EXPECT_THROW(lintara::TMrzBaseParser::getMrzByteCharValue('\0'), EMrzError);
    EXPECT_THROW(lintara::TMrzBaseParser::getMrzByteCharValue('\xE9'), EMrzError);
}

// One read check digit, the ignorefillernonzero setting, the expected verify result and the calcCD
// that the record must hold.
struct VerifyCase {
    std::string read;
    bool fillerCounts;  // ignorefillernonzero
    bool ok;
    std::string calc;
};

// The table shows how verification treats the read text. Surrounding spaces are trimmed before
// comparing. A '<' passes only when ignorefillernonzero is true and is then recorded as calc '<'.
// A wrong digit records the real digit ("5" vs "6"). An empty, two-character or letter read fails
// with calc "*".
TEST(CheckDigit, VerifyRecordsOutcome)
{
    TBaseParserEnv env;
    const VerifyCase cases[] = {
        {"6", true, true, "6"},   {"6", false, true, "6"}, {"5", true, false, "6"},  {"<", true, true, "<"},
        {"<", false, false, "*"}, {"A", true, false, "*"}, {"A", false, false, "*"}, {" 6 ", true, true, "6"},
        {" < ", true, true, "<"}, {"", true, false, "*"},  {"66", true, false, "*"}, {"<<", true, false, "*"},
    };
    for (const auto& c : cases) {
        // The setting lives in the shared mrzParams() and must be set before the parser verifies.
        lintara::mrzParams().ignorefillernonzero = c.fillerCounts;
        // A fresh parser for each row makes the record list hold exactly the one record written by
        // this call.
        auto data = lintara::TMrzData::fromItems({kSpecimenLine0, kSpecimenLine1});
        TBareParser parser(*data);
        EXPECT_EQ(parser.verifyCheckDigit("docnum", "Document Number", "L898902C3", c.read), c.ok)
            << "'" << c.read << "' filler " << c.fillerCounts;
        ASSERT_EQ(parser.CheckDigitInfo().size(), 1u);
        const lintara::TMRZCheckDigit& r = parser.CheckDigitInfo()[0];
        EXPECT_EQ(r.id, "docnum");
        EXPECT_EQ(r.title, "Document Number");
        EXPECT_EQ(r.fromData, "L898902C3");
        EXPECT_EQ(r.readCD, c.read);  // as read, not trimmed
        EXPECT_EQ(r.calcCD, c.calc) << "'" << c.read << "'";
    }
}

TEST(CheckDigit, VerifyOverDataOutsideTheAlphabetRaises)
{
    TBaseParserEnv env;
    auto data = lintara::TMrzData::fromItems({kSpecimenLine0, kSpecimenLine1});
    TBareParser parser(*data);
    // Reading a digit forces the computation, and the '>' in the data then raises.
    EXPECT_THROW(parser.verifyCheckDigit("comp", "Composite", "AB>12", "3"), EMrzError);
    // A "<" read never computes, so it cannot raise.
    EXPECT_TRUE(parser.verifyCheckDigit("comp", "Composite", "AB>12", "<"));
}

TEST(CheckDigit, RecordsReplaceByTitleAndRemoveById)
{
    TBaseParserEnv env;
    auto data = lintara::TMrzData::fromItems({kSpecimenLine0, kSpecimenLine1});
    TBareParser parser(*data);
    parser.addCheckDigitInfo("docnum", "Document Number", "L898902C3", "6", "6");
    parser.addCheckDigitInfo("dob", "Date of Birth", "740812", "2", "2");
    parser.addCheckDigitInfo("comp", "Composite", "X", "1", "2");
    // Same title, other id: replaced where it stood.
    parser.addCheckDigitInfo("other", "Date of Birth", "740813", "3", "3");
    ASSERT_EQ(parser.CheckDigitInfo().size(), 3u);
    EXPECT_EQ(parser.CheckDigitInfo()[1].id, "other");
    EXPECT_EQ(parser.CheckDigitInfo()[1].fromData, "740813");
    // Same id, other title: a record of its own.
    parser.addCheckDigitInfo("comp", "Composite 2", "Y", "1", "1");
    ASSERT_EQ(parser.CheckDigitInfo().size(), 4u);

    // removeCheckDigitInfo drops only the first record with the id. The later "Composite 2" moves
    // to index 2, and an unknown id changes nothing.
    parser.removeCheckDigitInfo("comp");  // only the first one
    ASSERT_EQ(parser.CheckDigitInfo().size(), 3u);
    EXPECT_EQ(parser.CheckDigitInfo()[2].title, "Composite 2");
    parser.removeCheckDigitInfo("none");
    EXPECT_EQ(parser.CheckDigitInfo().size(), 3u);
    parser.ClearCheckDigitInfo();
    EXPECT_TRUE(parser.CheckDigitInfo().empty());
}

TEST(CheckDigit, SpecimenPassportVerifiesInOrder)
{
    TBaseParserEnv env;
    auto data = lintara::TMrzData::fromItems({kSpecimenLine0, kSpecimenLine1});
    TProbeTD3Parser parser(*data);
    EXPECT_TRUE(parser.allCheckDigitsOK());
    std::vector<std::string> ids;
    for (const auto& r : parser.CheckDigitInfo()) {
        ids.push_back(r.id);
        EXPECT_TRUE(lintara::checkDigitMatches(r)) << r.id;
    }
    // The TD3 probe records the checks in extraction order: document number, birth date, expiry,
    // then composite.
    EXPECT_EQ(ids, (std::vector<std::string>{"docnum", "dob", "exp", "comp"}));
    // The key MRZ is the document number, birth date and expiry, each followed by its check digit:
    // 9+1+6+1+6+1 = 24 characters. Both forms agree here because every read digit matches its
    // computed one.
    EXPECT_EQ(parser.getKMRZ(false), "L898902C3674081221204159");
    EXPECT_EQ(parser.getKMRZ(true), "L898902C3674081221204159");
}

}  // namespace
