// Whole chip reads through the exports only: the test chip as a card behind
// pcscd + vpcd (scripts/chip-rig), read with BAC and with PACE, the result
// document handed to the host's callback with progress before it; a
// passport with a hostile face; a licence with BAP; a wrong MRZ.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lds_fixtures.h"
#include "sorvane_host.h"
#include "test_chip.h"
#include "tests/chip_reading/support/image_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"
#include "tests/support/child_processes.h"
#include "vpcd_card.h"

namespace {

using testchip::Bytes;

// Drives whole chip reads through the library's exported functions against a test chip presented
// as a card in a virtual reader. Host collects the result and progress callbacks under one mutex,
// and readThroughExports restarts the library, registers those callbacks, sets the access mode,
// starts ReadNFC and blocks until one result has arrived. Every test first checks that the chip
// rig is usable, then inserts a card built from a profile of files, reads it and parses the JSON
// document the result callback delivered. The checks cover the document's shape, the progress
// steps, how hostile face images are reported, BAP on a licence and a wrong MRZ.
const std::string kReader = testchip::VpcdOptions{}.reader;
// The chip's access key: document number, birth date and expiry with their check digits, the same
// fields as kHostMrz's second line.
const std::string kKeyMrz = "L898902C<369080619406236";
// Passed to ReadNFC as the host would scan it, two lines split by CR LF.
const std::string kHostMrz =
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<\r\nL898902C<3UTO6908061F9406236ZE184226B<<<<<10";

struct Host {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> results;
    std::vector<double> overall;
    std::vector<std::string> titles;

    // The text is copied by its length, so it need not end in a NUL; notify_all wakes the waiter
    // in readThroughExports.
    static void onResult(const char* text, int32_t length, void* user)
    {
        auto* h = static_cast<Host*>(user);
        std::lock_guard<std::mutex> lock(h->m);
        h->results.emplace_back(text, static_cast<std::size_t>(length));
        h->cv.notify_all();
    }
    // Only the overall fraction and the message are kept; the second number is ignored and nobody
    // waits on progress, so there is no notify.
    static void onProgress(double overall, double, const char* msg, int32_t length, void* user)
    {
        auto* h = static_cast<Host*>(user);
        std::lock_guard<std::mutex> lock(h->m);
        h->overall.push_back(overall);
        h->titles.emplace_back(msg, static_cast<std::size_t>(length));
    }
};

// EF.COM, DG1 (and DG2 when given) and an EF.SOD over them signed by a
// fresh document signer.
std::map<uint16_t, Bytes> passportFiles(const Bytes& dg2 = {})
{
    // DG1 is built from the same MRZ as kHostMrz, so a successful read reports ERIKSSON.
    const Bytes dg1 = testchip::lds::dg1(
        "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C<3UTO6908061F9406236ZE184226B<<<<<10");
    auto key = testpki::makeEcKey();
    auto cert = testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test DS"), key.get(), nullptr,
                                         nullptr);
    // The signed hashes cover DG1 and DG2 only when DG2 is given, matching the files the chip
    // offers.
    std::map<int, Bytes> hashes{{1, testpki::sha256(dg1)}};
    if (!dg2.empty()) hashes[2] = testpki::sha256(dg2);
    const Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid, hashes);
    std::map<uint16_t, Bytes> files{
        {0x011E, testchip::lds::efCom(dg2.empty() ? Bytes{0x61} : Bytes{0x61, 0x75})},
        {0x0101, dg1},
        {0x011D, testpki::efSodFile(testpki::signedData(lds, cert.get(), key.get()))},
    };
    if (!dg2.empty()) files[0x0102] = dg2;
    return files;
}

// A fresh start of the library, one read from the virtual reader with the
// given access mode, and its one result awaited.
void readThroughExports(const SorvaneLib& k, Host& host, int32_t accessMode)
{
    // Done before init gives each read a fresh library even if an earlier test left one running.
    k.Done();
    ASSERT_EQ(0, k.init());
    ASSERT_EQ(0, k.SetNFCResultCallBack(&Host::onResult, &host));
    ASSERT_EQ(0, k.SetProgressCallBack(&Host::onProgress, &host));
    ASSERT_EQ(0, k.SetAccessMode(accessMode));
    ASSERT_GE(k.DeviceCount(), 1);
    // ASSERT failures here only leave this function; callers check HasFatalFailure before going
    // on.
    ASSERT_EQ(0, k.ReadNFC(kHostMrz.data(), static_cast<int32_t>(kHostMrz.size()), kReader.data(),
                           static_cast<int32_t>(kReader.size())));
    std::unique_lock<std::mutex> lock(host.m);
    // Waits with no timeout, so a read that never reports hangs the test.
    host.cv.wait(lock, [&] { return !host.results.empty(); });
}

// accessMode goes to SetAccessMode, pace adds PACE to the chip, and method is a text the result
// document must contain.
struct Access {
    const char* name;
    int32_t accessMode;
    bool pace;
    const char* method;
};

}  // namespace

class ExportsChipRead : public ::testing::TestWithParam<Access> {};

TEST_P(ExportsChipRead, APassportThroughTheExports)
{
    const Access& access = GetParam();
    const SorvaneLib& k = sorvane();
    ASSERT_TRUE(k.ok()) << k.error;
    const std::string problem = testchip::chipRigProblem(kReader);
    ASSERT_TRUE(problem.empty()) << problem;

    std::map<uint16_t, Bytes> files = passportFiles();
    std::vector<testchip::PaceProtocol> protocols;
    if (access.pace) {
        // The one protocol goes both into EF.CardAccess (011C) and into the profile, so what the
        // chip advertises matches what it accepts.
        protocols.push_back({{0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x04, 0x02, 0x02}, 13});
        files[0x011C] = testchip::lds::cardAccess(protocols);
    }
    testchip::Profile profile = testchip::passportProfile(files, kKeyMrz);
    if (access.pace) {
        profile.applications[0].access = testchip::Access::Pace;
        profile.pace = protocols;
    }
    testchip::TestChip chip(profile);
    testchip::VpcdCard card(chip);
    std::string error;
    ASSERT_TRUE(card.insert(error)) << error;

    Host host;
    readThroughExports(k, host, access.accessMode);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(0, k.Done());
    ASSERT_EQ(1u, host.results.size());
    const std::string& text = host.results[0];
    // Parsed with exceptions off; bad text gives a non-object and fails the next check.
    // ordered_json keeps the members in the order they came.
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text;
    std::vector<std::string> members;
    for (const auto& item : doc.items()) members.push_back(item.key());
    EXPECT_EQ((std::vector<std::string>{"scan", "issues", "photos", "rawinfo", "generalproperties",
                                        "checksitems", "detailsitems"}),
              members)
        << text;
    EXPECT_FALSE(doc.contains("iserror")) << text;
    EXPECT_NE(std::string::npos, text.find("ERIKSSON")) << text;
    EXPECT_NE(std::string::npos, text.find(access.method)) << text;

    // The session's own steps come in order and never go back (a file's
    // reports may: a file's size is known only after its first bytes).
    const std::vector<std::string> steps = {"NFC Session Start",         "Setup Access",
                                            "Read Security Information", "Read And process files",
                                            "Process Authentication",    "done"};
    std::vector<std::string> seen;
    double last = 0;
    for (std::size_t i = 0; i < host.titles.size(); ++i) {
        // Only the session's own step titles are checked; per-file titles are skipped, and repeats
        // of one step are folded into one entry.
        if (std::find(steps.begin(), steps.end(), host.titles[i]) == steps.end()) continue;
        EXPECT_LE(last, host.overall[i]) << host.titles[i];
        last = host.overall[i];
        if (seen.empty() || seen.back() != host.titles[i]) seen.push_back(host.titles[i]);
    }
    EXPECT_EQ(steps, seen);
    EXPECT_EQ("done", host.titles.back());
    EXPECT_DOUBLE_EQ(1.0, host.overall.back());
}

// Each case is named by its param's name field.
INSTANTIATE_TEST_SUITE_P(Access, ExportsChipRead,
                         ::testing::Values(Access{"Bac", 1, false, "BAC"}, Access{"Pace", 2, true, "PACE"}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// A ParseMRZ callback that stores the text, by length, in the std::string passed as user.
void capture(const char* text, int32_t length, void* user)
{
    static_cast<std::string*>(user)->assign(text, static_cast<std::size_t>(length));
}

}  // namespace

// A hostile face in DG2: high-throughput code-blocks (which overflow a
// buffer in the platform's decoder) or hundreds of faces. The read goes on
// to a result document with DG1's data and a fault reported for the picture, and
// leaves no picture helper behind.
struct HostileFace {
    const char* name;
    Bytes dg2;
    const char* fault;  // a text of the fault the document reports
};

class ExportsHostileFace : public ::testing::TestWithParam<HostileFace> {};

TEST_P(ExportsHostileFace, AHostileFaceIsReportedAndTheReadGoesOn)
{
    const SorvaneLib& k = sorvane();
    ASSERT_TRUE(k.ok()) << k.error;
    const std::string problem = testchip::chipRigProblem(kReader);
    ASSERT_TRUE(problem.empty()) << problem;
    testchip::TestChip chip(testchip::passportProfile(passportFiles(GetParam().dg2), kKeyMrz));
    testchip::VpcdCard card(chip);
    std::string error;
    ASSERT_TRUE(card.insert(error)) << error;

    Host host;
    readThroughExports(k, host, 1);
    if (::testing::Test::HasFatalFailure()) return;
    EXPECT_EQ(0, k.Done());
    // Runs after Done, so any child process still alive is one the read left behind.
    EXPECT_TRUE(test_support::noChildLeft()) << "a picture helper is left";
    ASSERT_EQ(1u, host.results.size());
    const std::string& text = host.results[0];
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text.substr(0, 2000);
    EXPECT_FALSE(doc.contains("iserror"));
    EXPECT_NE(std::string::npos, text.find("ERIKSSON"));
    // DG2 still counts as read even though its picture is refused.
    EXPECT_EQ(doc["scan"]["readdgs"], nlohmann::ordered_json::array({1, 2}));
    bool reported = false;
    for (const auto& i : doc["issues"])
        reported = reported || i.value("desc", "").find(GetParam().fault) != std::string::npos;
    EXPECT_TRUE(reported) << doc["issues"].dump().substr(0, 2000);
    // A photo entry is kept, with empty data in place of the picture.
    ASSERT_FALSE(doc["photos"].empty());
    EXPECT_EQ(doc["photos"][0].value("data", "?"), "");
}

// 400 faces, each a 98-byte JPEG 2000 header of a 4 x 4-block picture: the
// first four go to the decoder (and are refused), the rest are kept as
// bytes.
Bytes manyFacesGroup()
{
    chipfix::FaceSpec face;
    face.imageDataType = 1;
    // A JPEG 2000 header alone, repeated 400 times in one facial record.
    face.imageData = chipfix::j2kHeaderOnly(chipfix::j2kPicture(480, 640, 3, {5, 2, 1, 1}));
    return chipfix::faceDataGroup(
        {chipfix::bioTemplate(chipfix::facialRecord(std::vector<chipfix::FaceSpec>(400, face)))});
}

INSTANTIATE_TEST_SUITE_P(
    Faces, ExportsHostileFace,
    ::testing::Values(HostileFace{"HighThroughputBlocks", chipfix::highThroughputFaceGroup(),
                                  "DG2: Face image 0 does not decode"},
                      HostileFace{
                          "FourHundredFaces", manyFacesGroup(),
                          "DG2: Face image 399 is not decoded: over the 4 pictures a data group may decode"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportsLicenceRead, ALicenceWithBap)
{
    const SorvaneLib& k = sorvane();
    ASSERT_TRUE(k.ok()) << k.error;
    const std::string problem = testchip::chipRigProblem(kReader);
    ASSERT_TRUE(problem.empty()) << problem;
    k.Done();
    ASSERT_EQ(0, k.init());

    const std::string line = "D1NLD11234567890ABCDEFGHIJKLM5";
    std::string parsed;
    // The licence line is parsed first so the chip can be given the same access key the library
    // derives from it.
    ASSERT_EQ(0, k.ParseMRZ(line.data(), static_cast<int32_t>(line.size()), capture, &parsed));
    const auto mrzDoc = nlohmann::json::parse(parsed, nullptr, false);
    ASSERT_TRUE(mrzDoc.is_object()) << parsed;
    ASSERT_EQ("NFC_EDL", mrzDoc.value("nfctypeid", "")) << parsed;
    const std::string key = mrzDoc["status"].value("kmrzfixed", "");
    ASSERT_FALSE(key.empty()) << parsed;

    // The licence's EF.COM is file 001E and lists no data groups.
    testchip::TestChip chip(testchip::licenceProfile({{0x001E, testchip::lds::efCom({})}}, key));
    testchip::VpcdCard card(chip);
    std::string error;
    ASSERT_TRUE(card.insert(error)) << error;

    Host host;
    // No access mode or progress callback is set here, unlike readThroughExports.
    ASSERT_EQ(0, k.SetNFCResultCallBack(&Host::onResult, &host));
    ASSERT_GE(k.DeviceCount(), 1);
    ASSERT_EQ(0, k.ReadNFC(line.data(), static_cast<int32_t>(line.size()), kReader.data(),
                           static_cast<int32_t>(kReader.size())));
    {
        std::unique_lock<std::mutex> lock(host.m);
        host.cv.wait(lock, [&] { return !host.results.empty(); });
    }
    EXPECT_EQ(0, k.Done());
    ASSERT_EQ(1u, host.results.size());
    const std::string& text = host.results[0];
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text;
    EXPECT_FALSE(doc.contains("iserror")) << text;
    EXPECT_EQ(line, doc["scan"].value("inputmrz", "")) << text;
    // The chip was opened with BAP: EXTERNAL AUTHENTICATE, then EF.COM
    // under secure messaging.
    bool authenticated = false, securedRead = false;
    for (const testchip::Exchange& x : chip.exchanges()) {
        // An EXTERNAL AUTHENTICATE whose response holds more than a status word, and after it a
        // READ BINARY under secure messaging, show BAP was used.
        if (x.plain && x.plain->ins == 0x82 && x.response.size() > 2) authenticated = true;
        if (authenticated && x.secured && x.plain && x.plain->ins == 0xB0) securedRead = true;
    }
    EXPECT_TRUE(authenticated);
    EXPECT_TRUE(securedRead);
    EXPECT_EQ("60125f0104303130375f36063034303030305c00", doc["rawinfo"]["EF"].value("COM", "")) << text;
    // The program counts a chip result only when the access method is known.
    EXPECT_EQ("BAP", doc["scan"].value("accessmethod", "")) << text;
}

TEST(ExportsWrongMrz, AWrongMrzGivesNoChipData)
{
    const SorvaneLib& k = sorvane();
    ASSERT_TRUE(k.ok()) << k.error;
    const std::string problem = testchip::chipRigProblem(kReader);
    ASSERT_TRUE(problem.empty()) << problem;
    testchip::TestChip chip(testchip::passportProfile(passportFiles(), kKeyMrz));
    testchip::VpcdCard card(chip);
    std::string error;
    ASSERT_TRUE(card.insert(error)) << error;
    k.Done();
    ASSERT_EQ(0, k.init());
    Host host;
    ASSERT_EQ(0, k.SetNFCResultCallBack(&Host::onResult, &host));
    // Another document's MRZ, valid in itself.
    const std::string mrz =
        "P<UTOSMITH<<JOHN<<<<<<<<<<<<<<<<<<<<<<<<<<<<\nX123456785UTO8001014M3012316<<<<<<<<<<<<<<04";
    ASSERT_GE(k.DeviceCount(), 1);
    ASSERT_EQ(0, k.ReadNFC(mrz.data(), static_cast<int32_t>(mrz.size()), kReader.data(),
                           static_cast<int32_t>(kReader.size())));
    {
        std::unique_lock<std::mutex> lock(host.m);
        host.cv.wait(lock, [&] { return !host.results.empty(); });
    }
    EXPECT_EQ(0, k.Done());
    ASSERT_EQ(1u, host.results.size());
    // The document with the failed access in its issues, nothing of the chip.
    const std::string& text = host.results[0];
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text;
    EXPECT_FALSE(doc["issues"].empty()) << text;
    EXPECT_EQ("", doc["scan"].value("chipmrz", "?")) << text;
    EXPECT_TRUE(doc["rawinfo"]["EF"].empty()) << text;
    EXPECT_TRUE(doc["photos"].empty()) << text;
    EXPECT_EQ(std::string::npos, text.find("ERIKSSON"));
    // No exchange was secured, so access never got as far as secure messaging.
    for (const testchip::Exchange& x : chip.exchanges()) EXPECT_FALSE(x.secured);
}
