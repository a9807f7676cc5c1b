// Reader errors, the read-session result and the scan-session bundle.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chip_reading/core/uTagError.h"
#include "chip_reading/result/uReadSessionResult.h"
#include "chip_reading/result/uScanSessionResult.h"
#include "result_fixtures.h"

using namespace sorvane;

TEST(TagError, DescribesItself)
{
    struct Case {
        TTagError error;
        bool breaking;
        const char* text;
    };
    // Every case's error is made with `breaking` false. `addError`'s flag decides "Breaks" in the
    // stored copy, and the case's own error stays false. For `tetAuthError`, p1 10 prints
    // "(aeNoMasterList)", while 99 prints empty parentheses.
    const Case cases[] = {
        {newTagError(tetCantSelectApplication, "Cannot select application on Chip", -1, -1), true,
         "tetCantSelectApplication : Cannot select application on Chip, p1=-1, p2=-1, Breaks = True"},
        {newTagError(tetAuthError, "x", 10, 3), true,
         "tetAuthError (aeNoMasterList) : x, p1=10, p2=3, Breaks = True"},
        {newTagError(tetAuthError, "y", 99, 0), false, "tetAuthError () : y, p1=99, p2=0, Breaks = False"},
        {newTagError(tetResponseError, "File not found", 0x6A, 0x82), false,
         "tetResponseError : File not found, p1=106, p2=130, Breaks = False"},
        {newTagError(tetAccescControlFailed, "", -1, -1), true,
         "tetAccescControlFailed : , p1=-1, p2=-1, Breaks = True"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.error.breaking);
        TReadSessionResult result;
        result.addError(c.error, c.breaking);
        EXPECT_EQ(c.text, result.internalErrorList.back().description());
    }
    const std::pair<TTagErrorType, const char*> names[] = {
        {tetNoError, "tetNoError"},
        {tetD087Malformed, "tetD087Malformed"},
        {tetBacFailed, "tetBacFailed"},
        {tetInvalidResponseMac, "tetInvalidResponseMac"},
        {tetCantSelectFileOnChip, "tetCantSelectFileOnChip"},
    };
    // `tagErrorTypeName` gives each enum's own name.
    for (const auto& [type, name] : names) EXPECT_EQ(name, tagErrorTypeName(type));
    EXPECT_TRUE(noTagError().isOK());
    EXPECT_TRUE(newTagError(tetProcessError, "", -1, -1).isError());
}

TEST(ReadSessionResult, ListsErrorsAndUnreadGroups)
{
    TReadSessionResult result;
    std::vector<std::string> log;
    // `addError` and `addAuthError` each send one log line through `LogCallBack`, beginning with
    // "Add Error ".
    result.LogCallBack = [&](const std::string& l, const std::string&, const std::string& d) {
        log.push_back(l + d);
    };
    result.addError(newTagError(tetCOMFileNotRead, "", -1, -1), true);
    // `addAuthError` stores a `tetAuthError` with p1 10 and p2 3, which is what `dumpErrors`
    // prints. `dumpErrors` gives a header with the count, then each description indented, all
    // ending in CR LF.
    result.addAuthError("m", 10, false, 3);
    EXPECT_EQ(
        "Issues / Errors in session (2) : \r\n"
        "  - tetCOMFileNotRead : , p1=-1, p2=-1, Breaks = True\r\n"
        "  - tetAuthError (aeNoMasterList) : m, p1=10, p2=3, Breaks = False\r\n",
        result.dumpErrors());
    EXPECT_EQ(2u, log.size());
    EXPECT_EQ(0u, log[0].find("Add Error "));

    result.comDGs = {1, 2, 3, 11};
    result.suppDGs = {1, 2, 7, 11};
    result.setRawDG(1, {0x61});
    result.setRawDG(11, {0x6B});
    // Groups both in COM {1,2,3,11} and supported {1,2,7,11} are {1,2,11}. Removing the read ones,
    // 1 and 11, leaves {2}. 3 is unsupported and 7 is not listed in COM.
    EXPECT_EQ(TComDGList{2}, result.getUnreadButSupportedDGs());
    EXPECT_TRUE(result.HasUnreadButSupportedDSs());
    EXPECT_TRUE(result.hasSuppDG(7));
    EXPECT_FALSE(result.hasSuppDG(3));

    // With errors present, the error JSON is a one-key object with "iserror" true.
    const auto doc = nlohmann::json::parse(result.errorJSON());
    EXPECT_EQ(1u, doc.size());
    EXPECT_EQ(true, doc.at("iserror"));

    result.accessControlInfo.updateBAC(true, true);
    result.setCOMBytes({1});
    // `clear` empties the errors, COM bytes and group lists and resets the access control method
    // to UNKNOWN.
    result.clear();
    EXPECT_TRUE(result.internalErrorList.empty());
    EXPECT_TRUE(result.comBytes.empty());
    EXPECT_TRUE(result.comDGs.empty());
    EXPECT_EQ(TAccessControlMethod::UNKNOWN, result.accessControlInfo.usedMethod);
}

TEST(ReadSessionResult, SetsTheMrzAndTheDocumentFamily)
{
    const resfix::Td3 holder = resfix::specimen();
    resfix::FakeMrzParser parser;
    parser.add(resfix::mrzOf(holder), resfix::icaoDocument(holder));

    TReadSessionResult result;
    std::string log;
    result.LogCallBack = [&](const std::string& l, const std::string& s, const std::string& d) {
        log += l + s + d;
    };
    result.setMrzParser(parser.parser());
    // Leading blanks and the line breaks are removed, so `ocrMRZ` ends up as the 88-character
    // joined form.
    result.setMRZ("  " + resfix::linesOf(holder) + "\r\n", true);
    // Neither the MRZ nor its key text goes to the log.
    EXPECT_FALSE(log.empty());
    EXPECT_EQ(std::string::npos, log.find(resfix::kmrzOf(holder)));
    EXPECT_EQ(std::string::npos, log.find("ERIKSSON"));
    EXPECT_EQ(resfix::mrzOf(holder), result.ocrMRZ);
    EXPECT_EQ(docICAO, result.docType);
    // `hasResults` turns true only once `comDGs` is filled. It is false again after the fake
    // parser answers the unknown text with the error document and `docType` becomes `docUNKNOWN`.
    EXPECT_FALSE(result.hasResults());  // no EF.COM list yet
    result.comDGs = {1, 2};
    EXPECT_TRUE(result.hasResults());

    result.setMRZ("NOT AN MRZ", true);
    EXPECT_EQ(docUNKNOWN, result.docType);
    EXPECT_FALSE(result.hasResults());
}

TEST(ScanSessionResult, BestMrzIsTheChipsOnlyForPassports)
{
    TReadSessionResult session;
    session.ocrMRZ = "SCANNED";
    class Data : public TDocumentResultData {
    public:
        // The smallest concrete document data: `fromOCR` does nothing, so only the `rawMRZ` set by
        // hand counts.
        Data() : TDocumentResultData(docICAO, {}) {}
        void fromOCR(const std::string&) override {}
    } data;
    data.rawMRZ = "FROM CHIP";
    TScanSessionConfig config;
    const TScanSessionResult bundle(session, data, config);
    EXPECT_EQ("SCANNED", bundle.ocrMRZ);
    // Changing the session's `docType` after the bundle is built changes `getBestMRZ`. The bundle
    // therefore reads the session's type at call time, choosing the chip's MRZ only for `docICAO`.
    session.docType = docEUEDL;
    EXPECT_EQ("SCANNED", bundle.getBestMRZ());
    session.docType = docICAO;
    EXPECT_EQ("FROM CHIP", bundle.getBestMRZ());
}
