// The ICAO data-group files decoded from real-shaped bytes: EF.COM, DG1
// (TD1, TD2, TD3), DG11, DG12, DG14, DG15 and EF.CVCA.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "chip_reading/icao/ICAOCOMFile.h"
#include "chip_reading/icao/ICAODG11File.h"
#include "chip_reading/icao/ICAODG12File.h"
#include "chip_reading/icao/ICAODG14File.h"
#include "chip_reading/icao/ICAODG15File.h"
#include "chip_reading/icao/ICAODG1File.h"
#include "chip_reading/icao/uCVCAFile.h"
#include "chip_reading/secinfo/ActiveAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationPublicKeyInfo.h"
#include "chip_reading/secinfo/PaceInfo.h"
#include "chip_reading/secinfo/TerminalAuthenticationInfo.h"
#include "platform/json_text.h"
#include "tests/chip_reading/support/files_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using namespace filetest;

namespace {

// One expected entry of a file's Errors(): its kind, its message text and its two integer
// parameters.
struct ErrorExpect {
    TLDSFileError type;
    std::string msg;
    int32_t p1, p2;
};

// The count is checked with ASSERT so the loop below never indexes past the recorded errors. A
// failed ASSERT returns only from this helper, and the calling test goes on. Each field of each
// error is compared in order, and where labels the failure.
void expectErrors(const TTagLDSFile& file, const std::vector<ErrorExpect>& want, const std::string& where)
{
    ASSERT_EQ(file.Errors().size(), want.size()) << where;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(file.Errors()[i].aType, want[i].type) << where;
        EXPECT_EQ(file.Errors()[i].msg, want[i].msg) << where;
        EXPECT_EQ(file.Errors()[i].p1, want[i].p1) << where;
        EXPECT_EQ(file.Errors()[i].p2, want[i].p2) << where;
    }
}

}  // namespace

// --- EF.COM -----------------------------------------------------------------

TEST(ICAOCOMFile, DecodesVersionsAndTagList)
{
    // bytes is hex text. tagList holds the data groups in file order, and dgList is the same list
    // sorted.
    struct Case {
        const char* name;
        std::string bytes;
        std::string lds, unicode;
        std::vector<int32_t> tagList, dgList;
        std::vector<ErrorExpect> errors;
    };
    // Every EF.COM message ends with this suffix, so the cases append it to their message stems.
    const std::string com = "  - (TICAOCOMFile)";
    // Versions are formatted from ASCII digits: "0107" becomes "01.07" and "040000" becomes
    // "04.00.00". When a version is not read, the separators remain as "." and "..". The tag list
    // 6E 77 61 maps to 14, -1 and 1 because 0x77 is not a data-group tag; sorted, that gives -1,
    // 1, 14. In the length case the outer 0x14 covers all 20 bytes, but the inner 5C announces 9
    // bytes where only 2 remain.
    const std::vector<Case> cases = {
        {"LDS 1.7 with DG1, DG2, DG11, DG14",
         "60 16 5F 01 04 30 31 30 37 5F 36 06 30 34 30 30 30 30 5C 04 61 75 6B 6E",
         "01.07",
         "04.00.00",
         {1, 2, 11, 14},
         {1, 2, 11, 14},
         {}},
        // ICAO Doc 9303-11 Appendix D.4: the EF.COM read under secure messaging.
        {"worked example D.4",
         "60145F0104303130365F36063034303030305C026175",
         "01.06",
         "04.00.00",
         {1, 2},
         {1, 2},
         {}},
        {"tag list in file order, unknown tag -1 and first when sorted",
         "60 15 5F 01 04 30 31 30 37 5F 36 06 30 34 30 30 30 30 5C 03 6E 77 61",
         "01.07",
         "04.00.00",
         {14, -1, 1},
         {-1, 1, 14},
         {}},
        {"LDS version of length 2 stops the decode",
         "60 05 5F 01 02 30 31",
         ".",
         "..",
         {},
         {},
         {{lfeWrongLength, "LDS Version" + com, 0, 0}}},
        {"tag list where the LDS version belongs",
         "60 03 5C 01 61",
         ".",
         "..",
         {},
         {},
         {{lfeUnexpectedTag, "LDS Version" + com, 0x5F01, 0x5C}}},
        {"Unicode version of length 4",
         "60 0E 5F 01 04 30 31 30 37 5F 36 04 30 34 30 30",
         "01.07",
         "..",
         {},
         {},
         {{lfeWrongLength, "UNICODE Version" + com, 0, 0}}},
        {"no tag list tag",
         "60 15 5F 01 04 30 31 30 37 5F 36 06 30 34 30 30 30 30 5D 03 61 75 6B",
         "01.07",
         "04.00.00",
         {},
         {},
         {{lfeUnexpectedTag, "TAG List Tag" + com, 0x5C, 0x5D}}},
        {"data ends after the LDS version",
         "60 07 5F 01 04 30 31 30 37",
         "01.07",
         "..",
         {},
         {},
         {{lfeReadError, "No tag left in TLV data" + com, 7, 0}}},
        {"tag list announcing more than the file holds",
         "60 14 5F 01 04 30 31 30 37 5F 36 06 30 34 30 30 30 30 5C 09 61 75",
         "01.07",
         "04.00.00",
         {},
         {},
         {{lfeReadError, "TLV length exceeds the data" + com, 17, 3}}},
    };
    // Each case decodes without throwing. The decoder stops at the first fault, so later fields
    // keep their defaults.
    for (const Case& c : cases) {
        const auto file = TICAOCOMFile::Create(hex(c.bytes));
        EXPECT_EQ(file->LDSVersion(), c.lds) << c.name;
        EXPECT_EQ(file->UnicodeVersion(), c.unicode) << c.name;
        EXPECT_EQ(file->fTagList, c.tagList) << c.name;
        EXPECT_EQ(file->getComDgList(), c.dgList) << c.name;
        expectErrors(*file, c.errors, c.name);
        // The input bytes are kept as given, even when decoding stopped partway.
        EXPECT_EQ(file->rawBytes(), hex(c.bytes)) << c.name;
    }
}

// tag2dg maps each data-group tag to its number: tags[dg - 1] belongs to DG dg, so DG1 is 0x61 and
// DG2 is 0x75. Any other tag, including 0x60 and the MRZ tag 0x5F1F, gives -1.
TEST(ICAOCOMFile, TagMapCoversTheSixteenDataGroups)
{
    const int32_t tags[] = {0x61, 0x75, 0x63, 0x76, 0x65, 0x66, 0x67, 0x68,
                            0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70};
    for (int32_t dg = 1; dg <= 16; ++dg) EXPECT_EQ(TICAOCOMFile::tag2dg(tags[dg - 1]), dg);
    for (int32_t other : {0x60, 0x77, 0x42, 0x00, 0x5F1F}) EXPECT_EQ(TICAOCOMFile::tag2dg(other), -1);
}

// --- DG1 --------------------------------------------------------------------

TEST(ICAODG1File, SplitsTheMrzForDisplayAndParsesItWhole)
{
    // The rows of one specimen MRZ, in order.
    struct Case {
        const char* name;
        std::vector<std::string> lines;
    };
    // The specimen MRZs of ICAO Doc 9303 Parts 4, 5 and 6.
    const std::vector<Case> cases = {
        {"TD1",
         {"I<UTOD231458907<<<<<<<<<<<<<<<", "7408122F1204159UTO<<<<<<<<<<<6",
          "ERIKSSON<<ANNA<MARIA<<<<<<<<<<"}},
        {"TD2", {"I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<", "D231458907UTO7408122F1204159<<<<<<<6"}},
        {"TD3",
         {"P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<", "L898902C36UTO7408122F1204159ZE184226B<<<<<10"}},
        {"other length stays one line", {"I<UTOD231458907<<<"}},
    };
    // whole is the MRZ as the chip stores it, with no breaks. display is the expected MRZ() text,
    // rows joined with CRLF. A 90-character MRZ becomes three rows of 30, a 72-character one two
    // rows of 36, and an 88-character one two rows of 44. The 18-character MRZ matches none of
    // these lengths and stays one row.
    for (const Case& c : cases) {
        std::string whole, display;
        for (const std::string& line : c.lines) {
            whole += line;
            display += (display.empty() ? "" : "\r\n") + line;
        }
        std::vector<std::string> parsed;
        // The parser callback must receive the unsplit MRZ exactly once. The result it returns is
        // kept in mrzRes.
        const auto file = TICAODG1File::Create(dg1(whole), [&](const std::string& mrz) {
            parsed.push_back(mrz);
            return std::make_unique<lintara::TLintaraResult>(R"({"valid": true, "parsertype": "ICAO_TEST"})");
        });
        EXPECT_EQ(file->MRZ(), display) << c.name;
        EXPECT_EQ(parsed, std::vector<std::string>{whole}) << c.name;
        ASSERT_NE(file->mrzRes, nullptr) << c.name;
        EXPECT_EQ(file->mrzRes->ParserType(), "ICAO_TEST") << c.name;
        EXPECT_TRUE(file->Errors().empty()) << c.name;
    }
}

TEST(ICAODG1File, PublicTD2VectorAndMissingMrz)
{
    // DG1 of the ICAO Doc 9303-10 example (a TD2 MRZ).
    const auto td2 =
        TICAODG1File::Create(hex("614B5F1F48493C55544F4552494B53534F4E3C3C414E4E413C4D415249413C3C3C3C3C3C3C3"
                                 "C3C3C3C44323331343538393037"
                                 "55544F3734303831323246313230343135393C3C3C3C3C3C3C36"));
    EXPECT_EQ(td2->MRZ(), "I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<\r\nD231458907UTO7408122F1204159<<<<<<<6");
    // Without a parser callback no result is produced, and the MRZ text is still split.
    EXPECT_EQ(td2->mrzRes, nullptr);  // no parser given

    // The MRZ object is searched for, past other objects.
    const auto later = TICAODG1File::Create(tlv(0x61, cat({tlv(0x5F01, "X"), tlv(0x5F1F, "P<UTO")})));
    EXPECT_EQ(later->MRZ(), "P<UTO");

    // No MRZ object: a content fault, the text stays empty and nothing is parsed.
    bool called = false;
    // The callback records whether it ran. Its empty result would not matter, because it must not
    // be called at all.
    const auto none = TICAODG1File::Create(tlv(0x61, tlv(0x5F01, "X")), [&](const std::string&) {
        called = true;
        return std::unique_ptr<lintara::TLintaraResult>();
    });
    EXPECT_EQ(none->MRZ(), "");
    EXPECT_FALSE(called);
    // p1 is the tag that was searched for, and p2 is left at zero.
    expectErrors(*none, {{lfeUnexpectedTag, "MRZ tag %d not found  - (TICAODG1File)", 0x5F1F, 0}}, "no 5F1F");
}

// --- DG11 and DG12 ----------------------------------------------------------

TEST(ICAODG11File, ReadsTheListedFieldsAndTheOtherNamesTemplate)
{
    // The 0x5C list names the fields in order. Other names arrive as an A0 template: an INTEGER
    // count, 02 01 02, followed by that many 5F0F objects.
    const Bytes data =
        tlv(0x6B, cat({tlv(0x5C, hex("5F0E 5F0F 5F2B")), tlv(0x5F0E, "SMITH"),
                       tlv(0xA0, cat({hex("02 01 02"), tlv(0x5F0F, "ANNA"), tlv(0x5F0F, "MARIA")})),
                       tlv(0x5F2B, "19740812")}));
    const auto file = TICAODG11File::Create(data);
    EXPECT_TRUE(file->Errors().empty());
    EXPECT_EQ(file->nameOfHolder, "SMITH");
    EXPECT_EQ(file->otherNames, (TAnsiStringArray{"ANNA", "MARIA"}));
    EXPECT_EQ(file->fullDateOfBirth, "19740812");
    // A name written out byte by byte: 5F 0E 05 53 4D 49 54 48.
    EXPECT_EQ(TICAODG11File::Create(hex("6B 0C 5C 02 5F 0E 5F 0E 05 53 4D 49 54 48"))->nameOfHolder, "SMITH");
}

TEST(ICAODG11File, EveryFieldGoesToItsPlace)
{
    // 5F11 is listed twice, and both values go to placeOfBirth in order, giving CITY then COUNTRY.
    // A plain 5F0F, without a template, still fills otherNames with one entry. 5F19 is listed and
    // present, but no field checked here holds it.
    const Bytes data = tlv(
        0x6B,
        cat({tlv(0x5C, hex("5F0E 5F0F 5F10 5F2B 5F11 5F42 5F12 5F13 5F14 5F15 5F16 5F17 5F18 5F11 5F19")),
             tlv(0x5F0E, "NAME"), tlv(0x5F0F, "OTHER"), tlv(0x5F10, "PN"), tlv(0x5F2B, "19740812"),
             tlv(0x5F11, "CITY"), tlv(0x5F42, "STREET"), tlv(0x5F12, "TEL"), tlv(0x5F13, "PROF"),
             tlv(0x5F14, "TITLE"), tlv(0x5F15, "SUMMARY"), tlv(0x5F16, hex("01 02 FF")), tlv(0x5F17, "TD2"),
             tlv(0x5F18, "CUSTODY"), tlv(0x5F11, "COUNTRY"), tlv(0x5F19, "DROPPED")}));
    const auto f = TICAODG11File::Create(data);
    EXPECT_TRUE(f->Errors().empty());
    EXPECT_EQ(f->nameOfHolder, "NAME");
    EXPECT_EQ(f->otherNames, TAnsiStringArray{"OTHER"});
    EXPECT_EQ(f->personalNumber, "PN");
    EXPECT_EQ(f->fullDateOfBirth, "19740812");
    EXPECT_EQ(f->placeOfBirth, (TAnsiStringArray{"CITY", "COUNTRY"}));
    EXPECT_EQ(f->permanentAddress, TAnsiStringArray{"STREET"});
    EXPECT_EQ(f->telephone, "TEL");
    EXPECT_EQ(f->profession, "PROF");
    EXPECT_EQ(f->title, "TITLE");
    EXPECT_EQ(f->personalSummary, "SUMMARY");
    // This field is kept as raw bytes, including 0xFF, and not as text.
    EXPECT_EQ(f->proofOfCitizenship, hex("01 02 FF"));
    EXPECT_EQ(f->otherValidTDNumbers, TAnsiStringArray{"TD2"});
    EXPECT_EQ(f->custodyInformation, "CUSTODY");
}

TEST(ICAODG11File, ContentFaultsStopTheDecodeAndKeepWhatWasRead)
{
    const std::string dg11 = "  - (TICAODG11File)";
    struct Case {
        const char* name;
        Bytes value;
        std::string holder;
        TAnsiStringArray others;
        std::vector<ErrorExpect> errors;
    };
    // The reported field is the tag the list announced, not the one found. In the first case that
    // tag is 0x5F10, and 0x5F00 + 0x10 = 24336. Fields read before the fault are kept, such as
    // SMITH, or ANNA when the template count of 3 outruns one name. A two-byte count, a missing
    // count or a wrong element tag yields no names at all.
    const std::vector<Case> cases = {
        {"list announces 5F10 where the data holds 5F11",
         cat({tlv(0x5C, hex("5F0E 5F10 5F2B")), tlv(0x5F0E, "SMITH"), tlv(0x5F11, "X"), tlv(0x5F2B, "1974")}),
         "SMITH",
         {},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 24336, 0}}},
        {"wrong list tag",
         cat({tlv(0x5D, hex("5F0E")), tlv(0x5F0E, "SMITH")}),
         "",
         {},
         {{lfeUnexpectedTag, "Wrong list tag, expected %d, got %d" + dg11, 0x5C, 0x5D}}},
        {"template count announces more names than there are",
         cat({tlv(0x5C, hex("5F0F")), tlv(0xA0, cat({hex("02 01 03"), tlv(0x5F0F, "ANNA")}))}),
         "",
         {"ANNA"},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 0x5F0F, 0}}},
        {"template count of two bytes",
         cat({tlv(0x5C, hex("5F0F")), tlv(0xA0, cat({hex("02 02 00 01"), tlv(0x5F0F, "ANNA")}))}),
         "",
         {},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 0x5F0F, 0}}},
        {"template without a count",
         cat({tlv(0x5C, hex("5F0F")), tlv(0xA0, tlv(0x5F0F, "ANNA"))}),
         "",
         {},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 0x5F0F, 0}}},
        {"template element of another tag",
         cat({tlv(0x5C, hex("5F0F")), tlv(0xA0, cat({hex("02 01 01"), tlv(0x5F0E, "ANNA")}))}),
         "",
         {},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 0x5F0F, 0}}},
        {"list longer than the fields",
         cat({tlv(0x5C, hex("5F0E 5F2B")), tlv(0x5F0E, "SMITH")}),
         "SMITH",
         {},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 0x5F2B, 0}}},
        {"field value cut short",
         cat({tlv(0x5C, hex("5F0E")), hex("5F 0E 20 53 4D")}),
         "",
         {},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 0x5F0E, 0}}},
        {"data ends after a field's tag",
         cat({tlv(0x5C, hex("5F0E 5F2B")), tlv(0x5F0E, "SMITH"), hex("5F 2B")}),
         "SMITH",
         {},
         {{lfeReadError, "Error Reading DG11 field %d" + dg11, 0x5F2B, 0}}},
        {"tag list cut short",
         hex("5C 04 5F 0E"),
         "",
         {},
         {{lfeReadError, "TLV length exceeds the data" + dg11, 1, 3}}},
    };
    // Each case value is wrapped in the DG11 outer tag 0x6B before decoding.
    for (const Case& c : cases) {
        const auto file = TICAODG11File::Create(tlv(0x6B, c.value));
        EXPECT_EQ(file->nameOfHolder, c.holder) << c.name;
        EXPECT_EQ(file->otherNames, c.others) << c.name;
        expectErrors(*file, c.errors, c.name);
    }
}

TEST(ICAODG11File, ChipTextsKeepEveryByteAndNeverBreakTheJsonWriter)
{
    // Latin-1 "MÜLLER" and a lone continuation byte: not UTF-8.
    const std::string raw = "M\xDCLLER\x80";
    const auto file = TICAODG11File::Create(tlv(0x6B, cat({tlv(0x5C, hex("5F0E")), tlv(0x5F0E, raw)})));
    EXPECT_EQ(file->nameOfHolder, raw);
    std::string json;
    // The writer must not throw on bytes that are not UTF-8. The Latin-1 0xDC and the lone 0x80
    // each come out as an escaped U+FFFD, while the stored name keeps the original bytes.
    EXPECT_NO_THROW(json = plat::jsonText(nlohmann::ordered_json{{"name", file->nameOfHolder}}));
    EXPECT_NE(json.find("M\\ufffdLLER\\ufffd"), std::string::npos) << json;
}

TEST(ICAODG12File, ReadsDocumentDetailsAndBothIssueDateForms)
{
    // Four bytes give the form "( 4 ) : " followed by the bytes as hex digits. Eight ASCII
    // characters are returned unchanged. Five bytes, or none, give an empty text.
    EXPECT_EQ(TICAODG12File::issueDateText(hex("20 19 03 01")), "( 4 ) : 20190301");
    EXPECT_EQ(TICAODG12File::issueDateText(bytesOf("20190301")), "20190301");
    EXPECT_EQ(TICAODG12File::issueDateText(hex("20 19 03 01 00")), "");
    EXPECT_EQ(TICAODG12File::issueDateText({}), "");

    // 5F26 is written as four raw bytes, so dateOfIssue takes the "( 4 )" form. Here the list
    // names the template tag A0 itself, and the template holds 5F1A names behind the count 02 01
    // 02.
    const Bytes data = tlv(
        0x6C, cat({tlv(0x5C, hex("5F19 5F26 A0 5F1B 5F1C 5F1D 5F1E 5F55 5F56")),
                   tlv(0x5F19, "UTOPIA MINISTRY"), hex("5F 26 04 20 19 03 01"),
                   tlv(0xA0, cat({hex("02 01 02"), tlv(0x5F1A, "CHILD<<ONE"), tlv(0x5F1A, "CHILD<<TWO")})),
                   tlv(0x5F1B, "ENDORSED"), tlv(0x5F1C, "TAX"), tlv(0x5F1D, hex("FF D8 FF")),
                   tlv(0x5F1E, hex("FF D8 00")), tlv(0x5F55, "20190301123000"), tlv(0x5F56, "SN-1")}));
    const auto f = TICAODG12File::Create(data);
    EXPECT_TRUE(f->Errors().empty());
    EXPECT_EQ(f->issuingAuthority, "UTOPIA MINISTRY");
    EXPECT_EQ(f->dateOfIssue, "( 4 ) : 20190301");
    EXPECT_EQ(f->namesOfOtherPersons, (TAnsiStringArray{"CHILD<<ONE", "CHILD<<TWO"}));
    EXPECT_EQ(f->endorsementsAndObservations, "ENDORSED");
    EXPECT_EQ(f->taxOrExitRequirements, "TAX");
    EXPECT_EQ(f->imageOfFront, hex("FF D8 FF"));
    EXPECT_EQ(f->imageOfRear, hex("FF D8 00"));
    EXPECT_EQ(f->dateAndTimeOfPersonalization, "20190301123000");
    EXPECT_EQ(f->personalizationSystemSerialNumber, "SN-1");

    const auto text =
        TICAODG12File::Create(tlv(0x6C, cat({tlv(0x5C, hex("5F26")), tlv(0x5F26, "20190301")})));
    EXPECT_EQ(text->dateOfIssue, "20190301");

    // The list announces 5F19, but the data holds 5F1B, so the fault reports the announced tag, as
    // in DG11.
    const auto wrong = TICAODG12File::Create(tlv(0x6C, cat({tlv(0x5C, hex("5F19")), tlv(0x5F1B, "X")})));
    expectErrors(*wrong, {{lfeReadError, "Error Reading DG12 field %d  - (TICAODG12File)", 0x5F19, 0}},
                 "DG12");
}

// --- DG14, DG15, EF.CVCA ----------------------------------------------------

TEST(ICAODG14File, DecodesTheSecurityInfosOfOneSet)
{
    auto caKey = testpki::makeEcKey("brainpoolP256r1");
    // Infos are kept in SET order and typed by their OID. The one with the unknown OID is left
    // out, so four of the five remain.
    const Bytes infos = set({
        seq({oid("2.23.136.1.1.5"), integer(1), oid("0.4.0.127.0.7.1.1.4.1.3")}),  // AA, ECDSA SHA-256
        seq({oid("0.4.0.127.0.7.2.2.1.2"), spki(caKey.get()), integer(1)}),        // CA public key
        seq({oid("0.4.0.127.0.7.2.2.3.2.4"), integer(1), integer(1)}),             // CA, ECDH AES-256
        seq({oid("0.4.0.127.0.7.2.2.2"), integer(1)}),                             // TA
        seq({oid("1.2.3.4"), integer(1)}),                                         // unknown: skipped
    });
    const auto dg14 = TICAODG14File::Create(tlv(0x6E, infos));
    const auto& list = dg14->securityInfos();
    ASSERT_EQ(list.size(), 4u);

    const auto* aa = dynamic_cast<TActiveAuthenticationInfo*>(list[0].get());
    ASSERT_NE(aa, nullptr);
    // The algorithm and digest come from the AA protocol OID 0.4.0.127.0.7.1.1.4.1.3 given as the
    // third element.
    EXPECT_EQ(aa->getAlgo(), "ECDSA");
    EXPECT_EQ(aa->getDigest(), "SHA256");

    const auto* caPk = dynamic_cast<TChipAuthenticationPublicKeyInfo*>(list[1].get());
    ASSERT_NE(caPk, nullptr);
    ASSERT_NE(caPk->pubKey, nullptr);
    // 1.2.840.10045.2.1 is the standard ecPublicKey OID, taken from the SubjectPublicKeyInfo.
    EXPECT_EQ(caPk->pubKey->algOID(), "1.2.840.10045.2.1");
    EXPECT_EQ(caPk->pubKey->key(), encodedPublicKey(caKey.get()));
    EXPECT_EQ(caPk->keyID, 1);

    const auto* ca = dynamic_cast<TChipAuthenticationInfo*>(list[2].get());
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->version, 1);
    EXPECT_EQ(ca->keyid, 1);
    EXPECT_NE(dynamic_cast<TTerminalAuthenticationInfo*>(list[3].get()), nullptr);
    EXPECT_TRUE(dg14->Errors().empty());
}

TEST(ICAODG14File, ContentOtherThanOneSetHoldsNoInfos)
{
    const Bytes pace = seq({oid("0.4.0.127.0.7.2.2.4.2.2"), integer(2), integer(13)});
    const Bytes g1CardAccess = hex("3114 3012 060A04007F00070202040202 020102 02010D");
    // The hex is one SET holding a single PACE info (OID, version 2, parameter 13), so exactly one
    // info results.
    EXPECT_EQ(TICAODG14File::Create(tlv(0x6E, g1CardAccess))->securityInfos().size(), 1u);
    // A bare SEQUENCE, two SETs in a row, no content, or a SET announcing 5 bytes but holding 2:
    // each gives an empty list.
    for (const Bytes& content : {seq({pace}), cat({set({pace}), set({pace})}), Bytes{}, hex("31 05 30 03")})
        EXPECT_TRUE(TICAODG14File::Create(tlv(0x6E, content))->securityInfos().empty());
}

TEST(ICAODG15File, HoldsTheActiveAuthenticationKey)
{
    auto ec = testpki::makeEcKey("prime256v1");
    const auto ecFile = TICAODG15File::Create(tlv(0x6F, spki(ec.get())));
    ASSERT_NE(ecFile->fPubKey, nullptr);
    EXPECT_EQ(ecFile->fPubKey->algName(), "ecPublicKey");
    EXPECT_EQ(ecFile->fPubKey->key(), encodedPublicKey(ec.get()));
    // asRawKey().raw is the whole DER SubjectPublicKeyInfo, while key() is only the encoded public
    // key inside it.
    EXPECT_EQ(ecFile->fPubKey->asRawKey().raw, spki(ec.get()));

    auto rsa = testpki::makeRsaKey(1024);
    const auto rsaFile = TICAODG15File::Create(tlv(0x6F, spki(rsa.get())));
    EXPECT_EQ(rsaFile->fPubKey->algName(), "rsaEncryption");
    const Bytes modulus = rsaFile->fPubKey->key();
    ASSERT_EQ(modulus.size(), 129u);  // 1024 bits with the leading 00 of a positive INTEGER
    EXPECT_EQ(modulus[0], 0x00);

    // No key bytes, or a value that cannot be read: an empty key, never none.
    for (const char* bytes : {"6F 00", "6F FF 30 00"}) {
        const auto empty = TICAODG15File::Create(hex(bytes));
        ASSERT_NE(empty->fPubKey, nullptr) << bytes;
        EXPECT_EQ(empty->fPubKey->algOID(), "") << bytes;
        EXPECT_TRUE(empty->fPubKey->key().empty()) << bytes;
    }
}

// Only the bytes are kept, with no decoding of the references. The 0x42 tag is still checked, so a
// file starting with 0x43 throws ETLVException.
TEST(CVCAFile, KeepsItsBytesOnly)
{
    // Two certification authority references, zero padded.
    const Bytes bytes = cat({tlv(0x42, "UTCVCA00001"), tlv(0x42, "UTCVCA00002"), Bytes(10, 0x00)});
    const auto file = TCVCAFile::Create(bytes);
    EXPECT_EQ(file->rawBytes(), bytes);
    // outerLength is the value length of the first 0x42 object, the 11 characters of
    // "UTCVCA00001". The second reference and the padding are not counted.
    EXPECT_EQ(file->outerLength(), 11);
    EXPECT_TRUE(file->Errors().empty());
    EXPECT_THROW(TCVCAFile::Create(tlv(0x43, "UTCVCA00001")), ETLVException);
}
