// The chip result as the program holds it: when it counts for a verdict,
// where its values come from, and its photo.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <string>

#include "app/clients/uSorvaneResultData.h"

using namespace velmora;

namespace {

// The check rows of a read with every integrity check passed; `failing`
// names one whose state is FAILED (2) instead.
std::string checkRows(const std::string& failing = {})
{
    std::string rows;
    for (const char* uid :
         {"comsid-crosscheck", "kova-cert-data-check", "kova-integrity-data-check", "sod-dg-val-pa"}) {
        const bool passed = failing != uid;
        if (!rows.empty()) rows += ",";
        rows += std::string(R"({"uid":")") + uid + R"(","performed":true,"ostateint":)" +
                (passed ? "3" : "2") + "}";
    }
    return "[" + rows + "]";
}

std::string document(const std::string& access = "BAP", const std::string& checks = checkRows(),
                     const std::string& ef = R"({"COM":"60","SOD":"77"})")
{
    return R"({"scan":{"accessmethod":")" + access + R"("},"rawinfo":{"EF":)" + ef + R"(},"checksitems":)" +
           checks +
           R"(,"generalproperties":[{"id":"age","value":"44"},{"id":"gender","value":"Female"},)"
           R"({"id":"gender-code","value":"F"},{"id":"birthdate-raw","value":"1980-05-17T00:00:00"}]})";
}

TEST(ChipResult, CountsOnlyWithChipDataAndPassedIntegrityChecks)
{
    struct Case {
        const char* what;
        std::string doc;
        bool csca;
        bool valid;
    };
    const Case cases[] = {
        {"all passed", document(), false, true},
        {"empty document", "{}", false, false},
        {"error document", R"({"iserror":true})", false, false},
        {"no COM", document("BAP", checkRows(), R"({"SOD":"77"})"), false, false},
        {"unknown access", document("Unknown"), false, false},
        {"passive authentication failed", document("BAP", checkRows("sod-dg-val-pa")), false, false},
        {"signature failed", document("BAP", checkRows("kova-integrity-data-check")), false, false},
        {"COM and SOD differ", document("BAP", checkRows("comsid-crosscheck")), false, false},
        {"no check rows", document("BAP", "[]"), false, false},
        {"CSCA failed, no trust store", document("BAP", checkRows("kova-cert-data-check")), false, true},
        {"CSCA failed with a trust store", document("BAP", checkRows("kova-cert-data-check")), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TSorvaneResult result(c.doc, TChipChecksRequired{c.csca});
        EXPECT_EQ(result.IsValid(), c.valid);
    }
    TSorvaneResult noChecks(document("BAP", "[]"));
    EXPECT_TRUE(noChecks.hasChipData());
}

TEST(ChipResult, ValuesComeFromTheChipMrzFirstAndTheGenderAsItsCode)
{
    const std::string withMrz =
        R"({"scan":{"accessmethod":"BAC","mrzparsed":{"data":{"age":31},)"
        R"("rawparts":[{"id":"sex","val":"M"},{"id":"nationality","val":"UTO"}]}},)"
        R"("generalproperties":[{"id":"age","value":"44"},{"id":"nationality","value":"XXX"}]})";
    TSorvaneResult mrz(withMrz);
    EXPECT_EQ(mrz.findValue("age"), "31");
    EXPECT_EQ(mrz.findValue("gendercode", "sex"), "M") << "the raw parts' second key is the fall-back";
    EXPECT_EQ(mrz.findValue("nationality"), "UTO");
    EXPECT_EQ(mrz.findValue("missing"), "");

    TSorvaneResult licence(document());
    EXPECT_EQ(licence.findValue("age"), "44");
    EXPECT_EQ(licence.findValue("gendercode", "gender"), "F");
    EXPECT_EQ(licence.findDateValue("birthdate"), "17-05-1980");
}

TEST(ChipResult, IssuesAndPhotos)
{
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    QByteArray b64 = jpeg.toBase64();
    for (int at = 76; at < b64.size(); at += 80) b64.insert(at, "\\r\\n");  // JSON escapes of CR LF

    const std::string doc = R"({"issues":[{"desc":"first","breaks":false},{"desc":"second","breaks":true}],)"
                            R"("photos":[{"width":8,"height":6,"data":")" +
                            b64.toStdString() + R"("},{"data":"not base64!"}]})";
    TSorvaneResult result(doc);
    EXPECT_TRUE(result.HasError());
    EXPECT_TRUE(result.HasBreakingError());
    EXPECT_EQ(result.issuedump(false), "first\r\nsecond");
    EXPECT_EQ(result.issuedump(true), "second");
    ASSERT_TRUE(result.hasPhoto());
    EXPECT_EQ(result.firstPhotoJpeg(), jpeg);
    EXPECT_TRUE(result.ResultData().photos[1].jpegBytes().isEmpty());
}

TEST(ChipResult, TextThatIsNoJsonObjectRaises)
{
    EXPECT_ANY_THROW(TSorvaneResult("{broken"));
    EXPECT_ANY_THROW(TSorvaneResult("[1,2]"));
}

}  // namespace
