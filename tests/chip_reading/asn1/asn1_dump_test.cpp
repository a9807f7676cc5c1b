// The text dump and the optional description files "OID.def" / "APP.def",
// which are read once per process and shared.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "chip_reading/asn1/Asn1ExporterText.h"
#include "chip_reading/asn1/Asn1Parser.h"
#include "tests/chip_reading/support/der_fixtures.h"

using namespace sorvane;
using asn1test::Bytes;
using asn1test::hex;
namespace fs = std::filesystem;

namespace {

// Heading of every dump: column titles, then a rule whose last segment is 70 '=' characters; every
// line of the dump ends in CR LF.
const std::string kHeader =
    "Offset| Len  |LenByte|\r\n"
    "======+======+=======+" +
    std::string(70, '=') + "\r\n";
// Blank offset, length and length-byte columns that start each continuation line of a wrapped
// value.
const std::string kCont = "      |      |       |";

// A folder of description files of the test's own; the shared tables are
// pointed at it and back at an empty folder afterwards.
class DescriptionFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // BRELM_TEST_HOME, when set, replaces the system temp directory as the base folder.
        const char* home = std::getenv("BRELM_TEST_HOME");
        const fs::path base = home ? fs::path(home) : fs::temp_directory_path();
        // The process ID and the test name keep concurrent test processes, and different tests of
        // one process, from sharing a folder.
        dir_ = base / ("asn1-defs-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears anything left by an earlier run with the same name, so only files this test
        // writes are seen.
        fs::remove_all(dir_);
        // Creates the folder and its "empty" subfolder in one call; TearDown needs the subfolder
        // to exist.
        fs::create_directories(dir_ / "empty");
        // Points the shared tables at the new folder before the test body writes any file.
        asn1SetDescriptionFolder(dir_.string());
    }
    void TearDown() override
    {
        // The tables leave the folder before it is deleted, so later tests see no descriptions at
        // all rather than files of this test.
        asn1SetDescriptionFolder((dir_ / "empty").string());
        fs::remove_all(dir_);
    }
    void write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps CR LF and every other byte exactly as given; the temporary stream
        // closes at the end of the statement, so the file is complete before the next call.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
    fs::path dir_;
};

Bytes dsCertificate()
{
    // Built once per process: key generation and signing run on the first call only, and each call
    // returns the same DER.
    static const Bytes der = [] {
        auto csca = asn1test::makeEcKey("brainpoolP256r1", true);
        auto cscaCert = asn1test::makeCert(csca.get(), "CSCA", nullptr, nullptr, true);
        auto ds = asn1test::makeEcKey("prime256v1");
        // A DS certificate issued and signed by the CSCA key; only its DER is kept.
        return asn1test::certDer(asn1test::makeCert(ds.get(), "DS", csca.get(), cscaCert.get(), false).get());
    }();
    return der;
}

int countElements(const TBrelmASN1Tag& tag)
{
    // The virtual root above the top-level elements holds no bytes of its own and is not counted.
    int n = tag.isVirtual() ? 0 : 1;
    for (const auto& child : tag.Nodes()) n += countElements(*child);
    return n;
}

}  // namespace

TEST_F(DescriptionFiles, DumpOfAFixedStructure)
{
    // Keys in OID.def are dotted object identifiers; keys in APP.def are the identifier bytes in
    // hex, so 61 is APPLICATION 1 constructed and 5F1F is APPLICATION 31.
    write("OID.def", "1.2.840.113549.1.1.1,RSA encryption\r\n");
    write("APP.def", "61,Passport data\r\n5F1F,MRZ\r\n");

    // The SEQUENCE length 0x57 = 87 is 11 (OID) + 7 (BIT STRING) + 7 (APPLICATION 1) + 15
    // (UTCTime) + 42 (OCTET STRING of 40) + 5 (context [0]), which places them at offsets 2, 13,
    // 20, 27, 42 and 84.
    Bytes der =
        hex("30 57"
            " 06 09 2A 86 48 86 F7 0D 01 01 01"
            " 03 05 00 30 02 05 00"
            " 61 05 5F 1F 02 41 42"
            " 17 0D 32 33 31 31 31 35 31 31 31 37 31 35 5A"
            " 04 28");
    for (uint8_t b = 0; b < 40; ++b) der.push_back(b);  // starts with 00: not DER
    const Bytes tail = hex("A0 03 02 01 05");
    der.insert(der.end(), tail.begin(), tail.end());

    std::string hexRun;
    // Two upper-case hex digits per byte, 80 digits in all.
    for (uint8_t b = 0; b < 40; ++b) hexRun += asn1HexText(std::span<const uint8_t>(&b, 1), 1);

    // The OCTET STRING's 80 digits wrap as 64 then 16: at level 1 the continuation indent is six
    // spaces instead of three and the width drops from 67 to 64. The BIT STRING's child starts at
    // 16, after the unused-bits byte at 15.
    const std::string expected =
        kHeader +
        "     0|    87|      1|SEQUENCE : \r\n"
        "     2|     9|      1|   OBJECT_IDENTIFIER : [RSA encryption] 1.2.840.113549.1.1.1\r\n"
        "    13|     5|      1|   BIT_STRING : \r\n"
        "    16|     2|      1|      SEQUENCE : \r\n"
        "    18|     0|      1|         NULL : <empty>\r\n"
        "    20|     5|      1|   APPLICATION (1) : \r\n"
        "    22|     2|      1|      APPLICATION (31) : [MRZ] 4142\r\n"
        "    27|    13|      1|   UTC_TIME : 15-11-23 11:17:15 GMT \r\n"
        "    42|    40|      1|   OCTET_STRING : \r\n" +
        kCont + "      " + hexRun.substr(0, 64) + "\r\n" + kCont + "      " + hexRun.substr(64) + "\r\n" +
        "    84|     3|      1|   CONTEXT SPECIFIC (0) : \r\n"
        "    86|     1|      1|      INTEGER : 5\r\n";
    // parseToDump builds its own tree from the bytes; the checks below parse the same bytes
    // through a parser object.
    EXPECT_EQ(TBrelmASN1Parser::parseToDump(der), expected);

    TBrelmASN1Parser p;
    p.ParseASN1(der);
    // TagInfo gives the description found for an OID or identifier, and a constructed element adds
    // its child count; a BIT STRING reports its unused bits, and an element with neither gives
    // empty text.
    EXPECT_EQ(p.getPathTag({0, 0})->TagInfo(), "RSA encryption");
    EXPECT_EQ(p.getPathTag({0, 1})->TagInfo(), "unusedbits 0");
    EXPECT_EQ(p.getPathTag({0, 2})->TagInfo(), "Passport data [1 elements]");
    EXPECT_EQ(p.getPathTag({0})->TagInfo(), "[6 elements]");
    EXPECT_EQ(p.getPathTag({0, 5, 0})->TagInfo(), "");
    // Non-recursive: the element's own line only.
    EXPECT_EQ(asn1DumpText(*p.getPathTag({0, 5}), false),
              kHeader + "    84|     3|      1|   CONTEXT SPECIFIC (0) : \r\n");
    // The virtual root writes no line of its own.
    std::string all;
    // A recursive dump of the root writes the heading and every element, matching parseToDump byte
    // for byte.
    asn1TextDump(p.VirtRootTag(), all, true);
    EXPECT_EQ(all, expected);
}

TEST_F(DescriptionFiles, LongValuesWrapOntoContinuationLines)
{
    // A level-0 OCTET STRING of 40 bytes that do not parse: 80 hex digits on
    // two continuation lines of 67 and 13.
    Bytes der = hex("04 28");
    for (int i = 0; i < 40; ++i) der.push_back(0xFF);
    const std::string digits(80, 'F');
    // At level 0 a value wider than 67 characters leaves the header line empty after the colon and
    // goes on in lines of 67, each indented three spaces: 80 digits give 67 and 13.
    EXPECT_EQ(TBrelmASN1Parser::parseToDump(der), kHeader + "     0|    40|      1|OCTET_STRING : \r\n" +
                                                      kCont + "   " + digits.substr(0, 67) + "\r\n" + kCont +
                                                      "   " + digits.substr(67) + "\r\n");

    // A value of exactly the width stays on the line; one more character wraps.
    for (size_t n : {size_t{67}, size_t{68}}) {
        // An IA5String of n 'x' bytes, shown as text, so its width is n characters.
        Bytes ia5{0x16, static_cast<uint8_t>(n)};
        ia5.insert(ia5.end(), n, 'x');
        const std::string text(n, 'x');
        const std::string line =
            "     0|" + std::string(n == 67 ? "    67" : "    68") + "|      1|IA5_STRING : ";
        // 67 characters stay after "IA5_STRING : "; 68 end the header line and continue as 67 plus
        // one.
        EXPECT_EQ(
            TBrelmASN1Parser::parseToDump(ia5),
            kHeader + line +
                (n == 67 ? text : "\r\n" + kCont + "   " + text.substr(0, 67) + "\r\n" + kCont + "   x") +
                "\r\n");
    }
}

TEST_F(DescriptionFiles, TwoTopLevelElementsGiveNoDump)
{
    // A dump needs exactly one top-level element; two elements or no input at all give an empty
    // string.
    EXPECT_EQ(TBrelmASN1Parser::parseToDump(hex("05 00 05 00")), "");
    EXPECT_EQ(TBrelmASN1Parser::parseToDump({}), "");
}

TEST_F(DescriptionFiles, FilesAreReadOnceAndShared)
{
    write("OID.def", "2.5.29.19,Basic constraints\n");
    const Bytes cert = dsCertificate();
    TBrelmASN1Parser p;
    p.ParseASN1(cert);
    // Over 30 elements, so a read per element or per line would raise the count far beyond one.
    ASSERT_GT(countElements(p.VirtRootTag()), 30);

    // The count is process-wide and other tests load too, so only the change from this point is
    // checked.
    const uint64_t before = asn1DescriptionLoadCount();
    const std::string first = TBrelmASN1Parser::parseToDump(cert);
    EXPECT_NE(first.find("[Basic constraints] 2.5.29.19"), std::string::npos);
    EXPECT_EQ(asn1DescriptionLoadCount(), before + 1) << "one read for the whole dump";

    // A changed file is not read again: the texts stay the same.
    write("OID.def", "2.5.29.19,Changed\n");
    // The rewritten file has no effect because the tables already loaded stay in memory.
    EXPECT_EQ(TBrelmASN1Parser::parseToDump(cert), first);
    EXPECT_EQ(asn1DescriptionLoadCount(), before + 1);

    // Dumps on several threads share one read.
    asn1SetDescriptionFolder(dir_.string());
    std::atomic<int> mismatches{0};
    std::string expected;
    {
        std::vector<std::thread> threads;
        // Each thread writes only its own slot, so the results need no lock; they are compared
        // only after every join.
        std::vector<std::string> results(8);
        for (size_t t = 0; t < results.size(); ++t)
            threads.emplace_back([&, t] {
                // Five dumps per thread give 40 dumps racing for the first read after the folder
                // was set again.
                for (int i = 0; i < 5; ++i) results[t] = TBrelmASN1Parser::parseToDump(cert);
            });
        for (auto& th : threads) th.join();
        for (const auto& r : results)
            if (r != results[0]) ++mismatches;
        expected = results[0];
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_NE(expected.find("[Changed] 2.5.29.19"), std::string::npos);
    // Setting the folder again, even to the same path, dropped the loaded tables: the 40 dumps
    // caused exactly one more read, and that read saw the changed file.
    EXPECT_EQ(asn1DescriptionLoadCount(), before + 2);
}

TEST(Asn1DescriptionTable, FileFormats)
{
    // Each case loads one text and looks up one key; an empty desc means no entry is expected.
    struct Case {
        const char* name;
        std::string bytes;
        const char* key;
        const char* desc;
    } cases[] = {
        {"plain, CR LF", "1.2.3,First\r\n2.5.4.3,Common name\r\n", "2.5.4.3", "Common name"},
        {"LF only", "1.2.3,First\n2.5.4.3,Common name\n", "2.5.4.3", "Common name"},
        {"CR only", "1.2.3,First\r2.5.4.3,Common name", "2.5.4.3", "Common name"},
        {"blanks and tabs trimmed", "  7F61 \t,\t Biometric template  \r\n", "7F61", "Biometric template"},
        {"first comma splits", "5F1F,MRZ, line 1\n", "5F1F", "MRZ, line 1"},
        {"first line wins", "61,One\n61,Two\n", "61", "One"},
        {"line without comma skipped", "61 One\n61,Two\n", "61", "Two"},
        {"UTF-8 byte-order mark",
         "\xEF\xBB\xBF"
         "61,Zo\xC3\xAB\n",
         "61", "Zo\xC3\xAB"},
        {"UTF-16LE",
         std::string("\xFF\xFE"
                     "6\0"
                     "1\0"
                     ",\0"
                     "\xEB\0"
                     "\r\0\n\0",
                     14),
         "61", "\xC3\xAB"},
        {"UTF-16BE",
         std::string("\xFE\xFF\0"
                     "6\0"
                     "1\0"
                     ",\0"
                     "\xEB",
                     10),
         "61", "\xC3\xAB"},
        {"UTF-16LE surrogate pair",
         std::string("\xFF\xFE"
                     "6\0"
                     "1\0"
                     ",\0"
                     "\x3D\xD8\x00\xDE",
                     12),
         "61", "\xF0\x9F\x98\x80"},
        {"key compared exactly", "5f1f,lower\n", "5F1F", ""},
        {"unknown key", "61,One\n", "62", ""},
        {"empty file", "", "61", ""},
    };
    // Cases cover CR LF, LF and CR line ends, blanks and tabs trimmed around both parts, a split
    // at the first comma only, the first of duplicate keys winning, lines without a comma skipped,
    // a UTF-8 byte-order mark dropped, UTF-16 of either byte order (told by its byte-order mark)
    // turned into UTF-8 including a surrogate pair, and case-sensitive keys; the UTF-16 strings
    // give explicit lengths because their zero bytes would end a C string.
    for (const auto& c : cases) {
        // A fresh table per case, so entries of one case never answer another.
        TAsn1DescTable table;
        table.loadText(c.bytes);
        // descFor returns the empty string for a key without an entry.
        EXPECT_EQ(table.descFor(c.key), c.desc) << c.name;
    }

    TAsn1DescTable missing;
    missing.loadText("61,One\n");
    // A file that cannot be opened still discards the entries loaded before it.
    missing.loadFile("/nonexistent/APP.def");
    EXPECT_TRUE(missing.entries().empty());
}
