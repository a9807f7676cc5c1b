#include "session_fixtures.h"

#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "chip_reading/eudl/eudl_file_table.h"
#include "chip_reading/icao/icao_file_table.h"
#include "chip_reading/reader/reader_family_maps.h"
#include "chip_reading/reader/uEUDLReader.h"
#include "chip_reading/reader/uPassportReader.h"
#include "chip_reading/result/uScanSessionResultDataHelper.h"
#include "lds_fixtures.h"
#include "tests/chip_reading/Authentication/auth_fixtures.h"
#include "tests/chip_reading/support/files_fixtures.h"
#include "tests/chip_reading/support/image_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

namespace sessionfix {

namespace {

using testchip::AaSigning;

// The program's keys and certificates, made once.
struct Pki {
    testpki::KeyPtr cscaKey = testpki::makeEcKey();
    testpki::CertPtr csca = testpki::makeCertificate(
        testpki::CertTemplate("C=UT,O=Session Test,CN=Session CSCA").ca(), cscaKey.get(), nullptr, nullptr);
    testpki::KeyPtr dsKey = testpki::makeEcKey();
    testpki::CertPtr ds =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Session Test,CN=Session DS").withSerial(2),
                                 dsKey.get(), csca.get(), cscaKey.get());
    // A CSCA of the same name that the container does not hold, and its signer.
    testpki::KeyPtr otherCscaKey = testpki::makeEcKey();
    testpki::CertPtr otherCsca =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Session Test,CN=Session CSCA").ca(),
                                 otherCscaKey.get(), nullptr, nullptr);
    testpki::KeyPtr forgedDsKey = testpki::makeEcKey();
    testpki::CertPtr forgedDs =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Session Test,CN=Session DS").withSerial(2),
                                 forgedDsKey.get(), otherCsca.get(), otherCscaKey.get());
    std::shared_ptr<EVP_PKEY> rsaAA{testpki::makeRsaKey(1024).release(), EVP_PKEY_free};
    std::shared_ptr<EVP_PKEY> ecAA{testpki::makeEcKey("brainpoolP256r1").release(), EVP_PKEY_free};
    testpki::KeyPtr strayKey = testpki::makeRsaKey(1024);
};

Pki& pki()
{
    static Pki p;
    return p;
}

std::string ecdsaPlainOid(const std::string& digest)
{
    if (digest == "SHA1") return "0.4.0.127.0.7.1.1.4.1.1";
    if (digest == "SHA224") return "0.4.0.127.0.7.1.1.4.1.2";
    if (digest == "SHA384") return "0.4.0.127.0.7.1.1.4.1.4";
    if (digest == "SHA512") return "0.4.0.127.0.7.1.1.4.1.5";
    return "0.4.0.127.0.7.1.1.4.1.3";
}

// A face data group of at least `size` bytes: one JPEG face whose image is
// followed by filler, as large chip portraits are.
Bytes bigFace(std::size_t size)
{
    chipfix::FaceSpec face;
    face.width = 120;
    face.height = 160;
    face.imageData = chipfix::makeJpeg(face.width, face.height);
    if (face.imageData.size() < size) face.imageData.resize(size, 0x00);
    return chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face}))});
}

// A face data group of the drawn face as a JPEG of this quality.
Bytes drawnFace(int quality)
{
    chipfix::FaceSpec face;
    face.width = chipfix::kFaceWidth;
    face.height = chipfix::kFaceHeight;
    face.imageData = chipfix::makeFaceJpeg(quality);
    return chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face}))});
}

// A face data group of one JPEG 2000 face.
Bytes jpeg2000Face()
{
    chipfix::FaceSpec face;
    face.width = 120;
    face.height = 160;
    face.imageDataType = 1;
    face.imageData = chipfix::makeJpeg2000(face.width, face.height, chipfix::J2kKind::jp2Rgb8);
    return chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face}))});
}

std::string uniqueFolder()
{
    static std::atomic<int> counter{0};
    const auto dir = std::filesystem::temp_directory_path() /
                     ("brelm-session-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace

bool isLicence(ChipKind kind)
{
    return kind == ChipKind::BapLicence || kind == ChipKind::PlainLicence;
}

Bytes faceOfNoTemplate()
{
    return filetest::tlv(0x75, Bytes{0x04, 0x03, 0x01, 0x02, 0x03});
}

Bytes faceWithoutRecordHeader()
{
    return chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::makeJpeg(120, 160))});
}

std::string fileId(uint16_t fid)
{
    char text[5];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(fid));
    return text;
}

const sorvane::TTagError* errorWithText(const sorvane::TReadSessionResult& rs, const std::string& msg)
{
    const auto& list = rs.internalErrorList;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const sorvane::TTagError& e) { return e.msg == msg; });
    return it == list.end() ? nullptr : &*it;
}

void expectFaceLostToRefusedOddRead(const sorvane::TReadSessionResult& rs)
{
    const sorvane::TTagError* named = errorWithText(
        rs, "DG2 (Face) (file 0102): the chip refuses READ BINARY past offset 32767 (odd INS B1)");
    ASSERT_NE(nullptr, named) << rs.dumpErrors();
    EXPECT_EQ(0x6D, named->p1);
    EXPECT_EQ(0x00, named->p2);
    EXPECT_FALSE(named->breaking);
    EXPECT_FALSE(rs.rawDGS.contains(2));
    for (int dg : {1, 7, 15}) EXPECT_TRUE(rs.rawDGS.contains(dg)) << dg;
}

void expectWholeCheckedFace(Session& s, const sorvane::TReadSessionResult& rs,
                            sorvane::TScanSessionResult& result)
{
    ASSERT_TRUE(rs.rawDGS.contains(2)) << rs.dumpErrors();
    EXPECT_TRUE(rs.rawDGS.at(2) == s.files.at(0x0102)) << rs.rawDGS.at(2).size() << " bytes";
    EXPECT_EQ(sorvane::asPASSED, rs.authenticationResults.passiveAuth.state);
    sorvane::TScanSessionResultHelper helper(result, s.parser.parser());
    const auto doc = helper.asJSON(true);
    ASSERT_FALSE(doc["photos"].empty());
    EXPECT_FALSE(doc["photos"][0]["data"].get<std::string>().empty()) << "the face is decoded";
}

testchip::Profile Session::buildProfile(Session& s)
{
    const ChipSpec& spec = s.spec;
    std::map<int, Bytes> groups;  // by data-group number
    Bytes comTags;
    testchip::Profile profile;
    if (isLicence(spec.kind)) {
        // The chip's SAI (DG12) is the line's key part, so the MRZ built from
        // it is the scanned line.
        s.hostMrz = resfix::dutchLicenceLine();
        resfix::Licence licence;
        licence.sai = s.hostMrz.substr(1, 28);
        const resfix::ChipFiles f = resfix::licenceFiles(licence);
        s.parser.add(s.hostMrz, resfix::eudlDocument(s.hostMrz, "EUDL_NLD", "1234567890"));
        s.keyMrz = s.parser.parser()(s.hostMrz)->KMRZ();
        s.lastName = licence.surname;
        s.documentNo = licence.documentNumber;
        for (const auto& [name, n] :
             std::map<std::string, int>{{"DG1", 1}, {"DG5", 5}, {"DG6", 6}, {"DG11", 11}, {"DG12", 12}})
            groups[n] = f.at(name);
        comTags = {0x61, 0x67, 0x75, 0x6D, 0x71};
    } else {
        const resfix::Td3 holder = resfix::specimen();
        s.hostMrz = resfix::linesOf(holder);
        const std::string chipMrz = resfix::mrzOf(holder);
        s.parser.add(resfix::mrzOf(holder), resfix::icaoDocument(holder));
        s.keyMrz = resfix::kmrzOf(holder);
        s.lastName = "Eriksson";
        s.documentNo = holder.number;
        const resfix::ChipFiles f = resfix::passportFiles(chipMrz);
        groups[1] = f.at("DG1");
        groups[2] = spec.dg2Size        ? bigFace(spec.dg2Size)
                    : spec.faceQuality  ? drawnFace(spec.faceQuality)
                    : spec.jpeg2000Face ? jpeg2000Face()
                                        : f.at("DG2");
        groups[7] = f.at("DG7");
        EVP_PKEY* chipKey = spec.aa == AaSigning::Ecdsa ? pki().ecAA.get() : pki().rsaAA.get();
        groups[15] = filetest::tlv(0x6F, filetest::spki(spec.foreignAAKey ? pki().strayKey.get() : chipKey));
        comTags = {0x61, 0x75, 0x67, 0x6F};
        if (spec.aa == AaSigning::Ecdsa) {
            groups[14] = filetest::tlv(
                0x6E, filetest::set({filetest::seq({filetest::oid("2.23.136.1.1.5"), filetest::integer(1),
                                                    filetest::oid(ecdsaPlainOid("SHA256"))})}));
            comTags.push_back(0x6E);
        }
        profile.activeAuth = testchip::ActiveAuthKey{spec.aa == AaSigning::Ecdsa ? pki().ecAA : pki().rsaAA,
                                                     spec.aa, "SHA256"};
    }
    const sorvane::TLDSFileTable table =
        isLicence(spec.kind) ? sorvane::eudlFileTable() : sorvane::icaoFileTable();
    const auto tagOf = [&](int n) { return static_cast<uint8_t>(sorvane::familyDG2TAG(table, n)); };
    for (int n : spec.brokenDGs) groups[n] = Bytes{0x53, 0x03, 0x01, 0x02, 0x03};
    for (const auto& [n, content] : spec.groupBytes) groups[n] = content;
    for (const auto& [n, content] : groups)
        if (std::find(comTags.begin(), comTags.end(), tagOf(n)) == comTags.end()) comTags.push_back(tagOf(n));
    comTags.insert(comTags.end(), spec.extraComTags.begin(), spec.extraComTags.end());

    std::map<int, Bytes> hashes;
    for (const auto& [n, content] : groups) {
        hashes[n] = testpki::sha256(content);
        s.signedDGs.push_back(n);
    }
    const bool forged = spec.forgedSigner;
    const Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid, hashes);
    const Bytes sod =
        testpki::efSodFile(testpki::signedData(lds, forged ? pki().forgedDs.get() : pki().ds.get(),
                                               forged ? pki().forgedDsKey.get() : pki().dsKey.get()));

    const uint16_t base = isLicence(spec.kind) ? 0x0000 : 0x0100;
    if (isLicence(spec.kind)) {
        s.files[0x001E] = filetest::tlv(
            0x60, filetest::cat({filetest::tlv(0x5F01, Bytes{0x01, 0x00}), filetest::tlv(0x5C, comTags)}));
    } else {
        s.files[0x011E] = testchip::lds::efCom(comTags);
    }
    for (const auto& [n, content] : groups) s.files[static_cast<uint16_t>(base + n)] = content;
    if (!spec.withoutSod) s.files[static_cast<uint16_t>(base + 0x1D)] = sod;

    const bool licence = isLicence(spec.kind);
    testchip::Profile chip =
        licence ? testchip::licenceProfile(s.files, s.keyMrz) : testchip::passportProfile(s.files, s.keyMrz);
    chip.activeAuth = profile.activeAuth;
    for (int n : spec.alteredDGs) chip.alteredFiles.insert(static_cast<uint16_t>(base + n));
    if (spec.kind == ChipKind::PlainPassport || spec.kind == ChipKind::PlainLicence)
        chip.applications[0].access = testchip::Access::None;
    if (spec.kind == ChipKind::PacePassport) {
        const testchip::PaceProtocol gmAes128{{0x04, 0x00, 0x7F, 0x00, 0x07, 0x02, 0x02, 0x04, 0x02, 0x02},
                                              13};
        chip.pace = {gmAes128};
        chip.masterFiles[0x011C] = testchip::lds::cardAccess(chip.pace);
        chip.applications[0].access = testchip::Access::Pace;
    }
    return chip;
}

Session::Session(const ChipSpec& aSpec)
    : spec(aSpec),
      chip(buildProfile(*this)),
      transport([this](std::span<const uint8_t> command) { return chip.process(command); })
{
    folder = uniqueFolder();
    containerPath = folder + "/cscamaster.vyq";
    const Bytes container = authtest::signedContainer({testpki::toPem(pki().csca.get())});
    std::ofstream(containerPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(container.data()),
               static_cast<std::streamsize>(container.size()));
}

Session::~Session()
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

std::unique_ptr<sorvane::TMRTDReader> Session::makeReader(sorvane::TCardTransport& aTransport)
{
    std::unique_ptr<sorvane::TMRTDReader> reader;
    if (isLicence(spec.kind))
        reader = std::make_unique<sorvane::TEUDLReader>(aTransport, config);
    else
        reader = std::make_unique<sorvane::TPassportReader>(aTransport, config);
    reader->setMrzParser(parser.parser());
    reader->setTrustStore(sorvane::TTrustStoreSettings{containerPath, authtest::kTestConstant, ""});
    return reader;
}

}  // namespace sessionfix
