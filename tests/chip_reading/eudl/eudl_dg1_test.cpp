// The EU driving licence's EF.COM (the licence's tag map) and DG1 (holder
// data, categories, restriction codes and their descriptions).
// Layouts follow the public EU licence chip regulation (383/2012, Annex I):
// DG1 = 61 { 5F01, 5F02 { 5F03 .. 5F0F }, 7F63 { 02 n, 87 ... } }.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "chip_reading/eudl/EUDLCOMFile.h"
#include "chip_reading/eudl/EUDLDG1File.h"
#include "platform/json_text.h"
#include "tests/chip_reading/support/image_fixtures.h"

using namespace sorvane;
using chipfix::Bytes;
using chipfix::cat;
using chipfix::text;
using chipfix::tlv;

namespace {

// Prints a DateValue as YYYY-MM-DD through decodeDateTime; snprintf bounds the write to the
// 16-byte buffer.
std::string ymd(plat::DateValue d)
{
    const plat::DateParts p = plat::decodeDateTime(d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    return buf;
}

// Every category entry must carry tag 87; a different tag ends the list with a fault.
Bytes category(const Bytes& value)
{
    return tlv(0x87, value);
}

// Builds 61 { 5F01 approval number, 5F02 holder data, 7F63 { 02 count, entries } }. The count is
// passed apart from the entries so tests can make the two disagree.
Bytes dg1(const Bytes& holder, const std::vector<Bytes>& categories, uint8_t count)
{
    Bytes cats = tlv(0x02, {count});
    for (const Bytes& c : categories) cats.insert(cats.end(), c.begin(), c.end());
    return tlv(0x61,
               cat({tlv(0x5F01, text("e1*2006/126*383/2012")), tlv(0x5F02, holder), tlv(0x7F63, cats)}));
}

// One element per holder tag 5F03 to 5F0F. Dates are four BCD bytes (day, month, century, year),
// so 15 03 19 85 reads as 1985-03-15. A 5F01 inside the holder becomes AprovalNumber, and the
// unknown 5F7F is dropped without a fault.
const Bytes kHolder = cat({
    tlv(0x5F03, text("NLD")),
    tlv(0x5F04, text("Jansen")),
    tlv(0x5F05, text("Pieter")),
    tlv(0x5F06, {0x15, 0x03, 0x19, 0x85}),
    tlv(0x5F07, text("Utrecht")),
    tlv(0x5F08, text("NLD")),
    tlv(0x5F09, text("M")),
    tlv(0x5F0A, {0x01, 0x02, 0x20, 0x15}),
    tlv(0x5F0B, {0x01, 0x02, 0x20, 0x25}),
    tlv(0x5F0C, text("Gemeente Utrecht")),
    tlv(0x5F0D, text("ADM-1")),
    tlv(0x5F0E, text("5123456789")),
    tlv(0x5F0F, text("Utrecht")),
    tlv(0x5F01, text("TA-9")),
    tlv(0x5F7F, text("dropped")),
});

// "B;" 01 02 20 15 ";" 01 02 20 25 ";01.06;;;"
const Bytes kCategoryB =
    cat({text("B;"), {0x01, 0x02, 0x20, 0x15}, text(";"), {0x01, 0x02, 0x20, 0x25}, text(";01.06;;;")});

}  // namespace

// Version bytes 01 00 read as "1.0". fTagList keeps the chip's order mapped to group numbers, 61
// 75 67 6D 6E giving 1, 6, 5, 11, 14, while getComDgList returns the same numbers sorted.
TEST(EUDLCOM, VersionAndDataGroups)
{
    const auto com = TEUDLCOMFile::Create(
        {0x60, 0x0C, 0x5F, 0x01, 0x02, 0x01, 0x00, 0x5C, 0x05, 0x61, 0x75, 0x67, 0x6D, 0x6E});
    EXPECT_EQ(com->LDSVersion(), "1.0");
    EXPECT_EQ(com->fTagList, (TComDGList{1, 6, 5, 11, 14}));
    EXPECT_EQ(com->getComDgList(), (TComDGList{1, 5, 6, 11, 14}));
    EXPECT_TRUE(com->Errors().empty());
}

// The EU map differs from ICAO: for example 75 maps to 6 and 3F to 10. Tags outside it, including
// the COM tag 60 itself, give -1.
TEST(EUDLCOM, TagMapDiffersFromIcao)
{
    const std::pair<int32_t, int32_t> map[] = {
        {0x61, 1},  {0x6B, 2},  {0x6C, 3},  {0x65, 4},  {0x67, 5},  {0x75, 6},  {0x63, 7},
        {0x76, 8},  {0x70, 9},  {0x3F, 10}, {0x6D, 11}, {0x71, 12}, {0x6F, 13}, {0x6E, 14},
        {0xFF, 15}, {0xFE, 16}, {0x66, -1}, {0x77, -1}, {0x60, -1},
    };
    for (const auto& [tag, dg] : map) EXPECT_EQ(TEUDLCOMFile::tag2dg(tag), dg) << tag;

    const auto com =
        TEUDLCOMFile::Create(tlv(0x60, cat({tlv(0x5F01, {2, 13}), tlv(0x5C, {0x3F, 0xFF, 0xFE, 0x77})})));
    // Each version byte is written in decimal and the two are joined by a dot: 2 and 13 give
    // "2.13", as 1 and 0 gave "1.0".
    EXPECT_EQ(com->LDSVersion(), "2.13");
    // The unmapped 77 stays in the list as -1 and, after sorting, comes first.
    EXPECT_EQ(com->getComDgList(), (TComDGList{-1, 10, 15, 16}));
}

// Each case breaks one of three steps: the version tag, the version length (four bytes where two
// are read) or the tag-list tag. Each records exactly one fault and stops before the tag list, so
// getComDgList is empty.
TEST(EUDLCOM, ContentFaultsStopTheDecode)
{
    struct Case {
        const char* name;
        Bytes data;
        TLDSFileError type;
        const char* msg;
        int32_t p1, p2;
    };
    const Case cases[] = {
        {"version tag", tlv(0x60, cat({tlv(0x5F36, {1, 0}), tlv(0x5C, {0x61})})), lfeUnexpectedTag,
         "LDS Version  - (TEUDLCOMFile)", 0x5F01, 0x5F36},
        {"version length", tlv(0x60, cat({tlv(0x5F01, {0x30, 0x31, 0x30, 0x37}), tlv(0x5C, {0x61})})),
         lfeWrongLength, "LDS Version  - (TEUDLCOMFile)", 0, 0},
        {"tag list tag", tlv(0x60, cat({tlv(0x5F01, {1, 0}), tlv(0x5D, {0x61})})), lfeUnexpectedTag,
         "TAG List Tag  - (TEUDLCOMFile)", 0x5C, 0x5D},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto com = TEUDLCOMFile::Create(c.data);
        ASSERT_EQ(com->Errors().size(), 1u);
        EXPECT_EQ(com->Errors()[0].aType, c.type);
        EXPECT_EQ(com->Errors()[0].msg, c.msg);
        EXPECT_EQ(com->Errors()[0].p1, c.p1);
        EXPECT_EQ(com->Errors()[0].p2, c.p2);
        EXPECT_TRUE(com->getComDgList().empty());
    }
}

// The approval number comes from the outer 5F01. Category B shows getDatesCombi joining issue and
// expiry with '|', and getDisectedLimitDesc giving the code, CRLF, then the table's Dutch text for
// 01.06.
TEST(EUDLDG1, HolderDataAndCategory)
{
    const auto file = TEUDLDG1File::Create(dg1(kHolder, {category(kCategoryB)}, 1));
    EXPECT_TRUE(file->Errors().empty());
    EXPECT_EQ(file->fTypeAprovalNumber, "e1*2006/126*383/2012");

    const TDG1LicenseHolderData& h = *file->fHolderData;
    EXPECT_EQ(h.IssuingMember, "NLD");
    EXPECT_EQ(h.SurName, "Jansen");
    EXPECT_EQ(h.OtherNames, "Pieter");
    EXPECT_EQ(ymd(h.DateOfBirth), "1985-03-15");
    EXPECT_EQ(h.PlaceOfBirth, "Utrecht");
    EXPECT_EQ(h.Nationality, "NLD");
    EXPECT_EQ(h.Gender, "M");
    EXPECT_EQ(ymd(h.IssueDate), "2015-02-01");
    EXPECT_EQ(ymd(h.ExpirationDate), "2025-02-01");
    EXPECT_EQ(h.Issuer, "Gemeente Utrecht");
    EXPECT_EQ(h.AdminNumber, "ADM-1");
    EXPECT_EQ(h.DocumentNumber, "5123456789");
    EXPECT_EQ(h.Residence, "Utrecht");
    EXPECT_EQ(h.AprovalNumber, "TA-9");

    ASSERT_EQ(file->fLicenseCategories->fCategories.size(), 1u);
    const TLicenseCategory& b = *file->fLicenseCategories->fCategories[0]->catinfo;
    EXPECT_EQ(b.catid, "B");
    EXPECT_EQ(ymd(b.issueDate), "2015-02-01");
    EXPECT_EQ(ymd(b.expDate), "2025-02-01");
    EXPECT_EQ(b.limitationCode, "01.06");
    EXPECT_EQ(b.sign, "");
    EXPECT_EQ(b.extraInfo, "");
    EXPECT_TRUE(b.datesValid());
    EXPECT_EQ(b.getDatesCombi(), "2015-02-01|2025-02-01");
    EXPECT_EQ(b.getDisectedLimitDesc(), "01.06\r\nBril of contactlenzen");
}

// The zero-length 5F05 ends the holder data: the name before it is kept, while the birth date
// after it stays 0 and the document number stays empty.
TEST(EUDLDG1, HolderElementOfLengthZeroEndsTheHolderData)
{
    const Bytes holder = cat({tlv(0x5F03, text("NLD")), tlv(0x5F04, text("Jansen")), tlv(0x5F05, {}),
                              tlv(0x5F06, {0x15, 0x03, 0x19, 0x85}), tlv(0x5F0E, text("X1"))});
    const auto file = TEUDLDG1File::Create(dg1(holder, {category(kCategoryB)}, 1));
    EXPECT_EQ(file->fHolderData->SurName, "Jansen");
    EXPECT_EQ(file->fHolderData->OtherNames, "");
    EXPECT_EQ(file->fHolderData->DateOfBirth, 0);
    EXPECT_EQ(file->fHolderData->DocumentNumber, "");
    // The categories after the holder data are still read.
    EXPECT_EQ(file->fLicenseCategories->fCategories.size(), 1u);
}

// A category value is split at ';' into id, issue date, expiry date, code, sign and extra, and a
// part counts only when a ';' follows it: ";01.06;;2016" leaves extra empty, ";69;<=;2016;" fills
// it. Parts past the sixth are ignored, and "AM" without any ';' gives no id. Dates that fail the
// BCD checks are 0, printed as 1899-12-30.
TEST(EUDLDG1, CategoryPartsCountOnlyWhenClosed)
{
    struct Case {
        const char* name;
        Bytes value;
        const char* catid;
        const char* dates;
        const char* code;
        const char* sign;
        const char* extra;
    };
    const Bytes dates = cat({{0x01, 0x02, 0x20, 0x15}, text(";"), {0x01, 0x02, 0x20, 0x25}});
    const Case cases[] = {
        {"all closed", kCategoryB, "B", "2015-02-01|2025-02-01", "01.06", "", ""},
        {"value not closed", cat({text("B;"), dates, text(";01.06;;2016")}), "B", "2015-02-01|2025-02-01",
         "01.06", "", ""},
        {"value closed", cat({text("B;"), dates, text(";69;<=;2016;")}), "B", "2015-02-01|2025-02-01", "69",
         "<=", "2016"},
        {"parts after the sixth", cat({text("B;"), dates, text(";78;s;v;extra;more;")}), "B",
         "2015-02-01|2025-02-01", "78", "s", "v"},
        {"no dates", text("B;;;78;;;"), "B", "1899-12-30|1899-12-30", "78", "", ""},
        {"nothing closed", text("AM"), "", "1899-12-30|1899-12-30", "", "", ""},
        {"bad BCD and short dates",
         cat({text("C;"), {0x1A, 0x02, 0x20, 0x15}, text(";"), {0x01, 0x02, 0x20}, text(";;;;")}), "C",
         "1899-12-30|1899-12-30", "", "", ""},
        {"impossible date",
         cat({text("D;"), {0x31, 0x02, 0x20, 0x20}, text(";"), {0x31, 0x12, 0x20, 0x30}, text(";;;;")}), "D",
         "1899-12-30|2030-12-31", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One entry with count 1, so the list must hold exactly that entry.
        const auto file = TEUDLDG1File::Create(dg1(kHolder, {category(c.value)}, 1));
        ASSERT_EQ(file->fLicenseCategories->fCategories.size(), 1u);
        const TLicenseCategory& cat = *file->fLicenseCategories->fCategories[0]->catinfo;
        EXPECT_EQ(cat.catid, c.catid);
        EXPECT_EQ(cat.getDatesCombi(), c.dates);
        EXPECT_EQ(cat.limitationCode, c.code);
        EXPECT_EQ(cat.sign, c.sign);
        EXPECT_EQ(cat.extraInfo, c.extra);
    }
}

// getNested keeps dated entries as parents and hangs the undated B entries that follow the dated B
// under it, so B ends with two sub-categories; the undated AM before any dated entry is dropped. A
// parent's description joins its own code and its sub-categories' codes, each as code, CRLF, text,
// and C's extra 2016 is added in parentheses.
TEST(EUDLDG1, NestingAndRestrictionDescriptions)
{
    const Bytes dates = cat({{0x01, 0x02, 0x20, 0x15}, text(";"), {0x01, 0x02, 0x20, 0x25}});
    const std::vector<Bytes> entries = {
        category(text("AM;;;78;;;")),                        // undated before any dated entry: dropped
        category(cat({text("B;"), dates, text(";01;;;")})),  // parent
        category(text("B;;;78;;;")),                         // its sub-category
        category(text("B;;; ;;;")),                          // blank code: not listed
        category(cat({text("C;"), dates, text(";69;;2016;")})),
        category(cat({text("D;"), dates, text(";70.0123456789.NL;;;")})),
        category(cat({text("BE;"), dates, text(";;;;")})),  // no own code: sub-categories not looked at
        category(text("BE;;;78;;;")),
    };
    // The count matches the eight entries, so all of them are read.
    const auto file = TEUDLDG1File::Create(dg1(kHolder, entries, static_cast<uint8_t>(entries.size())));
    // getNested returns a reference to a list built on the first call.
    const std::vector<TLicenseCategory*>& nested = file->fLicenseCategories->getNested();
    ASSERT_EQ(nested.size(), 4u);
    EXPECT_EQ(nested[0]->catid, "B");
    ASSERT_EQ(nested[0]->subcats.size(), 2u);
    EXPECT_EQ(nested[0]->subcats[0]->limitationCode, "78");
    EXPECT_EQ(nested[0]->getDisectedLimitDesc(),
              "01\r\nCorrectie en/of bescherming van het gezichtsvermogen\r\n"
              "78\r\nAlleen geldig voor voertuigen met automatische schakeling.");
    // No Dutch wording for 69 in the table: the item alone.
    EXPECT_EQ(nested[1]->getDisectedLimitDesc(), "69 (2016)");
    EXPECT_EQ(nested[2]->getDisectedLimitDesc(), "70.0123456789.NL");
    EXPECT_EQ(nested[3]->getDisectedLimitDesc(), "");
    // Built once: a second call gives the same list.
    EXPECT_EQ(&file->fLicenseCategories->getNested(), &nested);
    EXPECT_EQ(file->fLicenseCategories->getNested().size(), 4u);
    EXPECT_EQ(nested[0]->subcats.size(), 2u);
}

TEST(EUDLDG1, BrokenEntriesEndTheListWithOneError)
{
    // The second entry has tag 88: the first stays, the third is not read.
    const auto file = TEUDLDG1File::Create(
        dg1(kHolder, {category(kCategoryB), tlv(0x88, text("C;;;;;;")), category(kCategoryB)}, 3));
    EXPECT_EQ(file->fLicenseCategories->fCategories.size(), 1u);
    ASSERT_EQ(file->Errors().size(), 1u);
    // The fault carries the expected 87 and the found 88 as its parameters.
    EXPECT_EQ(file->Errors()[0].aType, lfeUnexpectedTag);
    EXPECT_EQ(file->Errors()[0].msg, "Expected category tag %d, but got %d  - (TEUDLDG1File)");
    EXPECT_EQ(file->Errors()[0].p1, 0x87);
    EXPECT_EQ(file->Errors()[0].p2, 0x88);

    // The count bounds the list; so does the data.
    const auto counted = TEUDLDG1File::Create(dg1(kHolder, {category(kCategoryB), category(kCategoryB)}, 1));
    EXPECT_EQ(counted->fLicenseCategories->fCategories.size(), 1u);
    // A count of 200 with one entry stops at the end of the data without a fault.
    const auto overCounted = TEUDLDG1File::Create(dg1(kHolder, {category(kCategoryB)}, 200));
    EXPECT_EQ(overCounted->fLicenseCategories->fCategories.size(), 1u);
    EXPECT_TRUE(overCounted->Errors().empty());
}

// Each case swaps one of the four required tags: chip, holder, categories or count. The decode
// stops with one unexpected-tag fault holding the expected and found tags, and no category is read
// even where the categories element itself is intact.
TEST(EUDLDG1, WrongTagsStopTheDecodeWithOneError)
{
    const Bytes cats = tlv(0x7F63, cat({tlv(0x02, {1}), category(kCategoryB)}));
    struct Case {
        const char* name;
        Bytes data;
        const char* msg;
        int32_t p1, p2;
    };
    const Case cases[] = {
        {"chip tag", tlv(0x61, cat({tlv(0x5F0A, text("x")), tlv(0x5F02, kHolder), cats})),
         "Chip tag Expected %d, got %d  - (TEUDLDG1File)", 0x5F01, 0x5F0A},
        {"holder tag", tlv(0x61, cat({tlv(0x5F01, text("x")), tlv(0x5F03, kHolder), cats})),
         "Holder tag Expected %d, got %d  - (TEUDLDG1File)", 0x5F02, 0x5F03},
        {"categories tag", tlv(0x61, cat({tlv(0x5F01, text("x")), tlv(0x5F02, kHolder), tlv(0x7F64, {})})),
         "Categories tag Expected %d, got %d  - (TEUDLDG1File)", 0x7F63, 0x7F64},
        {"count tag",
         tlv(0x61, cat({tlv(0x5F01, text("x")), tlv(0x5F02, kHolder), tlv(0x7F63, tlv(0x03, {1}))})),
         "Count tag Expected %d, got %d  - (TEUDLDG1File)", 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = TEUDLDG1File::Create(c.data);
        ASSERT_EQ(file->Errors().size(), 1u);
        EXPECT_EQ(file->Errors()[0].aType, lfeUnexpectedTag);
        EXPECT_EQ(file->Errors()[0].msg, c.msg);
        EXPECT_EQ(file->Errors()[0].p1, c.p1);
        EXPECT_EQ(file->Errors()[0].p2, c.p2);
        EXPECT_TRUE(file->fLicenseCategories->fCategories.empty());
    }

    // The constructed holder tag 7F02 is accepted as well.
    const auto constructed =
        TEUDLDG1File::Create(tlv(0x61, cat({tlv(0x5F01, text("x")), tlv(0x7F02, kHolder), cats})));
    EXPECT_TRUE(constructed->Errors().empty());
    EXPECT_EQ(constructed->fHolderData->SurName, "Jansen");
}

TEST(EUDLDG1, ChipTextsKeepTheirBytes)
{
    // Latin-1 "Müller" is not UTF-8: kept byte for byte, and the JSON writer
    // still writes it.
    const Bytes holder = cat({tlv(0x5F04, {'M', 0xFC, 'l', 'l', 'e', 'r'}), tlv(0x5F05, text("Jörg"))});
    const auto file = TEUDLDG1File::Create(dg1(holder, {category(kCategoryB)}, 1));
    // The 0xFC byte is kept as is in the std::string and is not converted to UTF-8.
    EXPECT_EQ(file->fHolderData->SurName, std::string("M\xFCller"));
    EXPECT_EQ(file->fHolderData->OtherNames, "Jörg");
    nlohmann::ordered_json doc;
    doc["lastname"] = file->fHolderData->SurName;
    doc["firstname"] = file->fHolderData->OtherNames;
    std::string json;
    EXPECT_NO_THROW(json = plat::jsonText(doc));
    EXPECT_NE(json.find("J\\u00f6rg"), std::string::npos) << json;
}

// bcdDate reads four BCD bytes as day, month, century and year. It returns 0 for a non-BCD nibble
// (0A), an impossible date (29 February 2023, month 13, day 0, year 0000) or fewer than four
// bytes; bytes after the fourth are ignored.
TEST(BcdDate, ReadsDayMonthYear)
{
    struct Case {
        Bytes bytes;
        const char* date;  // "" for 0
    };
    const Case cases[] = {
        {{0x31, 0x12, 0x20, 0x30}, "2030-12-31"},
        {{0x01, 0x02, 0x20, 0x19}, "2019-02-01"},
        {{0x29, 0x02, 0x20, 0x24}, "2024-02-29"},
        {{0x29, 0x02, 0x20, 0x23}, ""},
        {{0x01, 0x13, 0x20, 0x20}, ""},
        {{0x00, 0x01, 0x20, 0x20}, ""},
        {{0x01, 0x01, 0x00, 0x00}, ""},
        {{0x0A, 0x01, 0x20, 0x20}, ""},
        {{0x01, 0x01, 0x20}, ""},
        {{}, ""},
        {{0x01, 0x01, 0x20, 0x20, 0x99}, "2020-01-01"},
    };
    for (const Case& c : cases) {
        const plat::DateValue d = bcdDate(c.bytes);
        // An empty expected string means the result must be 0 rather than a date.
        if (*c.date)
            EXPECT_EQ(ymd(d), c.date);
        else
            EXPECT_EQ(d, 0) << testing::PrintToString(c.bytes);
    }
}

// Row 0 is the fallback for unrecognised codes. The other keys spell a code with '_' where the
// code has '.', so 01.06 is row code_01_06. The loop checks that every key has the code_ prefix
// and that no key repeats.
TEST(RestrictionCodes, TableHasItsFixedRows)
{
    const auto rows = limitCodeDescs();
    ASSERT_EQ(rows.size(), 175u);
    EXPECT_EQ(rows[0].code, "code_unknown");
    EXPECT_EQ(rows[0].desc, "Niet herkende beperkingscode");
    EXPECT_EQ(rows[1].code, "code_01");
    EXPECT_EQ(rows[2].code, "code_01_01");
    EXPECT_EQ(rows[2].desc, "Bril");
    EXPECT_EQ(rows[7].code, "code_01_06");
    EXPECT_EQ(rows[15].code, "code_05");
    EXPECT_EQ(rows[170].code, "code_100");
    EXPECT_EQ(rows[170].desc, "Alleen tijdens privégebruik");
    EXPECT_EQ(rows[172].code, "code_102");
    EXPECT_EQ(rows[172].desc, "Met gebruik van een monoculair bioptisch telescoopsysteem");
    EXPECT_EQ(rows[173].code, "code_103");
    EXPECT_EQ(rows[174].code, "code_105");
    // The string_view keys point into rows, which outlives the set.
    std::set<std::string_view> keys;
    for (const TLimitCodeDescs& r : rows) {
        EXPECT_EQ(r.code.substr(0, 5), "code_");
        EXPECT_TRUE(keys.insert(r.code).second) << r.code;
    }
}

// Lookup folds letters to lower case and treats '_' and '.' alike, but otherwise needs an exact
// key. A leading space, an empty code or a code with no row, such as 69, gives "", while "Unknown"
// finds the fallback row.
TEST(RestrictionCodes, DescriptionByCode)
{
    struct Case {
        const char* code;
        const char* desc;
    };
    const Case cases[] = {
        {"01.06", "Bril of contactlenzen"},
        {"78", "Alleen geldig voor voertuigen met automatische schakeling."},
        {"79",
         "[...] Alleen voertuigen conform de specificaties tussen haken, in het kader van de toepassing van "
         "artikel 13 van richtlijn 2006/126/EG:"},
        {"05",
         "Beperkte rijbevoegdheid (vermelding van subcode is verplicht, autorijden onderhevig aan "
         "beperkingen "
         "om medische redenen)"},
        {"102", "Met gebruik van een monoculair bioptisch telescoopsysteem"},
        {"Unknown", "Niet herkende beperkingscode"},  // letters are folded to lower case
        {"69", ""},
        {"70.0123456789.NL", ""},
        {"01_06", "Bril of contactlenzen"},
        {" 01.06", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(restrictionDescription({c.code, ""}), c.desc) << c.code;
}
