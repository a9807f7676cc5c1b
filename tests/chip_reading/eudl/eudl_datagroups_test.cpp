// The EU driving licence's other chip files: the signature (DG5), the face
// (DG6, as ICAO DG2), the Dutch national data (DG11), the security access
// information (DG12), the active-authentication key (DG13), the security
// infos (DG14, as ICAO DG14) and EF.SOD.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <functional>
#include <string>

#include "chip_reading/eudl/EUDLCOMFile.h"
#include "chip_reading/eudl/EUDLDG11File.h"
#include "chip_reading/eudl/EUDLDG12File.h"
#include "chip_reading/eudl/EUDLDG13File.h"
#include "chip_reading/eudl/EUDLDG14File.h"
#include "chip_reading/eudl/EUDLDG1File.h"
#include "chip_reading/eudl/EUDLDG5File.h"
#include "chip_reading/eudl/EUDLDG6File.h"
#include "chip_reading/eudl/EUDLSODFile.h"
#include "picture_sandbox/picture_decoders.h"
#include "tests/chip_reading/support/image_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using chipfix::Bytes;
using chipfix::cat;
using chipfix::text;
using chipfix::tlv;

namespace {

// Builds a DG5 file as outer tag 67 holding the one-byte image type under tag 89, followed by the
// image under sigTag. The default 5F43 is the signature tag the parser expects, so passing another
// tag is how a test provokes the wrong-signature-tag fault.
Bytes dg5(uint8_t type, const Bytes& image, uint32_t sigTag = 0x5F43)
{
    return tlv(0x67, cat({tlv(0x89, {type}), tlv(sigTag, image)}));
}

// One expected entry of a file's error list: its kind, the message template kept unformatted with
// its %d markers, and the two integers recorded for those markers, 0 where the template has none.
struct Fault {
    TLDSFileError type;
    std::string msg;
    int32_t p1, p2;
};

// Compares a file's recorded faults with want in order, field by field. The size is asserted first
// so the indexed loop never reads past either list, and each failure is tagged with its index.
void expectFaults(const TTagLDSFile& file, const std::vector<Fault>& want)
{
    ASSERT_EQ(file.Errors().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(file.Errors()[i].aType, want[i].type) << i;
        EXPECT_EQ(file.Errors()[i].msg, want[i].msg) << i;
        EXPECT_EQ(file.Errors()[i].p1, want[i].p1) << i;
        EXPECT_EQ(file.Errors()[i].p2, want[i].p2) << i;
    }
}

}  // namespace

// A type-3 JPEG keeps its chip bytes in sigData and also becomes a display image titled with the
// fixed key feat_img_signature.
TEST(EUDLDG5, JpegSignatureBecomesADisplayedImage)
{
    const Bytes jpeg = chipfix::makeJpeg(60, 20);
    const auto file = TEUDLDG5File::Create(dg5(3, jpeg));
    EXPECT_TRUE(file->Errors().empty());
    EXPECT_EQ(file->ImageType, 3);
    EXPECT_EQ(file->mimeType, "image/jpeg");
    EXPECT_EQ(file->sigData, jpeg);
    ASSERT_NE(file->dispImage, nullptr);
    EXPECT_EQ(file->dispImage->imagetype, 3);
    EXPECT_EQ(file->dispImage->title, "feat_img_signature");
    EXPECT_EQ(file->dispImage->mimetype, "image/jpeg");
    // The display image itself carries width and height 0; only the JPEG made by asJpeg reports
    // the decoded size, 60 for makeJpeg(60, 20).
    EXPECT_EQ(file->dispImage->width, 0u);
    EXPECT_EQ(file->dispImage->height, 0u);
    const auto out = file->dispImage->asJpeg();
    ASSERT_NE(out, nullptr);
    // The library's own encoding of what it decoded, not the chip's bytes.
    EXPECT_NE(out->data, jpeg);
    EXPECT_EQ(decodeJpeg(out->data).bitmap.width, 60u);
    EXPECT_EQ(out->width, 60u);

    // Type 4 with a JPEG 2000 payload gets the mime type image/jp2 and is still turned by asJpeg
    // into a JPEG of the source width 16.
    const auto jp2 = TEUDLDG5File::Create(dg5(4, chipfix::makeJpeg2000(16, 8, chipfix::J2kKind::jp2Rgb8)));
    EXPECT_EQ(jp2->mimeType, "image/jp2");
    ASSERT_NE(jp2->dispImage, nullptr);
    const auto reencoded = jp2->dispImage->asJpeg();
    ASSERT_NE(reencoded, nullptr);
    EXPECT_EQ(reencoded->width, 16u);
}

// Each case gives the DG5 bytes, the exact fault list and whether a display image is still made. A
// wrong type or type tag leaves none, while a WSQ payload, an undecodable JPEG or a wrong
// signature tag keep one. An empty signature records nothing and makes no image.
TEST(EUDLDG5, FaultsAreRecorded)
{
    // Only carried through, never decoded: type 63 marks it as WSQ, so its content just has to
    // survive unchanged.
    const Bytes wsq = {0xFF, 0xA0, 0xFF, 0xA8, 0x00, 0x01};
    struct Case {
        const char* name;
        Bytes data;
        std::vector<Fault> faults;
        bool image;
    };
    const Case cases[] = {
        {"image type 5",
         dg5(5, chipfix::makeJpeg(8, 8)),
         {{lfeReadError, "Unknown Image Type : %d  - (TEUDLDG5File)", 5, 0}},
         false},
        {"image type tag",
         tlv(0x67, cat({tlv(0x88, {3}), tlv(0x5F43, chipfix::makeJpeg(8, 8))})),
         {{lfeUnexpectedTag, "Wrong ImageType Tag: Expected %d, got %d  - (TEUDLDG5File)", 0x89, 0x88}},
         false},
        {"empty signature", dg5(3, {}), {}, false},
        {"WSQ kept, not decoded",
         dg5(63, wsq),
         {{lfeReadError, "Signature image %d of type %d is not decoded  - (TEUDLDG5File)", 0, 63}},
         true},
        {"broken JPEG",
         dg5(3, text("not a jpeg")),
         {{lfeReadError, "Signature image %d does not decode  - (TEUDLDG5File)", 0, 0}},
         true},
        {"signature tag",
         dg5(3, chipfix::makeJpeg(8, 8), 0x5F44),
         {{lfeUnexpectedTag, "Wrong Signature Tag: Expected %d, got %d  - (TEUDLDG5File)", 0x5F43, 0x5F44}},
         true},
    };
    for (const Case& c : cases) {
        // All cases share one set of checks, so the trace names the case in any failure.
        SCOPED_TRACE(c.name);
        const auto file = TEUDLDG5File::Create(c.data);
        expectFaults(*file, c.faults);
        EXPECT_EQ(file->dispImage != nullptr, c.image);
    }
    // The WSQ case is built again to look inside the kept image: mime image/x-wsq, the bytes as
    // given, and no JPEG from asJpeg.
    const auto wsqFile = TEUDLDG5File::Create(dg5(63, wsq));
    EXPECT_EQ(wsqFile->mimeType, "image/x-wsq");
    EXPECT_EQ(wsqFile->dispImage->imageBytes, wsq);
    EXPECT_EQ(wsqFile->dispImage->asJpeg(), nullptr);
}

// DG6 goes through the ICAO face decoder: the faults it records name TEUDLDG6File, and malformed
// templates raise the same exceptions as ICAO DG2.
TEST(EUDLDG6, FaceDecodedAsIcaoDG2)
{
    chipfix::FaceSpec good;
    good.imageData = chipfix::makeJpeg(16, 16);
    chipfix::FaceSpec wsq;
    // Image data type 2 is kept but not decoded, so the second face stays in faceImages and adds
    // one fault with p1 = its index 1 and p2 = the type 2.
    wsq.imageDataType = 2;
    wsq.imageData = {1, 2, 3};
    const auto file = TEUDLDG6File::Create(
        chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({good, wsq}))}));
    const auto images = file->faceImages();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->imageBytes, good.imageData);
    expectFaults(*file, {{lfeReadError, "Face image %d of type %d is not decoded  - (TEUDLDG6File)", 1, 2}});

    // The third argument swaps the expected header tag for A2, which the bio decoder rejects by
    // throwing rather than by recording a fault.
    EXPECT_THROW(TEUDLDG6File::Create(
                     chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({good}), {}, 0xA2)})),
                 EISO781611Exception);
    // An outer tag of 67 fails the TLV tag check before any face is read.
    EXPECT_THROW(TEUDLDG6File::Create(chipfix::faceDataGroup({}, 0x67)), ETLVException);
}

// Tags 80 to 88 fill the named fields in order, and the unknown tag 8F is skipped without a fault.
// Both 6D and 62 are accepted as the outer tag, with identical results.
TEST(EUDLDG11, DutchHolderData)
{
    const Bytes fields = cat({
        tlv(0x80, text("123456782")),
        tlv(0x81, text("NLD")),
        tlv(0x82, text("V")),
        tlv(0x83, text("JANSEN")),
        tlv(0x84, text("PIETER")),
        tlv(0x85, text("Jansen")),
        tlv(0x86, text("Piëter")),
        tlv(0x87, text("Utrecht")),
        tlv(0x88, text("NLD")),
        tlv(0x8F, text("dropped")),
    });
    for (const uint32_t outer : {0x6Du, 0x62u}) {
        const auto file = TEUDLDG11File::Create(tlv(outer, cat({tlv(0x02, {1}), tlv(0x7F70, fields)})));
        EXPECT_TRUE(file->Errors().empty());
        EXPECT_EQ(file->Bsn, "123456782");
        EXPECT_EQ(file->Nationality, "NLD");
        EXPECT_EQ(file->Gender, "V");
        EXPECT_EQ(file->Surname_ICAO, "JANSEN");
        EXPECT_EQ(file->Firstname_ICAO, "PIETER");
        EXPECT_EQ(file->Surname_GBA, "Jansen");
        EXPECT_EQ(file->Firstname_GBA, "Piëter");
        EXPECT_EQ(file->PlaceOfBirth, "Utrecht");
        EXPECT_EQ(file->CountryOfBirth, "NLD");
    }
}

TEST(EUDLDG11, FaultsAndCutData)
{
    struct Case {
        const char* name;
        Bytes data;
        std::vector<Fault> faults;
    };
    // Each case breaks one step before the fields (the version tag, the version value or the
    // template tag), so exactly one fault is recorded and no field is filled.
    const Case cases[] = {
        {"version tag",
         tlv(0x6D, cat({tlv(0x03, {1}), tlv(0x7F70, tlv(0x80, text("1")))})),
         {{lfeUnexpectedTag, "Expected Tag %d, got tag %d  - (TEUDLDG11File)", 2, 3}}},
        {"version 2",
         tlv(0x6D, cat({tlv(0x02, {2}), tlv(0x7F70, tlv(0x80, text("1")))})),
         {{lfeReadError, "Unexpected Version Value  - (TEUDLDG11File)", 0, 0}}},
        {"template tag",
         tlv(0x6D, cat({tlv(0x02, {1}), tlv(0x7F71, tlv(0x80, text("1")))})),
         {{lfeUnexpectedTag, "Expected Tag %d, got tag %d  - (TEUDLDG11File)", 0x7F70, 0x7F71}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = TEUDLDG11File::Create(c.data);
        expectFaults(*file, c.faults);
        EXPECT_EQ(file->Bsn, "");
    }

    // An element whose length runs past the data ends the element loop; the
    // fields before it stay.
    Bytes cut =
        tlv(0x6D, cat({tlv(0x02, {1}), tlv(0x7F70, cat({tlv(0x80, text("123")), tlv(0x81, text("NLD"))}))}));
    // Appends an element 82 that claims 0x40 = 64 value bytes but brings only one.
    cut.insert(cut.end(), {0x82, 0x40, 'V'});
    // Resets the one-byte outer length to the new size minus the two header bytes, so the outer
    // element spans the appended bytes. The short length form holds because the whole file is 21
    // bytes, under 128.
    cut[1] = static_cast<uint8_t>(cut.size() - 2);
    const auto file = TEUDLDG11File::Create(cut);
    EXPECT_EQ(file->Bsn, "123");
    EXPECT_EQ(file->Nationality, "NLD");
    EXPECT_EQ(file->Gender, "");
    // The overrun is not a recorded fault: decoding simply stops there, keeping the values of 80
    // and 81.
    EXPECT_TRUE(file->Errors().empty());
}

TEST(EUDLDG12, SecurityAccessInformation)
{
    // Tag 71 holds 82 with three value bytes: the first, 01, becomes saitype and the remaining 41
    // 42 become the text "AB".
    const auto file = TEUDLDG12File::Create({0x71, 0x05, 0x82, 0x03, 0x01, 0x41, 0x42});
    EXPECT_TRUE(file->Errors().empty());
    EXPECT_EQ(file->saitype, 1);
    EXPECT_EQ(file->sai, "AB");

    // A single value byte gives only the type, 7, and an empty sai.
    const auto typeOnly = TEUDLDG12File::Create({0x71, 0x03, 0x82, 0x01, 0x07});
    EXPECT_EQ(typeOnly->saitype, 7);
    EXPECT_EQ(typeOnly->sai, "");

    // A zero-length value under 82 leaves no type byte and records one read error with both
    // parameters 0.
    expectFaults(*TEUDLDG12File::Create({0x71, 0x02, 0x82, 0x00}),
                 {{lfeReadError, "Type length to short %d  - (TEUDLDG12File)", 0, 0}});
    // Tag 83 in place of 82 records the expected and found tags as the two parameters.
    expectFaults(*TEUDLDG12File::Create({0x71, 0x05, 0x83, 0x03, 0x01, 0x41, 0x42}),
                 {{lfeUnexpectedTag, "Expecting tag %d, Got tag %d  - (TEUDLDG12File)", 0x82, 0x83}});
}

TEST(EUDLDG13, ActiveAuthenticationKey)
{
    // A P-256 key is DER-encoded as SubjectPublicKeyInfo with i2d_PUBKEY. Because der starts as
    // null, OpenSSL allocates the buffer, which is copied and then released with OPENSSL_free.
    const testpki::KeyPtr key = testpki::makeEcKey("prime256v1");
    unsigned char* der = nullptr;
    const int len = i2d_PUBKEY(key.get(), &der);
    ASSERT_GT(len, 0);
    const Bytes spki(der, der + len);
    OPENSSL_free(der);

    const auto file = TEUDLDG13File::Create(tlv(0x6F, spki));
    ASSERT_NE(file->fPubKey, nullptr);
    EXPECT_EQ(file->fPubKey->algName(), "ecPublicKey");
    const std::vector<uint8_t> point = file->fPubKey->key();
    // An uncompressed P-256 point is 0x04 plus a 32-byte X and a 32-byte Y, 65 bytes in all. It
    // closes the DER encoding, so it equals the last 65 bytes of spki.
    ASSERT_EQ(point.size(), 65u);
    EXPECT_EQ(point[0], 0x04);
    EXPECT_TRUE(std::equal(point.begin(), point.end(), spki.end() - 65));
    // The raw form is the whole SubjectPublicKeyInfo, unchanged.
    EXPECT_EQ(file->fPubKey->asRawKey().raw, spki);

    // No key bytes, or a value that cannot be read: an empty key, never none
    // (as the passport's DG15).
    for (const Bytes& bytes : {Bytes{0x6F, 0x00}, Bytes{0x6F, 0xFF, 0x30, 0x00}}) {
        const auto empty = TEUDLDG13File::Create(bytes);
        // The size, 2 or 4, tells the two inputs apart in failure output.
        ASSERT_NE(empty->fPubKey, nullptr) << bytes.size();
        EXPECT_EQ(empty->fPubKey->algOID(), "") << bytes.size();
        EXPECT_TRUE(empty->fPubKey->key().empty()) << bytes.size();
    }
}

// DG14 is decoded as ICAO security infos but reports its own class name. The outer tag must be 6E,
// the EU tag for DG14; 6F raises ETLVException.
TEST(EUDLDG14, SecurityInfosDecodedAsIcao)
{
    // One PACEInfo (id-PACE-ECDH-GM-AES-CBC-CMAC-128, version 2, parameter 13).
    const Bytes set = {0x31, 0x14, 0x30, 0x12, 0x06, 0x0A, 0x04, 0x00, 0x7F, 0x00, 0x07,
                       0x02, 0x02, 0x04, 0x02, 0x02, 0x02, 0x01, 0x02, 0x02, 0x01, 0x0D};
    const auto file = TEUDLDG14File::Create(tlv(0x6E, set));
    EXPECT_EQ(file->className(), "TEUDLDG14File");
    EXPECT_EQ(file->securityInfos().size(), 1u);
    EXPECT_THROW(TEUDLDG14File::Create(tlv(0x6F, set)), ETLVException);
}

TEST(EUDLSOD, HashesOfTheLicenceDataGroups)
{
    // A two-level test PKI: a CA certificate signed with its own key and no issuer given, and a
    // document signer certificate with serial 2 signed by it.
    const testpki::KeyPtr cscaKey = testpki::makeEcKey();
    const testpki::CertPtr csca = testpki::makeCertificate(
        testpki::CertTemplate("C=NL,O=Test,CN=Test CSCA").ca(), cscaKey.get(), nullptr, nullptr);
    const testpki::KeyPtr dsKey = testpki::makeEcKey();
    const testpki::CertPtr ds =
        testpki::makeCertificate(testpki::CertTemplate("C=NL,O=Test,CN=Test DS").withSerial(2), dsKey.get(),
                                 csca.get(), cscaKey.get());
    const Bytes hash1 = testpki::sha256(text("dg1")), hash6 = testpki::sha256(text("dg6"));
    // The hashes are listed as DG6 then DG1; the file still reports its list sorted as {1, 6} and
    // keys hashInfo by group number.
    const Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid, {{6, hash6}, {1, hash1}});
    const Bytes sod = testpki::efSodFile(testpki::signedData(lds, ds.get(), dsKey.get()));

    const auto file = TEUDLSodFile::Create(sod);
    EXPECT_EQ(file->className(), "TEUDLSodFile");
    EXPECT_EQ(file->algoName, "SHA-256");
    EXPECT_EQ(file->getSodDgList(), (TComDGList{1, 6}));
    EXPECT_EQ(file->hashInfo.at(6), hash6);
    // The COM tag 60 is rejected as an outer tag with ETLVException.
    EXPECT_THROW(TEUDLSodFile::Create(tlv(0x60, {0x01})), ETLVException);
}

TEST(EUDLFiles, EveryCutOfAFileIsBuiltWithItsFaultsRecorded)
{
    // Data cut short anywhere after the outer tag is a content fault: the
    // file is built with what was read, never refused as a stream used out
    // of order.
    chipfix::FaceSpec face;
    face.imageData = chipfix::makeJpeg(8, 8, 50);
    // Two four-byte BCD dates with a ';' between them, the date part of a category value.
    const Bytes dates = cat({{0x01, 0x02, 0x20, 0x15}, text(";"), {0x01, 0x02, 0x20, 0x25}});
    // A small DG1 with a dated B entry and an undated B entry after it, so cuts land inside both
    // the holder data and the category nesting.
    const Bytes dg1 =
        tlv(0x61, cat({tlv(0x5F01, text("e1")),
                       tlv(0x5F02, cat({tlv(0x5F04, text("Jansen")), tlv(0x5F06, {1, 2, 0x19, 0x90})})),
                       tlv(0x7F63, cat({tlv(0x02, {2}), tlv(0x87, cat({text("B;"), dates, text(";01;;;")})),
                                        tlv(0x87, text("B;;;78;;;"))}))}));
    struct Case {
        const char* name;
        Bytes data;
        std::function<void(const Bytes&)> create;
    };
    const Case cases[] = {
        {"COM",
         {0x60, 0x0C, 0x5F, 0x01, 0x02, 0x01, 0x00, 0x5C, 0x05, 0x61, 0x75, 0x67, 0x6D, 0x6E},
         [](const Bytes& b) { TEUDLCOMFile::Create(b); }},
        {"DG1", dg1, [](const Bytes& b) { TEUDLDG1File::Create(b)->fLicenseCategories->getNested(); }},
        {"DG5", dg5(3, chipfix::makeJpeg(8, 8, 50)), [](const Bytes& b) { TEUDLDG5File::Create(b); }},
        {"DG6", chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face}))}),
         [](const Bytes& b) { TEUDLDG6File::Create(b); }},
        {"DG11",
         tlv(0x6D, cat({tlv(0x02, {1}), tlv(0x7F70, cat({tlv(0x80, text("1")), tlv(0x81, text("NLD"))}))})),
         [](const Bytes& b) { TEUDLDG11File::Create(b); }},
        {"DG12",
         {0x71, 0x05, 0x82, 0x03, 0x01, 0x41, 0x42},
         [](const Bytes& b) { TEUDLDG12File::Create(b); }},
    };
    // The DG1 case also calls getNested, so nesting is built from partially read categories too.
    for (const Case& c : cases) {
        // n starts at 1, keeping at least the outer tag byte, and ends at the full size, which
        // serves as an uncut control.
        for (std::size_t n = 1; n <= c.data.size(); ++n) {
            const Bytes cut(c.data.begin(), c.data.begin() + static_cast<std::ptrdiff_t>(n));
            // The message names the file and the length of the failing cut.
            EXPECT_NO_THROW(c.create(cut)) << c.name << " cut to " << n << " bytes";
        }
    }
}
