// Country names in the "data" of every parser family: a code outside the
// country table shows as itself, without the fillers that pad it to three
// characters; a code in the table shows its name, fillers or not.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mrz_parsing/AUSVisaParser.h"
#include "mrz_parsing/DLCHEParser.h"
#include "mrz_parsing/EDLIRLParser.h"
#include "mrz_parsing/ID2x34SVKParser.h"
#include "mrz_parsing/TDParser.h"
#include "mrz_parsing/VehicleRegFRAParser.h"
#include "parser_test_support.h"

namespace {

using parser_test::Parsed;
using parser_test::parseWith;

std::string fill(const std::string& text, size_t width)
{
    return text.size() >= width ? text : text + std::string(width - text.size(), '<');
}

struct Case {
    const char* name;
    Parsed (*parse)(const std::string&);
    std::string text;
    std::vector<std::pair<std::string, std::string>> members;  // "data" member, expected value
};

class CountryNames : public parser_test::ParserTest {};

TEST_F(CountryNames, CodesOutsideTheTableShowWithoutFillers)
{
    const Case cases[] = {
        {"passport",
         &parseWith<lintara::TTD3Parser>,
         fill("P<XY<ERIKSSON<<ANNA", 44) + "\n" + fill("L898902C36XY<7408122F1204159ZE184226B", 44),
         {{"issuercode", "XY"}, {"issuername", "XY"}, {"nationalitycode", "XY"}, {"nationalityname", "XY"}}},
        {"passport of Germany",
         &parseWith<lintara::TTD3Parser>,
         fill("P<D<<ERIKSSON<<ANNA", 44) + "\n" + fill("L898902C36D<<7408122F1204159ZE184226B", 44),
         {{"issuercode", "D"},
          {"issuername", "Germany (alt) (D<<)"},
          {"nationalityname", "Germany (alt) (D<<)"}}},
        {"identity card",
         &parseWith<lintara::TTD1Parser>,
         fill("I<X<<D231458907", 30) + "\n" + fill("7408122F1204159X<<", 30) + "\n" +
             fill("ERIKSSON<<ANNA", 30),
         {{"issuername", "X"}, {"nationalityname", "X"}}},
        {"Swiss licence",
         &parseWith<lintara::TDLCHEParser>,
         fill("FAXY<123456789001<<800126", 30) + "\n" + fill("MULLER<<HANS", 30),
         {{"issuercode", "XY"}, {"issuername", "XY"}}},
        {"Australian visa",
         &parseWith<lintara::TAUSVisaParser>,
         "V123<567890122SMITH<<JOHN<<<<<<<<<<<<<<<<<<<\nPA1234567<<<<<XY<<800101MTU<<<<<<<<<<<<<<<<<",
         {{"nationalitycode", "XY"}, {"nationalityname", "XY"}}},
        {"Australian visa, German passport",
         &parseWith<lintara::TAUSVisaParser>,
         "V123<567890122SMITH<<JOHN<<<<<<<<<<<<<<<<<<<\nPA1234567<<<<<D<<<800101MTU<<<<<<<<<<<<<<<<<",
         {{"nationalitycode", "D"}, {"nationalityname", "Germany (alt) (D<<)"}}},
        {"Irish licence",
         &parseWith<lintara::TEDLIRLParser>,
         fill("D<MURPHY<<<<<<XY<<123456789<<", 30),
         {{"nationalitycode", "XY"}, {"nationalityname", "XY"}}},
        {"Slovak-layout identity card",
         &parseWith<lintara::TID2x34SVKParser>,
         "I<XY<NOVAK<<JAN<<<<<<<<<<<<<<<<<<<\nAB12345671SVK8001014M3001019123445",
         {{"issuercode", "XY"}, {"issuername", "XY"}}},
        {"vehicle registration",
         &parseWith<lintara::TVehicleRegFRAParser>,
         "CRXY<AB123CD0VF1AAAAA12345678942001159M10ABC\n1234RENAULT<<<<<<<CLIO<<<<<<<<<1234567890102",
         {{"issuercode", "XY"}, {"issuername", "XY"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed p = c.parse(c.text);
        for (const auto& [key, value] : c.members) EXPECT_EQ(p.doc["data"][key], value) << key;
    }
}

}  // namespace
