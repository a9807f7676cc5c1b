// Whole reads through the real MRZ client over liblintara.so: the result
// data filled from the host's MRZ and from the chip's DG1 as the MRZ library
// parses them. While the library has no parser for a document kind yet
// (MRZ_Parse answers 8 for a valid text) the read of that kind skips itself.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chip_reading/result/uICAOCardFileDisector.h"
#include "mrz_client/uLintaraHandler.h"
#include "result_fixtures.h"
#include "result_scenarios.h"

using namespace sorvane;
using namespace resfix;

namespace {

constexpr int32_t kNoParser = 8;

lintara::TLintaraHandler& client()
{
    static lintara::TLintaraHandler handler;
    return handler;
}

// Whether the library parses this text as the given kind of document.
bool parses(const std::string& mrz, const std::string& parserType)
{
    const auto result = client().ParseMRZ(mrz);
    return client().LastParseResult() != kNoParser && result && result->IsValid() &&
           result->ParserType() == parserType;
}

}  // namespace

TEST(LintaraRead, Passport)
{
    ASSERT_TRUE(parses(mrzOf(specimen()), "TD3"));
    ASSERT_TRUE(parses(mrzOf(chipHolder()), "TD3"));
    // Nothing of the holder reaches standard output on the way.
    testing::internal::CaptureStdout();
    passportRead(mrzParserOf(client()));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LintaraRead, Licence)
{
    const std::string line = dutchLicenceLine();
    ASSERT_TRUE(parses(line, "EUDL_NLD"));
    testing::internal::CaptureStdout();
    licenceRead(mrzParserOf(client()), line);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(LintaraRead, ErrorDocumentsFillNothing)
{
    // Always answered, with or without document parsers: the error document
    // (invalid characters) is no parse.
    TICAODocumentResultData data(mrzParserOf(client()));
    data.fromOCR("P<UTOeriksson\r\n");
    EXPECT_EQ(data.rawMRZ, "P<UTOeriksson");
    EXPECT_EQ(data.kMRZ, "");
    EXPECT_EQ(data.fullName, "");
    EXPECT_EQ(data.birthDate, 0);
    EXPECT_EQ(data.holderAge(), std::nullopt);

    // A DG1 whose MRZ the library refuses leaves the host's values; its text
    // is still the chip's MRZ, so a comparison with the scanned one fails.
    TICAOCardFileDisector disector(&data);
    const std::string refused(88, '?');
    std::unique_ptr<TDataGroup> dg1 = TICAODG1File::Create(
        chipfix::tlv(0x61, chipfix::tlv(0x5F1F, chipfix::text(refused))), mrzParserOf(client()));
    ASSERT_TRUE(disector.addDataGroup(1, dg1));
    disector.disect();
    EXPECT_EQ(data.rawMRZ, "P<UTOeriksson");
    EXPECT_EQ(data.chipMRZ, TICAODG1File::splitMrzLines(refused));
}
