// The substitution tables and the document-number trials of the corrector.
#include <gtest/gtest.h>

#include <functional>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzCorrector.h"

using namespace lintara;

namespace {

using C = TMrzCorrector;
using P = lintara::TMrzPartCorrentionType;

struct TableCase {
    P kind;
    std::string in;
    std::string out;
};

TEST(Corrector, SubstitutionTables)
{
    const TableCase cases[] = {
        {P::ALPHA, "0NE", "ONE"},
        {P::ALPHA, "A3", "A3"},
        {P::ALPHA, "0124567839<", "OIZASGTB39<"},
        {P::ALPHA_FILLER, "0124567839<", "OIZASGTB39<"},
        {P::NUMERIC, "O8O3I5", "080315"},
        {P::NUMERIC, "ABDEGIOQSTUZ", "480861005102"},
        {P::NUMERIC, "CFHJ<", "CFHJ<"},
        {P::NUMERIC_FILLER, "ABDEGIOQSTUZ", "480861005102"},
        // A filler in a check-digit position is never made a digit.
        {P::NUMERIC_FILLER, "<", "<"},
        {P::GENDER, "H", "M"},
        {P::GENDER, "7", ">"},
        {P::GENDER, "M", "M"},
        {P::GENDER, "EPF<X", "FFF<X"},
        {P::DOCCODE, "F", "P"},
        {P::DOCCODE, "1", "I"},
        {P::DOCCODE, "4<", "A<"},
        {P::NONE, "0O1I", "0O1I"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(C::correct(c.kind, c.in), c.out) << int(c.kind) << " " << c.in;
        EXPECT_EQ(C::correct(c.kind, c.in).size(), c.in.size());
    }
    EXPECT_EQ(C::asAlpha("0"), "O");
    EXPECT_EQ(C::asAlphaOrFiller("0<"), "O<");
    EXPECT_EQ(C::asNumber("O<"), "0<");
    EXPECT_EQ(C::asNumberOrFiller("O<"), "0<");
    EXPECT_EQ(C::asGender("H"), "M");
    EXPECT_EQ(C::asDoc("F"), "P");
    // Bytes outside the alphabet pass through unchanged.
    EXPECT_EQ(C::asNumber(std::string("\xE9O", 2)), std::string("\xE9"
                                                                "0",
                                                                2));
}

TEST(Corrector, CheckDigitFits)
{
    EXPECT_TRUE(C::checkDigitFits("L898902C3", '6'));
    EXPECT_FALSE(C::checkDigitFits("L898902C3", '5'));
    EXPECT_FALSE(C::checkDigitFits("", '0'));
    EXPECT_FALSE(C::checkDigitFits("", '<'));
    // A "<" check stands for 0.
    EXPECT_TRUE(C::checkDigitFits("<<<<<<", '<'));
    EXPECT_TRUE(C::checkDigitFits("<<<<<<", '0'));
    EXPECT_FALSE(C::checkDigitFits("L898902C3", '<'));
    // Data outside the alphabet never fits, and does not raise.
    EXPECT_FALSE(C::checkDigitFits("AB>", '0'));
}

struct DocNumCase {
    std::string number;
    std::string check;
    std::string out;
};

TEST(Corrector, DocumentNumberTrials)
{
    const DocNumCase cases[] = {
        {"L898902C3", "6", "L898902C3"},  // fits, no O
        {"L898902C3", "5", "L898902C3"},  // does not fit, no O
        {"D2314589O", "7", "D23145890"},  // fits only with every O a zero
        {"D2314589O", "6", "D2314589O"},  // fits neither way
        // Fits as read: only the leading O's are tried (two zeros keep the sum).
        {"OO1234567", "8", "001234567"},
        {"OO12O4567", "1", "0012O4567"},
        {"O12345678", "2", "O12345678"},  // the trial does not fit: kept
        // A "<" check: the number fits when its sum is a multiple of 10.
        {"OOOOOOOOO", "<", "000000000"},
        {"OOOOOOOOO", "", "OOOOOOOOO"},
        {"D2314589O", "7<", "D23145890"},  // the first character is the check
    };
    for (const auto& c : cases)
        EXPECT_EQ(C::docNumChecks(c.number, c.check), c.out) << c.number << " / " << c.check;
}

TEST(Corrector, SubNumberTrialTouchesOnlyItsWindow)
{
    const std::string truth = "OOXYZD23145890ABC";
    const std::string read = "OOXYZD2314589OABC";
    const std::string check(1, lintara::TMrzBaseParser::calcCheckDigit(truth, false));
    ASSERT_FALSE(C::checkDigitFits(read, check[0]));

    EXPECT_EQ(C::subDocNumChecks(read, 5, 9, check), truth);   // the O's before it stay
    EXPECT_EQ(C::subDocNumChecks(truth, 5, 9, check), truth);  // fits already
    EXPECT_EQ(C::subDocNumChecks(read, 5, 8, check), read);    // the O lies outside the window
    EXPECT_EQ(C::subDocNumChecks(read, 5, 9, "9"), read);      // no fit after the trial
    EXPECT_EQ(C::subDocNumChecks(read, 5, 9, ""), read);
    // A window past the end of the data changes nothing and reads nothing beyond it.
    EXPECT_EQ(C::subDocNumChecks(read, 10, 9, check), read);
    EXPECT_EQ(C::subDocNumChecks(read, 40, 1, check), read);
    EXPECT_EQ(C::subDocNumChecks("", 0, 0, check), "");

    EXPECT_EQ(C::replaceLeading("OOAO", 'O', '0'), "00AO");
    EXPECT_EQ(C::replaceLeading("AOO", 'O', '0'), "AOO");
    EXPECT_EQ(C::replaceLeading("", 'O', '0'), "");
}

}  // namespace
