// The result items of the chip result document: each kind's JSON keys, the
// overall check state and the Base64 lines of images.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chip_reading/result/uCheckListItem.h"
#include "chip_reading/result/uDetailItem.h"
#include "chip_reading/result/uGeneralPropertyItem.h"
#include "chip_reading/result/uIMGBase64.h"
#include "platform/json_text.h"

using namespace sorvane;
using json = nlohmann::ordered_json;

namespace {

// Gathers the top-level key names into a set, so key checks ignore the order the ordered JSON
// keeps.
std::set<std::string> keysOf(const json& o)
{
    std::set<std::string> keys;
    for (const auto& [k, v] : o.items()) keys.insert(k);
    return keys;
}

// One byte per character, so the RFC 4648 vectors go in as their ASCII bytes.
std::vector<uint8_t> bytesOf(const std::string& s)
{
    return {s.begin(), s.end()};
}

// The data is a byte ramp (i*7, cut to 8 bits, e.g. i=37 gives 259 -> 3), not a decodable picture;
// only its length matters to the Base64 checks.
std::unique_ptr<TJPEGImage> jpegOf(std::size_t size)
{
    auto image = std::make_unique<TJPEGImage>();
    for (std::size_t i = 0; i < size; ++i) image->data.push_back(static_cast<uint8_t>(i * 7));
    return image;
}

// `wasPerformed` follows `isAvailable`, so one flag decides whether a check-list row gains its
// "performed" and "o..." keys.
TAuthenticationStatus statusOf(bool available, TAuthenticationState state, TAuthenticationReason reason)
{
    TAuthenticationStatus s;
    s.isAvailable = available;
    s.wasPerformed = available;
    s.state = state;
    s.reason = reason;
    return s;
}

}  // namespace

// Base64 lines hold 76 characters, which is 57 input bytes at 4 characters per 3 bytes. Lines are
// separated by CR LF, with none after the last line.
TEST(Base64, Rfc4648VectorsAndLineBreaks)
{
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) EXPECT_EQ(streamToBase64(bytesOf(c.input)), c.expected) << c.input;

    // 57 bytes fill exactly one 76-character line: no break after it.
    const std::string line57(57, 'a');
    const std::string b57 = streamToBase64(bytesOf(line57));
    EXPECT_EQ(b57.size(), 76u);
    EXPECT_EQ(b57.find('\r'), std::string::npos);

    // 58 and 114 bytes: full lines end in CR LF, the last line does not.
    const std::string b58 = streamToBase64(bytesOf(std::string(58, 'a')));
    // Of 58 bytes, the first 57 fill one line, and the one byte left ("a") becomes "YQ==" on a
    // second line.
    EXPECT_EQ(b58, b57 + "\r\nYQ==");
    const std::string b114 = streamToBase64(bytesOf(std::string(114, 'a')));
    // 114 is exactly 2 x 57: two identical full lines with one break between them and none at the
    // end.
    EXPECT_EQ(b114, b57 + "\r\n" + b57);

    const auto jpeg = jpegOf(200);
    // An image's Base64 is the Base64 of its raw data bytes.
    EXPECT_EQ(jpegToBase64(*jpeg), streamToBase64(jpeg->data));
}

// Each case sets `tag` before `asJSON`. Only a category row with tag 1 adds "code", "sign", "tag"
// and "dates". A value row with tag 1 adds only "tag", and tag 0 gives just id, value and type,
// even for an image item without a picture.
TEST(GeneralPropertyItem, KeysByKind)
{
    struct {
        const char* name;
        TGeneralPropertyItem item;
        int32_t tag;
        std::set<std::string> keys;
    } cases[] = {
        {"plain value", {false, "age", "Age", "42", gpiPARAMVALUE}, 0, {"id", "value", "type"}},
        {"category with its dates",
         {false, "B", "2015-02-01|2025-02-01", "78", gpiIDPARAMVALUE, "B", "78", "+"},
         1,
         {"id", "value", "type", "code", "sign", "tag", "dates"}},
        {"category, tag 0",
         {false, "B", "2015-02-01|2025-02-01", "", gpiIDPARAMVALUE, "B", "", ""},
         0,
         {"id", "value", "type"}},
        {"value tagged 1 (no dates)",
         {false, "x", "label", "v", gpiPARAMVALUE},
         1,
         {"id", "value", "type", "tag"}},
        {"image without picture", {"disp_image_0", "feat_img_portrait", nullptr}, 0, {"id", "value", "type"}},
    };
    for (auto& c : cases) {
        auto& item = c.item;
        // `tag` is set here because the aggregate cases build the items without it.
        item.tag = c.tag;
        const json o = item.asJSON();
        EXPECT_EQ(keysOf(o), c.keys) << c.name;
        EXPECT_EQ(o["id"], item.id) << c.name;
        EXPECT_EQ(o["type"], static_cast<int32_t>(item.aType)) << c.name;
        // Only the tagged category case has "dates", and its value is the text passed as the third
        // constructor argument.
        if (o.contains("dates")) {
            EXPECT_EQ(o["dates"], "2015-02-01|2025-02-01");
        }
    }
}

TEST(GeneralPropertyItem, ImageRowCarriesBase64LinesAndItsTitle)
{
    // An image row adds "image" (the Base64 text) and "imageid" (the title), and its "value" is
    // empty.
    TGeneralPropertyItem item("disp_image_1", "feat_img_signature", jpegOf(120));
    const json o = item.asJSON();
    EXPECT_EQ(keysOf(o), (std::set<std::string>{"id", "value", "type", "image", "imageid"}));
    EXPECT_EQ(o["type"], 2);
    EXPECT_EQ(o["imageid"], "feat_img_signature");
    EXPECT_EQ(o["value"], "");
    const std::string b64 = o["image"];
    // 120 bytes: 160 characters in lines of 76, 76 and 8.
    ASSERT_EQ(b64.size(), 160u + 4u);
    // The first break sits at 76; the second at 76 + 2 + 76 = 154.
    EXPECT_EQ(b64.substr(76, 2), "\r\n");
    EXPECT_EQ(b64.substr(154, 2), "\r\n");
    // Searching from 156, just past the second break, finds none, so the last 8 characters end
    // without a break.
    EXPECT_EQ(b64.find("\r\n", 156), std::string::npos);
    // In the document's text the line break is escaped.
    EXPECT_NE(plat::jsonText(o).find("\\r\\n"), std::string::npos);
}

// After the inserts, the order is head, a, b. `asJSON` drops the header but keeps the others'
// order, while `count` still counts all three items.
TEST(GeneralPropertyItem, ListLeavesHeadersOutInOrder)
{
    TGeneralPropertyItemList list;
    list.add(std::make_unique<TGeneralPropertyItem>(false, "b", "B", "2", gpiPARAMVALUE));
    list.insert(0, std::make_unique<TGeneralPropertyItem>(true, "head", "Head", "", gpiHEADER));
    list.insert(1, std::make_unique<TGeneralPropertyItem>(false, "a", "A", "1", gpiPARAMVALUE));
    const json a = list.asJSON();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0]["id"], "a");
    EXPECT_EQ(a[1]["id"], "b");
    EXPECT_EQ(list.count(), 3u);
}

// State 9 is outside the named authentication states and maps to `cisEMPTY`. "stateid" is the
// check state's name as spelt ("SUCCES").
TEST(CheckListItem, StateMappingAndRowKeys)
{
    const struct {
        TAuthenticationState auth;
        TCheckListItemState check;
        const char* text;
    } map[] = {
        {asUNKNOWN, cisUNKNOWN, "UNKNOWN"}, {asNOT_EXECUTED, cisNOTPERFORMED, "NOTPERFORMED"},
        {asFAILED, cisFAILED, "FAILED"},    {asPASSED, cisSUCCES, "SUCCES"},
        {asWARNING, cisWARNING, "WARNING"}, {static_cast<TAuthenticationState>(9), cisEMPTY, "EMPTY"},
    };
    for (const auto& m : map) {
        EXPECT_EQ(TCheckListItemsList::authStateToCheckState(m.auth), m.check) << m.text;
        TCheckListItemsList list;
        // With an unavailable status, a row has exactly six keys: no "performed" and no "o..."
        // keys.
        const json o = list.addItem("t", "s", "i", "icon", statusOf(false, m.auth, {}), "key").asJSON();
        EXPECT_EQ(o["stateint"], static_cast<int32_t>(m.check)) << m.text;
        EXPECT_EQ(o["stateid"], m.text);
        EXPECT_EQ(keysOf(o),
                  (std::set<std::string>{"title", "subtitle", "secinfo", "stateint", "stateid", "uid"}));
    }

    // An available status adds "performed", "ostateint", "ostateid", "oreasonint" and "oreason",
    // for 11 keys, and no "iconuid" key appears.
    TCheckListItemsList list;
    const json o = list.addItem("MRZ Compare", "sub", "", "",
                                statusOf(true, asFAILED, TAuthenticationReason::UNAVAILABLE), "mrz-comp")
                       .asJSON();
    EXPECT_EQ(o["title"], "MRZ Compare");
    EXPECT_EQ(o["uid"], "mrz-comp");
    EXPECT_EQ(o["performed"], true);
    EXPECT_EQ(o["ostateint"], 2);
    EXPECT_EQ(o["ostateid"], authStateText(asFAILED));
    EXPECT_EQ(o["oreasonint"], 2);
    EXPECT_EQ(o["oreason"], authReasonText(TAuthenticationReason::UNAVAILABLE));
    EXPECT_EQ(o.size(), 11u);
    EXPECT_FALSE(o.contains("iconuid"));
}

// Precedence shown by the cases: FAILED over WARNING over UNKNOWN over SUCCES. NOTPERFORMED and
// EMPTY never lower success, and an empty list counts as SUCCES. For example, {SUCCES,
// NOTPERFORMED, UNKNOWN, WARNING} gives WARNING.
TEST(CheckListItem, OverallState)
{
    const struct {
        std::vector<TCheckListItemState> rows;
        TCheckListItemState overall;
    } cases[] = {
        {{}, cisSUCCES},
        {{cisSUCCES, cisNOTPERFORMED, cisEMPTY}, cisSUCCES},
        {{cisSUCCES, cisNOTPERFORMED, cisUNKNOWN}, cisUNKNOWN},
        {{cisSUCCES, cisNOTPERFORMED, cisUNKNOWN, cisWARNING}, cisWARNING},
        {{cisSUCCES, cisNOTPERFORMED, cisUNKNOWN, cisWARNING, cisFAILED}, cisFAILED},
        {{cisFAILED, cisWARNING}, cisFAILED},
    };
    for (const auto& c : cases) {
        TCheckListItemsList list;
        // This `addItem` form takes a check state directly instead of an authentication status.
        for (auto s : c.rows) list.addItem("t", "s", "", "", s, {}, "k");
        EXPECT_EQ(list.getOverallState(), c.overall) << c.rows.size();
        // Every row reaches the JSON whatever its state.
        EXPECT_EQ(list.asJSON().size(), c.rows.size());
    }
}

// Headers and rows both write the same eight keys in one fixed order. A header has empty texts and
// "stateint" -1, and the shorter `addItem` form leaves "info" empty.
TEST(DetailItem, HeadersAndRowsKeepEveryKeyInOrder)
{
    TDetailItemsList list;
    list.addHeader("head-mrz-info", "Mrz Info");
    list.addItem("mrz-type", "MRZ Type", "Passport(2x44)", "", -1);
    list.addItem("check-digits", "MRZ CheckDigits", "sub", "- info\r\n", "PASSED", 3);
    const json a = list.asJSON();
    ASSERT_EQ(a.size(), 3u);
    const std::vector<std::string> keys{"isheader", "uid",  "title",   "subtitle",
                                        "info",     "icon", "stateid", "stateint"};
    for (const auto& row : a) {
        std::vector<std::string> got;
        for (const auto& [k, v] : row.items()) got.push_back(k);
        EXPECT_EQ(got, keys);
    }
    EXPECT_EQ(a[0], (json{{"isheader", true},
                          {"uid", "head-mrz-info"},
                          {"title", "Mrz Info"},
                          {"subtitle", ""},
                          {"info", ""},
                          {"icon", ""},
                          {"stateid", ""},
                          {"stateint", -1}}));
    EXPECT_EQ(a[1]["isheader"], false);
    EXPECT_EQ(a[1]["subtitle"], "Passport(2x44)");
    EXPECT_EQ(a[1]["info"], "");
    EXPECT_EQ(a[2]["info"], "- info\r\n");
    EXPECT_EQ(a[2]["stateid"], "PASSED");
    EXPECT_EQ(a[2]["stateint"], 3);
}
