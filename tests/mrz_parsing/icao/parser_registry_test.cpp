// Parser choice: the providers' order and flags, their acceptance rules, the
// registry's choice with experimental parsers off and on, and the reading of
// a text of two lines of 30 that no parser takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "icao_samples.h"
#include "icao_test_support.h"
#include "mrz_parsing/ParserProvider.h"

using namespace lintara;

namespace icao {
namespace {

// Joins the parts with newlines and adds none at the end; an empty list gives an empty string.
std::string lines(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "\n") + p;
    return out;
}

// Pads with "<" up to n characters; a longer start would be cut to n.
std::string fill(const std::string& start, size_t n)
{
    return padded(start, n);
}

// Builds P with nullptr as its sole argument and returns it as the base type. A Case row can then
// hold a plain function pointer and make a fresh provider per check.
template <class P>
std::unique_ptr<lintara::TParserProvider> provider()
{
    return std::make_unique<P>(nullptr);
}

// A linear search by name that gives nullptr when no row matches. Callers that dereference the
// result pass names that are in the table.
const TParserProviderEntry* tableRow(std::string_view name)
{
    for (const auto& row : parserProviderTable())
        if (row.name == name) return &row;
    return nullptr;
}

TEST(ParserProviderTable, OrderAndExperimentalFlags)
{
    struct Row {
        const char* name;
        bool experimental;
    };
    // The table's full order and each row's experimental flag, fourteen rows in all. Since the
    // registry keeps this order, a change here changes which parser is asked first.
    const Row expected[] = {
        {"TPPDLABW", true},    {"TPPTD1", false},     {"TPPTD2FRA", false}, {"TPPTD2", false},
        {"TPPVHREGFRA", true}, {"TPPAUSVISA", true},  {"TPPTD3", false},    {"TPPSVK2x34", false},
        {"TPPEDLNLD", false},  {"TPPEDLIRL", true},   {"TPPEDLFRA", false}, {"TPPEDL", false},
        {"TPPDLCHE", false},   {"TPPVHREGPOL", true},
    };
    const auto table = lintara::parserProviderTable();
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].experimental, expected[i].experimental) << expected[i].name;
    }
    // The ICAO formats are always there.
    for (const char* name : {"TPPTD1", "TPPTD2", "TPPTD3"}) EXPECT_NE(tableRow(name)->make, nullptr) << name;

    // The registry holds the rows that have a parser, in the table's order,
    // each with the table's flag.
    lintara::TMrzParserHandler handler;
    size_t next = 0;
    for (const auto& row : table) {
        if (!row.make) continue;
        ASSERT_LT(next, handler.providers().size());
        EXPECT_EQ(handler.providers()[next]->isExperimental, row.experimental) << row.name;
        ++next;
    }
    EXPECT_EQ(next, handler.providers().size());
}

// Each provider's rule, asked directly.
TEST(ParserProviderRules, AcceptanceByShapeAndFixedCharacters)
{
    // A TD1-shaped text of three lines of 30 beginning I<UTO. Of the providers it is offered to,
    // only TD1 accepts it; TD3 rejects it.
    const std::string td1 = lines({fill("I<UTO", 30), fill("", 30), fill("", 30)});
    // 30 characters: D, a filler, the name part to index 13, IRL at 14–16, a filler at 17, a
    // nine-digit number and a final 7. The negative Irish cases below each break one of these
    // fixed places.
    const std::string irish = "D<MURPHY<<<<<<IRL<123456789<<7";
    struct Case {
        const char* name;
        std::unique_ptr<lintara::TParserProvider> (*make)();
        std::string text;
        bool accepts;
    };
    // Some cases show where acceptance lies. The Aruban rule takes lines of 29, 30 or 33 but not
    // 31. The Australian visa rule wants V, three digits that are not all zero, then a filler, so
    // neither kMRVA nor V1234 qualifies.
    const Case cases[] = {
        {"ABW 3x30", &provider<lintara::TPPDLABW>, lines({fill("D<ABW", 30), fill("", 30), fill("", 30)}),
         true},
        {"ABW 3x29", &provider<lintara::TPPDLABW>, lines({fill("D<ABW", 29), fill("", 29), fill("", 29)}),
         true},
        {"ABW 3x33", &provider<lintara::TPPDLABW>, lines({fill("D<ABW", 33), fill("", 33), fill("", 33)}),
         true},
        {"ABW 3x31", &provider<lintara::TPPDLABW>, lines({fill("D<ABW", 31), fill("", 31), fill("", 31)}),
         false},
        {"ABW other issuer", &provider<lintara::TPPDLABW>,
         lines({fill("D<ABX", 30), fill("", 30), fill("", 30)}), false},
        {"TD1 3x30", &provider<lintara::TPPTD1>, td1, true},
        {"TD1 2x30", &provider<lintara::TPPTD1>, lines({fill("I<UTO", 30), fill("", 30)}), false},
        {"TD2FRA", &provider<lintara::TPPTD2FRA>, lines({fill("IDFRA", 36), fill("", 36)}), true},
        {"TD2FRA other", &provider<lintara::TPPTD2FRA>, kTD2, false},
        {"TD2 2x36", &provider<lintara::TPPTD2>, kTD2, true},
        {"TD2 2x44", &provider<lintara::TPPTD2>, kTD3, false},
        {"VHREGFRA", &provider<lintara::TPPVHREGFRA>, lines({fill("CRFRA", 44), fill("", 44)}), true},
        {"VHREGFRA 2x36", &provider<lintara::TPPVHREGFRA>, lines({fill("CRFRA", 36), fill("", 36)}), false},
        {"AUS visa V123<", &provider<lintara::TPPAUSVISA>, lines({fill("V123<", 44), fill("", 44)}), true},
        {"AUS visa V001<", &provider<lintara::TPPAUSVISA>, lines({fill("V001<", 44), fill("", 44)}), true},
        {"AUS visa V000<", &provider<lintara::TPPAUSVISA>, lines({fill("V000<", 44), fill("", 44)}), false},
        {"AUS visa V<ABC", &provider<lintara::TPPAUSVISA>, lines({fill("V<ABC", 44), fill("", 44)}), false},
        {"AUS visa V12A<", &provider<lintara::TPPAUSVISA>, lines({fill("V12A<", 44), fill("", 44)}), false},
        {"AUS visa V1234", &provider<lintara::TPPAUSVISA>, lines({fill("V1234", 44), fill("", 44)}), false},
        {"AUS visa MRV-A", &provider<TPPAUSVISA>, kMRVA, false},
        {"TD3 2x44", &provider<lintara::TPPTD3>, kTD3, true},
        {"TD3 3x30", &provider<lintara::TPPTD3>, td1, false},
        {"SVK", &provider<lintara::TPPSVK2x34>, lines({fill("I<SVK", 34), fill("", 34)}), true},
        {"SVK other", &provider<lintara::TPPSVK2x34>, lines({fill("I<CZE", 34), fill("", 34)}), false},
        {"EDL D1BEL", &provider<lintara::TPPEDL>, fill("D1BEL", 30), true},
        {"EDL I1BEL", &provider<lintara::TPPEDL>, fill("I1BEL", 30), false},
        {"EDL 2x30", &provider<lintara::TPPEDL>, lines({fill("D1BEL", 30), fill("", 30)}), false},
        {"EDLNLD", &provider<lintara::TPPEDLNLD>, fill("D1NLD", 30), true},
        {"EDLNLD D1BEL", &provider<lintara::TPPEDLNLD>, fill("D1BEL", 30), false},
        {"EDLNLD 1x36", &provider<lintara::TPPEDLNLD>, fill("D1NLD", 36), false},
        {"EDLIRL", &provider<lintara::TPPEDLIRL>, irish, true},
        {"EDLIRL 2nd not filler", &provider<lintara::TPPEDLIRL>, "D1MURPHY<<<<<<IRL<123456789<<7", false},
        {"EDLIRL 18th not filler", &provider<lintara::TPPEDLIRL>, "D<MURPHY<<<<<<IRL1123456789<<7", false},
        {"EDLIRL 15-17 not letters", &provider<lintara::TPPEDLIRL>, "D<MURPHY<<<<<<I2L<123456789<<7", false},
        {"EDLFRA", &provider<lintara::TPPEDLFRA>, fill("D1FRA", 30), true},
        {"EDLFRA I1FRA", &provider<lintara::TPPEDLFRA>, fill("I1FRA", 30), false},
        {"DLCHE", &provider<lintara::TPPDLCHE>, lines({fill("FACHE", 30), fill("", 30)}), true},
        {"DLCHE 3x30", &provider<lintara::TPPDLCHE>, lines({fill("FACHE", 30), fill("", 30), fill("", 30)}),
         false},
        {"VHREGPOL 2x38", &provider<lintara::TPPVHREGPOL>, lines({fill("DRPOL", 38), fill("", 38)}), true},
        {"VHREGPOL 3x38", &provider<lintara::TPPVHREGPOL>,
         lines({fill("DRPOL", 38), fill("", 38), fill("", 38)}), true},
        {"VHREGPOL 1x38", &provider<lintara::TPPVHREGPOL>, fill("DRPOL", 38), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text must first be read into lines. A false answer then comes from the provider's
        // rule and not from an unreadable text.
        auto data = lintara::TMrzData::fromRawString(c.text);
        ASSERT_TRUE(data->isOK());
        EXPECT_EQ(c.make()->canParse(*data), c.accepts);
    }
}

// The registry's choice. With experimental parsers off (as this system runs)
// the answer is final; with them on, an experimental format wins once its
// parser is part of the library and until then the text falls through to
// the ICAO parser (or to none).
class ParserRegistry : public IcaoTest {};

// Each text is parsed twice, with experimental parsers off and on. The fixture puts the parameters
// back to their defaults after the test.
TEST_F(ParserRegistry, ChoiceWithExperimentalParsersOffAndOn)
{
    struct Case {
        const char* name;
        std::string text;
        // An empty string means the text must get no parser.
        const char* whenOff;       // parser type, or "" for none
        const char* experimental;  // the row that takes the text when experimental parsers are on
        const char* experimentalType;
    };
    const Case cases[] = {
        {"TD1", kTD1, "TD1", nullptr, nullptr},
        {"TD2", kTD2, "TD2", nullptr, nullptr},
        {"TD3", kTD3, "TD3", nullptr, nullptr},
        {"MRV-A", kMRVA, "TD3", nullptr, nullptr},
        {"MRV-B", kMRVB, "TD2", nullptr, nullptr},
        {"Aruban licence", lines({fill("D<ABW1234567", 30), fill("", 30), fill("", 30)}), "TD1", "TPPDLABW",
         "UNKNOWN"},
        {"French vehicle registration", lines({fill("CRFRAAB123CD0", 44), fill("1234RENAULT", 44)}), "TD3",
         "TPPVHREGFRA", "VEHICLE_FRA"},
        {"Australian visa", lines({fill("V123<567890122SMITH<<JOHN", 44), fill("PA1234567", 44)}), "TD3",
         "TPPAUSVISA", "AUS_VISA"},
        {"visa V<ABC is no Australian visa", lines({fill("V<ABCSMITH<<JOHN", 44), fill("", 44)}), "TD3",
         nullptr, nullptr},
        {"Polish vehicle registration", lines({fill("DRPOL", 38), fill("ABC", 38)}), "", "TPPVHREGPOL",
         "VEHICLE_POL_2x38"},
        {"2x34 not Slovak", lines({fill("I<CZE", 34), fill("", 34)}), "", nullptr, nullptr},
        {"1x30 beginning with I", fill("I1BEL", 30), "", nullptr, nullptr},
        {"one line of 20", "ABCDEFGHIJ0123456789", "", nullptr, nullptr},
        {"3x38", lines({fill("I<UTO", 38), fill("", 38), fill("", 38)}), "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        for (bool experimentalOn : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (experimentalOn ? ", experimental on" : ""));
            // Set directly on the shared parameters, not through the exported SetParam.
            lintara::mrzParams().enableexperimental = experimentalOn;
            const Parsed p = parseText(c.text);
            const TParserProviderEntry* row = c.experimental ? tableRow(c.experimental) : nullptr;
            // The experimental answer is expected only when the named row exists and has a
            // factory. Otherwise the switched-on pass must give the same answer as the
            // switched-off one.
            if (experimentalOn && row && row->make) {
                ASSERT_TRUE(p);
                EXPECT_EQ(p.doc["parsertype"], c.experimentalType);
                EXPECT_TRUE(p.parser->isExperimental());
                EXPECT_EQ(p.doc["parserexperimental"], true);
                continue;
            }
            if (std::string(c.whenOff).empty()) {
                EXPECT_FALSE(p);
                continue;
            }
            ASSERT_TRUE(p);
            EXPECT_EQ(p.doc["parsertype"], c.whenOff);
            EXPECT_FALSE(p.parser->isExperimental());
            EXPECT_EQ(p.doc["parserexperimental"], false);
        }
    }
}

// Scanner text of 60 characters (two lines of 30) is parsed as it is: the
// library never pads it to a passport zone, so a passport's shortened lines
// have no parser and keep what was read.
TEST_F(ParserRegistry, TwoLinesOfThirtyAreNeverPadded)
{
    const std::string line1 = kTD3.substr(0, 30);
    const std::string line2 = kTD3.substr(45, 30);
    // The same two lines are tried joined and with a break; both are read as two lines of 30.
    for (const std::string& text : {line1 + line2, line1 + "\n" + line2}) {
        SCOPED_TRACE(text);
        auto data = lintara::TMrzData::fromRawString(text);
        TMrzParserHandler handler;
        EXPECT_FALSE(handler.parseData(*data));
        // A failed choice leaves the lines as they were read, with no padding to 44 characters.
        EXPECT_EQ(data->lines(), (std::vector<std::string>{line1, line2}));
    }

    // A Swiss licence shape goes to its own parser once that is part of the
    // library.
    const std::string swiss = lines({"FACHE305142128097<<800126<<<<<", "MARCHAND<<FABIENNE<<<<<<<<<<<<"});
    const Parsed s = parseText(swiss);
    // What the Swiss text gets depends on whether the TPPDLCHE row has a factory: its own parser
    // if so, no parser otherwise.
    if (tableRow("TPPDLCHE")->make) {
        ASSERT_TRUE(s);
        EXPECT_EQ(s.doc["parsertype"], "DL_CHE");
        EXPECT_EQ(s.doc["charperline"], 30);
    } else {
        EXPECT_FALSE(s);
    }

    // Other shapes no parser takes stay as read too.
    auto other = lintara::TMrzData::fromRawString(kTD2);
    // A handler built from TEmpty fails kTD2, which the default handler gives to its TD2 parser.
    // The data still reports the 36 characters per line it was read with.
    TMrzParserHandler none{TMrzParserHandler::TEmpty{}};
    EXPECT_FALSE(none.parseData(*other));
    EXPECT_EQ(other->CharsPerLine(), 36);
}

}  // namespace
}  // namespace icao
