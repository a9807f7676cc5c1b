// The result document that the base class assembles: its members, their
// order and types, the check and detail items, the overall state, and the
// notes that writing the data fields adds.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "platform/json_text.h"
#include "probe_parsers.h"

namespace {

// JSON kinds that expectMembers can demand of a member.
enum class J { Bool, Int, Str, Arr, Obj };

bool hasType(const TMrzJson& v, J t)
{
    switch (t) {
        case J::Bool:
            return v.is_boolean();
        case J::Int:
            // Integer only, so a floating-point number fails a J::Int expectation.
            return v.is_number_integer();
        case J::Str:
            return v.is_string();
        case J::Arr:
            return v.is_array();
        case J::Obj:
            return v.is_object();
    }
    // Reached only for a value outside the enum.
    return false;
}

// Members in order with their JSON types.
void expectMembers(const TMrzJson& obj, const std::vector<std::pair<std::string, J>>& expected,
                   const std::string& where)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with its later checks.
    ASSERT_TRUE(obj.is_object()) << where;
    std::vector<std::string> keys;
    // Comparing the collected keys with want checks member order and also rejects members beyond
    // the expected ones.
    for (auto it = obj.begin(); it != obj.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> want;
    for (const auto& [k, t] : expected) {
        want.push_back(k);
        ASSERT_TRUE(obj.contains(k)) << where << ": " << k;
        EXPECT_TRUE(hasType(obj.at(k), t)) << where << ": " << k << " is " << obj.at(k).type_name();
    }
    EXPECT_EQ(keys, want) << where;
}

// Members of each checks entry, in order.
const std::vector<std::pair<std::string, J>> kCheckItem = {
    {"uid", J::Str},    {"title", J::Str}, {"subtitle", J::Str}, {"info", J::Str},
    {"reason", J::Str}, {"state", J::Str}, {"stateint", J::Int},
};
// Members of each details entry, in order.
const std::vector<std::pair<std::string, J>> kDetailItem = {
    {"isheader", J::Bool}, {"uid", J::Str},  {"title", J::Str},   {"subtitle", J::Str},
    {"info", J::Str},      {"icon", J::Str}, {"stateid", J::Str}, {"stateint", J::Int},
};

// Each test gets its own environment and the two specimen passport lines.
class ResultDocumentTest : public ::testing::Test {
protected:
    TBaseParserEnv env;
    std::unique_ptr<lintara::TMrzData> data = TMrzData::fromItems({kSpecimenLine0, kSpecimenLine1});
};

TEST_F(ResultDocumentTest, SpecimenPassportMembersOrderAndTypes)
{
    TProbeTD3Parser parser(*data);
    const TMrzJson doc = parser.asJson();

    // The complete top-level member list, in the order the base class writes it.
    expectMembers(doc,
                  {
                      {"valid", J::Bool},
                      {"parserexperimental", J::Bool},
                      {"typeid", J::Int},
                      {"parsertype", J::Str},
                      {"nfctype", J::Int},
                      {"nfctypeid", J::Str},
                      {"lines", J::Int},
                      {"line-0", J::Str},
                      {"line-1", J::Str},
                      {"charperline", J::Int},
                      {"charcount", J::Int},
                      {"rawinput", J::Str},
                      {"wascorrected", J::Bool},
                      {"correctedinput", J::Str},
                      {"docidcode", J::Str},
                      {"docidname", J::Str},
                      {"refugeedoccode", J::Str},
                      {"refugeedocname", J::Str},
                      {"refugeedocdesc", J::Str},
                      {"rawparts", J::Arr},
                      {"checkdigits", J::Arr},
                      {"status", J::Obj},
                      {"data", J::Obj},
                      {"notes", J::Arr},
                      {"checks", J::Arr},
                      {"overallstateid", J::Str},
                      {"overallstateint", J::Int},
                      {"details", J::Arr},
                  },
                  "document");

    EXPECT_EQ(doc["valid"], true);
    EXPECT_EQ(doc["parserexperimental"], false);
    EXPECT_EQ(doc["typeid"], 4);
    EXPECT_EQ(doc["parsertype"], "TD3");
    EXPECT_EQ(doc["nfctype"], 1);
    EXPECT_EQ(doc["nfctypeid"], "NFC_ICAO");
    EXPECT_EQ(doc["lines"], 2);
    EXPECT_EQ(doc["line-0"], kSpecimenLine0);
    EXPECT_EQ(doc["line-1"], kSpecimenLine1);
    EXPECT_EQ(doc["charperline"], 44);
    EXPECT_EQ(doc["charcount"], 44);
    // rawinput ends every line with "\n", the last one included.
    EXPECT_EQ(doc["rawinput"], kSpecimenLine0 + "\n" + kSpecimenLine1 + "\n");
    EXPECT_EQ(doc["wascorrected"], false);
    // Empty while nothing was corrected.
    EXPECT_EQ(doc["correctedinput"], "");
    EXPECT_EQ(doc["docidcode"], "P-<-TD3");
    EXPECT_EQ(doc["docidname"], "Passport");
    EXPECT_EQ(doc["refugeedoccode"], "N/A");
    EXPECT_EQ(doc["refugeedocname"], "N/A");
    EXPECT_EQ(doc["refugeedocdesc"], "N/A");

    // Parts in order of extraction, values as read, 1-based places.
    const auto& parts = doc["rawparts"];
    ASSERT_EQ(parts.size(), 13u);
    for (const auto& p : parts)
        expectMembers(p,
                      {{"id", J::Str}, {"val", J::Str}, {"line", J::Int}, {"pos", J::Int}, {"len", J::Int}},
                      "rawparts");
    EXPECT_EQ(parts[0]["id"], "code");
    EXPECT_EQ(parts[3]["id"], "name");
    EXPECT_EQ(parts[3]["val"], "ERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<");
    EXPECT_EQ(parts[3]["line"], 1);
    // Places are 1-based. The name starts after "P<UTO" at offset 5, so pos is 6, and it runs to
    // the line end: 44 - 5 = 39.
    EXPECT_EQ(parts[3]["pos"], 6);
    EXPECT_EQ(parts[3]["len"], 39);
    EXPECT_EQ(parts[12]["id"], "cd_comp");
    EXPECT_EQ(parts[12]["line"], 2);
    // The composite digit is the last character of the second line.
    EXPECT_EQ(parts[12]["pos"], 44);

    const auto& cds = doc["checkdigits"];
    ASSERT_EQ(cds.size(), 4u);
    for (const auto& c : cds)
        expectMembers(c,
                      {{"id", J::Str},
                       {"name", J::Str},
                       {"data", J::Str},
                       {"read", J::Str},
                       {"calc", J::Str},
                       {"match", J::Bool}},
                      "checkdigits");
    EXPECT_EQ(cds[0]["id"], "docnum");
    EXPECT_EQ(cds[0]["name"], "Document Number");
    EXPECT_EQ(cds[0]["data"], "L898902C3");
    EXPECT_EQ(cds[0]["read"], "6");
    EXPECT_EQ(cds[0]["calc"], "6");
    EXPECT_EQ(cds[0]["match"], true);
    EXPECT_EQ(cds[3]["id"], "comp");

    expectMembers(doc["status"],
                  {{"cdsok", J::Bool}, {"kmrzok", J::Bool}, {"kmrz", J::Str}, {"kmrzfixed", J::Str}},
                  "status");
    EXPECT_EQ(doc["status"]["cdsok"], true);
    EXPECT_EQ(doc["status"]["kmrz"], "L898902C3674081221204159");

    // Only the probe's own data fields appear, in its order.
    expectMembers(doc["data"],
                  {{"documentcode", J::Str},
                   {"documentsubcode", J::Str},
                   {"documentnumber", J::Str},
                   {"birthdate", J::Str},
                   {"linecount", J::Int}},
                  "data");
    EXPECT_EQ(doc["data"]["documentcode"], "P");
    EXPECT_EQ(doc["data"]["documentsubcode"], "<");
    // The read "740812" is written day-month-year with a four-digit year.
    EXPECT_EQ(doc["data"]["birthdate"], "12-08-1974");
    EXPECT_EQ(doc["notes"], TMrzJson::array());

    // With no extra checks from the parser, only the check-digit item is present.
    ASSERT_EQ(doc["checks"].size(), 1u);
    expectMembers(doc["checks"][0], kCheckItem, "check");
    EXPECT_EQ(doc["checks"][0]["uid"], "check-digits");
    EXPECT_EQ(doc["checks"][0]["title"], "MRZ Check Digits");
    EXPECT_EQ(doc["checks"][0]["subtitle"], "Check if all checkdigits are correct");
    EXPECT_EQ(doc["checks"][0]["reason"], "");
    EXPECT_EQ(doc["checks"][0]["state"], "SUCCESS");
    EXPECT_EQ(doc["checks"][0]["stateint"], 1);
    EXPECT_EQ(doc["overallstateid"], "SUCCESS");
    EXPECT_EQ(doc["overallstateint"], 1);

    const auto& details = doc["details"];
    // Six details: the header, the MRZ type, then one item per check-digit record (4).
    ASSERT_EQ(details.size(), 6u);
    for (const auto& d : details) expectMembers(d, kDetailItem, "details");
    // A header item has empty texts and stateint -1.
    EXPECT_EQ(details[0], TMrzJson::parse(R"({"isheader": true, "uid": "head-mrz-info", "title": "MRZ Info",
        "subtitle": "", "info": "", "icon": "", "stateid": "", "stateint": -1})"));
    EXPECT_EQ(details[1]["uid"], "mrz-type");
    EXPECT_EQ(details[1]["title"], "MRZ Type");
    // The docidname followed by the line count and characters per line.
    EXPECT_EQ(details[1]["subtitle"], "Passport (2x44)");
    EXPECT_EQ(details[1]["isheader"], false);
    EXPECT_EQ(details[1]["stateint"], -1);
    EXPECT_EQ(details[2], TMrzJson::parse(R"({"isheader": false, "uid": "docnum", "title": "Document Number",
        "subtitle": "L898902C3", "info": "Read: 6, Calc: 6", "icon": "", "stateid": "SUCCESS", "stateint": 1})"));
    EXPECT_EQ(details[5]["uid"], "comp");

    // The document serialises to plain ASCII JSON that reads back the same.
    const std::string text = plat::jsonText(doc);
    EXPECT_EQ(TMrzJson::parse(text), doc);
}

TEST_F(ResultDocumentTest, FailedCheckDigitsShowInEveryPlace)
{
    // Birth date check digit 3 instead of 2.
    std::string line1 = kSpecimenLine1;
    // Offset 19 is the birth-date check digit (date at 13..18). In kmrz it shows at index 16,
    // after the 9+1+6 characters before it. kmrzfixed carries the computed 2 instead.
    line1[19] = '3';
    auto bad = lintara::TMrzData::fromItems({kSpecimenLine0, line1});
    TProbeTD3Parser parser(*bad);
    const TMrzJson doc = parser.asJson();
    EXPECT_EQ(doc["checkdigits"][1]["calc"], "2");
    EXPECT_EQ(doc["checkdigits"][1]["match"], false);
    EXPECT_EQ(doc["status"]["cdsok"], false);
    EXPECT_EQ(doc["status"]["kmrzok"], false);
    EXPECT_EQ(doc["status"]["kmrz"], "L898902C3674081231204159");
    EXPECT_EQ(doc["status"]["kmrzfixed"], "L898902C3674081221204159");
    EXPECT_EQ(doc["checks"][0]["state"], "FAILED");
    EXPECT_EQ(doc["checks"][0]["stateint"], 0);
    EXPECT_EQ(doc["checks"][0]["reason"], "One or more checkdigits are invalid");
    EXPECT_EQ(doc["overallstateid"], "FAILED");
    EXPECT_EQ(doc["overallstateint"], 0);
    // details[3] is the birth date, after the header, type and document number items.
    EXPECT_EQ(doc["details"][3]["info"], "Read: 3, Calc: 2");
    EXPECT_EQ(doc["details"][3]["stateid"], "FAILED");
    EXPECT_EQ(doc["details"][3]["stateint"], 0);
}

// Check-digit result, extra check states (1 success, 0 failure) and the expected overall outcome.
struct OverallCase {
    bool cdsOk;
    std::vector<int> extra;
    bool success;
};

TEST_F(ResultDocumentTest, OverallStateFollowsEveryCheck)
{
    const OverallCase cases[] = {
        {true, {}, true},      {true, {1, 1}, true}, {true, {1, 0}, false},
        {true, {0, 1}, false}, {false, {1}, false},  {false, {}, false},
    };
    for (const auto& c : cases) {
        TBareParser parser(*data);
        parser.setCodes("P", "<");
        // cdsOk and extraChecks are the TBareParser hooks; each extra entry adds one check item.
        // Success needs the check digits and every extra entry to be 1.
        parser.cdsOk = c.cdsOk;
        parser.extraChecks = c.extra;
        const TMrzJson doc = parser.asJson();
        EXPECT_EQ(doc["overallstateid"], c.success ? "SUCCESS" : "FAILED");
        EXPECT_EQ(doc["overallstateint"], c.success ? 1 : 0);
        EXPECT_EQ(doc["checks"].size(), c.extra.size() + 1);
        // cdsok is the check digits alone, whatever the other checks say.
        EXPECT_EQ(doc["status"]["cdsok"], c.cdsOk);
    }
}

struct IdentityCase {
    std::string code, subCode;
    TMRZType type;
    TMRZDocDataNfcType nfc;
    bool valid;
    std::string idCode, idName, nfcName;
};

// In these rows, an empty code or an UNKNOWN type makes the document invalid. docidcode is code,
// subcode and type name joined by "-". For example, empty codes with UNKNOWN give "--UNKNOWN".
TEST_F(ResultDocumentTest, ValidityAndDocumentIdentity)
{
    const IdentityCase cases[] = {
        {"P", "<", TMRZType::TD3, TMRZDocDataNfcType::NFC_ICAO, true, "P-<-TD3", "Passport", "NFC_ICAO"},
        {"P", "D", TMRZType::TD3, TMRZDocDataNfcType::NFC_ICAO, true, "P-D-TD3", "Diplomatic Passport",
         "NFC_ICAO"},
        {"", "", TMRZType::UNKNOWN, TMRZDocDataNfcType::NFC_UNKNOWN, false, "--UNKNOWN", "", "NFC_UNKNOWN"},
        {"D", "", TMRZType::UNKNOWN, TMRZDocDataNfcType::NFC_UNKNOWN, false, "D--UNKNOWN", "", "NFC_UNKNOWN"},
        {"", "1", TMRZType::EUDL_NLD, TMRZDocDataNfcType::NFC_EDL, false, "-1-EUDL_NLD",
         "Dutch Drivers License", "NFC_EDL"},
    };
    for (const auto& c : cases) {
        TBareParser parser(*data);
        parser.setCodes(c.code, c.subCode);
        parser.type = c.type;
        parser.nfc = c.nfc;
        const TMrzJson doc = parser.asJson();
        EXPECT_EQ(doc["valid"], c.valid) << c.idCode;
        EXPECT_EQ(doc["docidcode"], c.idCode);
        EXPECT_EQ(doc["docidname"], c.idName);
        EXPECT_EQ(doc["typeid"], static_cast<int>(c.type));
        EXPECT_EQ(doc["parsertype"], lintara::mrzTypeName(c.type));
        EXPECT_EQ(doc["nfctypeid"], c.nfcName);
        EXPECT_EQ(doc["data"]["documentcode"], c.code);
        EXPECT_EQ(doc["data"]["documentsubcode"], c.subCode);
        // Always "(2x44)": the line layout comes from the fixture data, not from the type set on
        // the parser.
        EXPECT_EQ(doc["details"][1]["subtitle"], c.idName + " (2x44)");
    }
}

TEST_F(ResultDocumentTest, ExperimentalFlagAndResidenceType)
{
    auto card =
        lintara::TMrzData::fromItems({"IRNLDXN12345672<<<<<<<<<<<<<<<", "7408122F1204159NLD<IV<<<<<<<<4",
                                      "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"});
    TBareParser parser(*card);
    parser.setCodes("I", "R");
    parser.type = TMRZType::TD1;
    parser.setExperimental(true);
    // Registering opt2 (line index 1, offset 18, 11 characters) reads "<IV<<<<<<<<", which
    // supplies the refugee code IV shown below.
    parser.getPart(lintara::newMrzPart("opt2", 1, 18, lintara::TMrzPartCorrentionType::NONE, 11));
    const TMrzJson doc = parser.asJson();
    EXPECT_EQ(doc["parserexperimental"], true);
    EXPECT_EQ(doc["lines"], 3);
    EXPECT_EQ(doc["line-2"], "ERIKSSON<<ANNA<MARIA<<<<<<<<<<");
    EXPECT_EQ(doc["charperline"], 30);
    EXPECT_EQ(doc["refugeedoccode"], "IV");
    EXPECT_EQ(doc["refugeedocname"], "Asylum");
    EXPECT_EQ(doc["refugeedocdesc"], "Type IV");
    EXPECT_EQ(doc["docidname"], "Residence Permit (Undetermined)");
    EXPECT_EQ(doc["details"][1]["subtitle"], "Residence Permit (Undetermined) (3x30)");
}

TEST_F(ResultDocumentTest, DateIssuesBecomeNotesOnce)
{
    // Birth month 13: no calendar date.
    std::string line1 = kSpecimenLine1;
    // Replaces the birth date at offset 13 with month 13.
    line1.replace(13, 6, "741312");
    auto odd = lintara::TMrzData::fromItems({kSpecimenLine0, line1});
    TProbeTD3Parser parser(*odd);
    parser.addIssue("from the parse");
    const TMrzJson first = parser.asJson();
    // The note added before asJson comes first; the date note is added while the data fields are
    // written.
    EXPECT_EQ(first["notes"],
              TMrzJson::parse(R"(["from the parse", "Date Parse Error: 741312, dob: True"])"));
    EXPECT_EQ(first["data"]["birthdate"], "00-00-0000");
    // Asking again gives the same document, not the date issue twice.
    EXPECT_EQ(parser.asJson(), first);
}

TEST_F(ResultDocumentTest, CorrectedDocumentShowsBothTexts)
{
    // The corrector setting is global and must be on before the parser is built.
    lintara::mrzParams().usecorrector = true;
    // Birth date read with an O for a zero, and a misread document code.
    std::string line0 = kSpecimenLine0;
    // The document code position gets 'F', which the corrector turns back into 'P'.
    line0[0] = 'F';
    std::string line1 = kSpecimenLine1;
    // An O inside the birth date (13..18), which the numeric table turns back into a zero.
    line1[15] = 'O';
    const std::string raw = line0 + "\n" + line1 + "\n";
    auto misread = lintara::TMrzData::fromItems({line0, line1});
    TProbeTD3Parser parser(*misread);
    // A trial made after the table corrections (as the licence parsers do)
    // also shows in the corrected text.
    misread->replacePart(lintara::newMrzPart("x", 0, 5, lintara::TMrzPartCorrentionType::NONE, 1), "X");
    const TMrzJson doc = parser.asJson();
    std::string fixed0 = kSpecimenLine0;
    fixed0[5] = 'X';
    EXPECT_EQ(doc["wascorrected"], true);
    EXPECT_EQ(doc["rawinput"], raw);
    EXPECT_EQ(doc["line-0"], fixed0);
    EXPECT_EQ(doc["line-1"], kSpecimenLine1);
    EXPECT_EQ(doc["correctedinput"], fixed0 + "\n" + kSpecimenLine1 + "\n");
    EXPECT_EQ(doc["data"]["documentcode"], "P");
    EXPECT_EQ(doc["status"]["cdsok"], true);
}

TEST_F(ResultDocumentTest, ItemBuildersWriteEveryMember)
{
    lintara::TMrzJsonTreeWriter items;
    items.beginArray();
    // Both builders are static and append one object to the array the writer has open.
    TMrzBaseParser::writeCheckItem(items, "u", "t", "", "", "", "FAILED", 0);
    TMrzBaseParser::writeDetailItem(items, "u", "t", true, "s", "i", "c", "SUCCESS", 1);
    items.endArray();
    ASSERT_EQ(items.root.size(), 2u);
    expectMembers(items.root[0], kCheckItem, "check");
    const TMrzJson& d = items.root[1];
    expectMembers(d, kDetailItem, "detail");
    EXPECT_EQ(d["isheader"], true);
    EXPECT_EQ(d["icon"], "c");
}

// Data fields with every kind of value and every awkward byte a text can hold.
class TOddTextParser : public TBareParser {
public:
    using TBareParser::TBareParser;
    void writeDataFields(lintara::TMrzJsonWriter& data) override
    {
        // The base fields come first; everything below is added after them.
        lintara::TMrzBaseParser::writeDataFields(data);
        std::string ascii;
        // All 128 ASCII bytes, control characters included.
        for (int c = 0; c < 0x80; ++c) ascii += static_cast<char>(c);
        data.str("ascii", ascii);
        data.str("utf8", "C\xC3\xB4te d'Ivoire \xF0\x9F\x98\x80 / \xE2\x82\xAC");
        // Bytes that are not valid UTF-8, the last one a cut-off two-byte sequence.
        data.str("invalid", std::string("\xE9\xFF/\xC3", 4));
        data.str("slash/key", "Official / Service Passport");
        data.beginObject("nested");
        data.beginArray("empty-array");
        data.endArray();
        data.beginObject("empty-object");
        data.endObject();
        data.beginArray("list");
        data.integer({}, 1);
        data.integer({}, -2);
        data.str({}, "x");
        data.boolean({}, true);
        data.boolean({}, false);
        data.beginObject();
        data.str("deep", "\x01");
        data.endObject();
        data.endArray();
        data.endObject();
        // Every length the writer reads in one piece or in overlapping
        // pieces, plain throughout and with one byte to escape (or one
        // multi-byte character) at each place, as keys and as values.
        data.beginObject("runs");
        // None of these characters needs escaping, so any escape in the output comes from the
        // inserted special.
        const std::string plain = " ~abcdefghijklmnopqrstuvwxyz0123456789!#$%&'()*+,-.:;<=>?@[]^_`{|}";
        for (size_t n = 0; n <= 40; ++n) {
            // The start offset n % 5 shifts each run's alignment. The largest end is 4 + 40, still
            // within plain.
            const std::string run = plain.substr(n % 5, n);
            data.str(run + "#", run);
            for (const std::string special : {"\x01", "\x1F", "\"", "\\", "/", "\x7F", "\xC3\xA9"}) {
                for (size_t at = 0; at < n; ++at) {
                    // The special replaces the character at `at`. This keeps the length n, or n +
                    // 1 for the two-byte character.
                    const std::string text = run.substr(0, at) + special + run.substr(at + 1);
                    data.str(text, text);
                }
            }
        }
        data.endObject();
        data.integer("min", std::numeric_limits<int64_t>::min());
        data.integer("max", std::numeric_limits<int64_t>::max());
        // An issue added while writing fields lands in notes; its text holds a tab, quotes and a
        // slash to escape.
        addIssue("note with \t tab, \"quotes\" and a/slash");
    }
};

// Puts a backslash before every '/', turning the standard writer's text into the form that
// asJsonText is expected to give.
std::string escapeSlashes(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
    }
    return out;
}

TEST_F(ResultDocumentTest, TextWriterMatchesTheStandardWriter)
{
    auto card =
        lintara::TMrzData::fromItems({"IRNLDXN12345672<<<<<<<<<<<<<<<", "7408122F1204159NLD<IV<<<<<<<<4",
                                      "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"});
    std::vector<std::unique_ptr<TBareParser>> parsers;
    parsers.push_back(std::make_unique<TProbeTD3Parser>(*data));
    auto odd = std::make_unique<TOddTextParser>(*data);
    // Subcode O gives a docidname that contains a '/'.
    odd->setCodes("P", "O");  // "Official / Service Passport"
    odd->extraChecks = {1, 0};
    odd->addIssue("");
    parsers.push_back(std::move(odd));
    // A three-line card with nothing extracted, exercising empty arrays and objects.
    auto empty = std::make_unique<TBareParser>(*card);  // no parts, no records, no notes
    empty->type = TMRZType::UNKNOWN;
    parsers.push_back(std::move(empty));

    for (auto& parser : parsers) {
        const std::string text = parser->asJsonText();
        EXPECT_EQ(text, escapeSlashes(plat::jsonText(parser->asJson())));
        // Plain ASCII, and it reads back as the document.
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) {
            // Only printable ASCII or newline may appear, so control bytes and every non-ASCII
            // byte must come out as escapes.
            return static_cast<unsigned char>(c) < 0x80 && (c >= 0x20 || c == '\n');
        }));
        // Every "/" is escaped.
        for (size_t i = text.find('/'); i != std::string::npos; i = text.find('/', i + 1))
            EXPECT_EQ(text[i - 1], '\\') << i;
        const TMrzJson back = TMrzJson::parse(text);
        // Invalid UTF-8 comes back replaced; everything else as it was.
        if (parser.get() != parsers[1].get()) {
            EXPECT_TRUE(back == parser->asJson());
        }
    }
    const TMrzJson oddBack = TMrzJson::parse(parsers[1]->asJsonText());
    // Each of the three invalid bytes reads back as U+FFFD (EF BF BD), while the '/' between them
    // is kept.
    EXPECT_EQ(oddBack["data"]["invalid"].get<std::string>(), "\xEF\xBF\xBD\xEF\xBF\xBD/\xEF\xBF\xBD");
    EXPECT_EQ(oddBack["data"]["utf8"].get<std::string>(),
              "C\xC3\xB4te d'Ivoire \xF0\x9F\x98\x80 / \xE2\x82\xAC");
    // The slash in a value is written escaped.
    EXPECT_NE(parsers[1]->asJsonText().find(R"("Official \/ Service Passport")"), std::string::npos);
}

// A parser class that leaves out the operations every parser defines fails
// its document with an error the library can catch; it does not crash.
class TIncompleteParser : public TMrzBaseParser {
public:
    using lintara::TMrzBaseParser::TMrzBaseParser;
};

TEST_F(ResultDocumentTest, MissingOperationsRaise)
{
    TIncompleteParser parser(*data);
    // Without the per-parser operations, building the document, the key MRZ and the check-digit
    // verdict each raise EMrzError. The NFC type falls back to NFC_UNKNOWN, and postParse does
    // nothing.
    EXPECT_THROW(parser.asJson(), EMrzError);
    EXPECT_THROW(parser.getKMRZ(false), EMrzError);
    EXPECT_THROW(parser.allCheckDigitsOK(), EMrzError);
    EXPECT_EQ(parser.docDataType(), TMRZDocDataNfcType::NFC_UNKNOWN);
    EXPECT_NO_THROW(parser.postParse());
}

}  // namespace
