// Security infos, EF.CardAccess and EF.CardSecurity: the PACE tables, the
// mapping keys, the factory and the file decoding.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <map>
#include <string>
#include <vector>

#include "chip_reading/secinfo/ActiveAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationPublicKeyInfo.h"
#include "chip_reading/secinfo/PaceDomainParameterInfo.h"
#include "chip_reading/secinfo/PaceInfo.h"
#include "chip_reading/secinfo/TerminalAuthenticationInfo.h"
#include "chip_reading/secinfo/uCardAccessFile.h"
#include "chip_reading/secinfo/uCardSecurityFile.h"
#include "tests/chip_reading/support/files_fixtures.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using namespace filetest;

namespace {

// Each PACE identifier is this prefix plus two arcs, the key agreement and mapping arc and then
// the cipher arc, so kPace + "2.2" is ECDH-GM with AES-128.
const std::string kPace = "0.4.0.127.0.7.2.2.4.";

// ICAO Doc 9303-11 Appendix G.1: EF.CardAccess with one PACEInfo
// (id-PACE-ECDH-GM-AES-CBC-CMAC-128, version 2, brainpoolP256r1).
const Bytes kG1CardAccess = hex("3114 3012 060A04007F00070202040202 020102 02010D");

// EF.CardAccess of a public German eID test card: TA, CA, PACE, then a CA
// domain parameter info and a card info locator that are not decoded, and
// trailing bytes after the SET.
const Bytes kTestCardAccess =
    hex("318182300D060804007F00070202020201023012060A04007F000702020302020201020201413012060A04007F0007020204"
        "020202010202010D301C060904007F000702020302300C060704007F0007010202010D020141302B060804007F0007020206"
        "161F655041202D2042447220476D6248202D20546573746B617274652076322E3004491715411928800A01B421FA07000000"
        "000000000000000000000000000000201010291010");

// Parses the DER and passes the first top-level node to the factory, or nullptr when parsing gives
// no nodes; the result can itself be null when the factory rejects the identifier.
std::unique_ptr<TSecurityInfo> infoOf(const Bytes& der)
{
    TBrelmASN1Parser parser;
    parser.ParseASN1(der);
    // Only the first node is used, so each test builds a single SecurityInfo SEQUENCE.
    return TSecurityInfo::getInstance(parser.Nodes().Count() > 0 ? parser.Nodes()[0] : nullptr);
}

// Gives nullptr both for a null info and for an info of another class, so one ASSERT_NE checks
// that the factory picked the expected class.
template <class T>
const T* as(const std::unique_ptr<TSecurityInfo>& info)
{
    return dynamic_cast<const T*>(info.get());
}

}  // namespace

TEST(PaceInfo, ProtocolTable)
{
    // Every property follows from the identifier's last two arcs: the first
    // names the key agreement and the mapping (1 DH-GM, 2 ECDH-GM, 3 DH-IM,
    // 4 ECDH-IM, 6 ECDH-CAM), the second the cipher (1 3DES, 2..4 AES with
    // 128, 192, 256-bit keys; SHA-1 up to 128 bits, else SHA-256). The names
    // follow the same rule, except two whose spelling the protocol list
    // fixes with an underscore.
    struct Family {
        int arc;
        const char* agreement;
        const char* mappingName;
        TPaceMappingType mapping;
    };
    // Arc 5 has no entry, so the loop never builds it.
    const Family families[] = {
        {1, "DH", "GM", pmGM},   {2, "ECDH", "GM", pmGM},   {3, "DH", "IM", pmIM},
        {4, "ECDH", "IM", pmIM}, {6, "ECDH", "CAM", pmCAM},
    };
    const std::map<std::string, std::string> oddNames = {
        {"3.4", "id-PACE_DH-IM-AES-CBC-CMAC-256"},
        {"4.1", "id-PACE-ECDH-IM_3DES-CBC-CBC"},
    };
    int rows = 0;
    for (const Family& f : families) {
        // CAM starts at cipher arc 2 because it has no 3DES variant; that leaves 4 × 4 + 3 = 19
        // identifiers.
        for (int cipherArc = f.mapping == pmCAM ? 2 : 1; cipherArc <= 4; ++cipherArc) {
            const std::string suffix = std::to_string(f.arc) + "." + std::to_string(cipherArc);
            const bool des = cipherArc == 1;
            // Cipher arc 1 is 3DES with 128 bits; AES arcs give 64 × arc, e.g. arc 3 gives 192 and
            // arc 4 gives 256.
            const int32_t keyLength = des ? 128 : 64 * cipherArc;
            std::string name =
                std::string("id-PACE-") + f.agreement + "-" + f.mappingName + "-" +
                (des ? std::string("3DES-CBC-CBC") : "AES-CBC-CMAC-" + std::to_string(keyLength));
            // The two listed suffixes replace the generated name, since their spelling does not
            // follow the pattern.
            if (oddNames.count(suffix)) name = oddNames.at(suffix);

            // Version and parameter id are fixed because every checked property comes from the
            // identifier alone.
            const TPaceInfo info(kPace + suffix, 2, TBigInteger(13));
            EXPECT_TRUE(TPaceInfo::checkForID(info.ProtocolOID())) << suffix;
            EXPECT_EQ(info.getProtocolString(), name) << suffix;
            EXPECT_EQ(info.getMapping(), f.mapping) << suffix;
            EXPECT_EQ(info.getKeyAgreementAlgo(), f.agreement) << suffix;
            EXPECT_EQ(info.getCipherAlgo(), des ? "DESede" : "AES") << suffix;
            // Both 3DES and AES-128 have 128-bit keys, so both expect SHA-1; 192 and 256 expect
            // SHA-256.
            EXPECT_EQ(info.getDigestAlgo(), keyLength == 128 ? "SHA-1" : "SHA-256") << suffix;
            EXPECT_EQ(info.getKeyLength(), keyLength) << suffix;
            ++rows;
        }
    }
    EXPECT_EQ(rows, 19);
    // Identifiers match exactly: no CAM with 3DES, no prefixes, no arcs below.
    for (const std::string& other :
         {kPace + "6.1", kPace + "2", kPace + "2.2.1", std::string("0.4.0.127.0.7.2.2.4"),
          std::string("1.2.3"), std::string()}) {
        // Each static lookup falls back to its empty value for an unknown identifier, including
        // the empty string and the bare prefix.
        EXPECT_FALSE(TPaceInfo::checkForID(other)) << other;
        EXPECT_EQ(TPaceInfo::toMappingType(other), pmUnknown);
        EXPECT_EQ(TPaceInfo::toKeyAgreementAlgo(other), "");
        EXPECT_EQ(TPaceInfo::toCipherAlgo(other), "");
        EXPECT_EQ(TPaceInfo::toDigestAlgo(other), "");
        EXPECT_EQ(TPaceInfo::toKeyLength(other), 0);
        // The protocol string falls back to the identifier itself rather than to an empty name.
        EXPECT_EQ(TPaceInfo::toProtocolOIDString(other), other);
    }
    // Unknown mapping types get a readable text of their own, not an empty string.
    EXPECT_EQ(mappingTypeText(pmUnknown), "Unknown");
    EXPECT_EQ(mappingTypeText(pmGM), "GM");
    EXPECT_EQ(mappingTypeText(pmIM), "IM");
    EXPECT_EQ(mappingTypeText(pmCAM), "CAM");
}

TEST(PaceInfo, StandardizedParameterTable)
{
    // Identifiers 0..2 are the three MODP groups (their own number as the
    // spec); 8..18 the named curves, whose spec is OpenSSL's number for the
    // curve, so each is checked against OpenSSL's short name for it.
    const std::map<int64_t, std::string> modp = {
        {0, "1024-bit MODP Group with 160-bit Prime Order Subgroup"},
        {1, "2048-bit MODP Group with 224-bit Prime Order Subgroup"},
        {2, "2048-bit MODP Group with 256-bit Prime Order Subgroup"},
    };
    for (const auto& [id, name] : modp) {
        // For the MODP groups the spec equals the identifier, so id 0 gives spec 0.
        EXPECT_EQ(TPaceInfo::toParamSpec(TBigInteger(id)), id);
        EXPECT_EQ(TPaceInfo::toParamSpecName(TBigInteger(id)), name);
    }
    const std::vector<std::pair<int64_t, const char*>> curves = {
        {8, "prime192v1"},       {9, "brainpoolP192r1"},  {10, "secp224r1"},       {11, "brainpoolP224r1"},
        {12, "prime256v1"},      {13, "brainpoolP256r1"}, {14, "brainpoolP320r1"}, {15, "secp384r1"},
        {16, "brainpoolP384r1"}, {17, "brainpoolP512r1"}, {18, "secp521r1"},
    };
    for (const auto& [id, curve] : curves) {
        // Comparing with OBJ_sn2nid ties the table to OpenSSL's numbering instead of to constants
        // written in the test.
        EXPECT_EQ(TPaceInfo::toParamSpec(TBigInteger(id)), OBJ_sn2nid(curve)) << id;
        EXPECT_EQ(TPaceInfo::toParamSpecName(TBigInteger(id)), curve) << id;
    }
    // Not standardized: the reserved numbers, beyond the table, negative;
    // only the whole number counts, not its low byte.
    for (const int64_t id : {int64_t{3}, int64_t{7}, int64_t{19}, int64_t{-1}, int64_t{256 + 13}}) {
        // 256 + 13 = 269 has low byte 0x0D, i.e. 13 (brainpoolP256r1), yet it must still give -1
        // and "".
        EXPECT_EQ(TPaceInfo::toParamSpec(TBigInteger(id)), -1) << id;
        EXPECT_EQ(TPaceInfo::toParamSpecName(TBigInteger(id)), "") << id;
    }
    // An identifier beyond 64 bits is not standardized either.
    EXPECT_EQ(TPaceInfo::toParamSpec(TBigInteger::fromContent(hex("01 00 00 00 00 00 00 00 0D"))), -1);
}

TEST(PaceInfo, MappingKeyIsFreshOnTheStandardizedParameters)
{
    struct Case {
        std::string protocol;
        int64_t paramId;
        // Besides the nullptr case, group names the name OpenSSL reports for the generated key,
        // and bits is its size in bits.
        const char* group;  // nullptr: no key
        int bits;
    };
    // Each case pairs an identifier with a parameter id; a key is expected only when the
    // parameters are standardized and match the key agreement, MODP for DH and a curve for ECDH.
    const std::vector<Case> cases = {
        {kPace + "2.2", 8, "prime192v1", 192},
        {kPace + "2.2", 13, "brainpoolP256r1", 256},
        {kPace + "6.4", 18, "secp521r1", 521},
        {kPace + "1.2", 0, "dh_1024_160", 1024},
        {kPace + "1.4", 2, "dh_2048_256", 2048},
        {kPace + "2.2", 3, nullptr, 0},   // not standardized
        {kPace + "2.2", 0, nullptr, 0},   // a MODP group for ECDH
        {kPace + "1.2", 13, nullptr, 0},  // a curve for DH
        {"1.2.3", 13, nullptr, 0},        // no agreement
    };
    for (const Case& c : cases) {
        const TPaceInfo info(c.protocol, 2, TBigInteger(c.paramId));
        // createMappingKey returns a null pointer, not an exception, for every mismatched or
        // unknown combination.
        const TEvpPKeyPtr key = info.createMappingKey();
        if (!c.group) {
            EXPECT_EQ(key, nullptr) << c.protocol << " " << c.paramId;
            continue;
        }
        ASSERT_NE(key, nullptr) << c.protocol << " " << c.paramId;
        char group[64] = {};
        size_t len = 0;
        // EVP_PKEY_get_group_name returns 1 on success and writes a NUL-terminated name into the
        // zeroed 64-byte buffer.
        ASSERT_EQ(EVP_PKEY_get_group_name(key.get(), group, sizeof group, &len), 1);
        EXPECT_STREQ(group, c.group);
        // For DH the bits are the prime size, e.g. 1024 for the 160-bit-subgroup MODP group; for
        // secp521r1 they are 521, not 528.
        EXPECT_EQ(EVP_PKEY_get_bits(key.get()), c.bits);
        // A key pair: the private part is there for the mapping.
        BIGNUM* priv = nullptr;
        // A returned "priv" parameter shows that a private part was generated; the BIGNUM it
        // allocates is freed on the next line.
        EXPECT_EQ(EVP_PKEY_get_bn_param(key.get(), "priv", &priv), 1);
        BN_free(priv);
        // Fresh each time.
        EXPECT_NE(EVP_PKEY_eq(key.get(), info.createMappingKey().get()), 1);
    }
}

TEST(CardAccessFile, WorkedExampleAndPublicTestCard)
{
    const TCardAccessFile g1(kG1CardAccess);
    // The file keeps the exact input bytes next to its decoded infos.
    EXPECT_EQ(g1.rawBytes, kG1CardAccess);
    // getPaceInfos filters the decoded infos down to the PACE ones.
    const auto pace = g1.getPaceInfos();
    ASSERT_EQ(pace.size(), 1u);
    EXPECT_EQ(pace[0]->ProtocolOID(), "0.4.0.127.0.7.2.2.4.2.2");
    EXPECT_EQ(pace[0]->ProtoolVersion(), 2);
    EXPECT_EQ(pace[0]->ParameterID(), 13);
    EXPECT_EQ(pace[0]->getMapping(), pmGM);
    EXPECT_EQ(pace[0]->getKeyAgreementAlgo(), "ECDH");
    EXPECT_EQ(pace[0]->getCipherAlgo(), "AES");
    EXPECT_EQ(pace[0]->getDigestAlgo(), "SHA-1");
    EXPECT_EQ(pace[0]->getKeyLength(), 128);
    // 927 is the OpenSSL number of brainpoolP256r1, the curve that parameter id 13 maps to in the
    // standardized table above.
    EXPECT_EQ(pace[0]->getParamSpec(), 927);
    EXPECT_EQ(pace[0]->getParamSpecName(), "brainpoolP256r1");
    // Re-encoding gives just this info's SEQUENCE, without the enclosing SET from the file.
    EXPECT_EQ(pace[0]->getEncoded(), hex("3012 060A04007F00070202040202 020102 02010D"));

    const TCardAccessFile card(kTestCardAccess);
    // Only three infos remain: the undecoded elements and the trailing bytes leave no entry
    // behind.
    ASSERT_EQ(card.securityinfos.size(), 3u);
    const auto* ta = as<TTerminalAuthenticationInfo>(card.securityinfos[0]);
    ASSERT_NE(ta, nullptr);
    EXPECT_EQ(ta->version, 2);
    // This terminal authentication info has no EF.CVCA reference, so the byte field stays empty.
    EXPECT_TRUE(ta->efCVCABytes.empty());
    const auto* ca = as<TChipAuthenticationInfo>(card.securityinfos[1]);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->oid, "0.4.0.127.0.7.2.2.3.2.2");
    EXPECT_EQ(ca->version, 2);
    // The key id 0x41 is 65 and is compared as a number.
    EXPECT_EQ(ca->keyid, 0x41);
    const auto* cardPace = as<TPaceInfo>(card.securityinfos[2]);
    ASSERT_NE(cardPace, nullptr);
    EXPECT_EQ(cardPace->getProtocolString(), "id-PACE-ECDH-GM-AES-CBC-CMAC-128");
    EXPECT_EQ(cardPace->ParameterID(), 13);
    // getPaceInfos returns pointers to the file's own objects, not copies, so they compare equal
    // to the entry that securityinfos owns.
    EXPECT_EQ(card.getPaceInfos(),
              std::vector<TPaceInfo*>{static_cast<TPaceInfo*>(card.securityinfos[2].get())});
}

TEST(CardAccessFile, OnlyOneTopLevelSetIsDecoded)
{
    // Two valid PACE infos with different identifiers, used to see which ones survive each
    // malformed surrounding.
    const Bytes paceA = seq({oid(kPace + "2.2"), integer(2), integer(13)});
    const Bytes paceB = seq({oid(kPace + "4.4"), integer(2), integer(18)});
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> paceOids;
    };
    // Bad elements inside one SET are skipped one by one, but any other top-level shape, several
    // SETs, empty input or truncated input yields no infos at all.
    const std::vector<Case> cases = {
        {"unknown info between two PACE infos",
         set({paceA, seq({oid("1.2.3.4"), integer(1)}), paceB}),
         {kPace + "2.2", kPace + "4.4"}},
        {"infos with fewer than two elements or no SEQUENCE are skipped",
         set({seq({oid(kPace + "2.2")}), integer(5), seq({}), paceB}),
         {kPace + "4.4"}},
        {"identifier that is no OID", set({seq({integer(5), integer(2)}), paceA}), {kPace + "2.2"}},
        {"top level SEQUENCE", seq({paceA}), {}},
        {"two top-level SETs", cat({set({paceA}), set({paceB})}), {}},
        {"empty", {}, {}},
        {"not ASN.1", hex("FF FF 01"), {}},
        {"SET cut short", hex("31 20 30 12"), {}},
    };
    for (const Case& c : cases) {
        // Decoding happens in the constructor and must not fail on any of these inputs.
        const TCardAccessFile file(c.bytes);
        std::vector<std::string> got;
        for (const TPaceInfo* p : file.getPaceInfos()) got.push_back(p->ProtocolOID());
        EXPECT_EQ(got, c.paceOids) << c.name;
        // The count of all infos equals the PACE count, so in these cases no non-PACE element is
        // kept either.
        EXPECT_EQ(file.securityinfos.size(), c.paceOids.size()) << c.name;
    }
}

TEST(SecurityInfo, FieldsAndDefaults)
{
    // PACE without a parameter id: 0, so the 1024-bit MODP group.
    const auto pace = infoOf(seq({oid(kPace + "2.2"), integer(2)}));
    ASSERT_NE(as<TPaceInfo>(pace), nullptr);
    // A missing parameter id reads as 0, which the standardized table maps to the 1024-bit MODP
    // group.
    EXPECT_EQ(as<TPaceInfo>(pace)->ParameterID(), 0);
    EXPECT_EQ(as<TPaceInfo>(pace)->getParamSpec(), 0);
    EXPECT_EQ(as<TPaceInfo>(pace)->getParamSpecName(),
              "1024-bit MODP Group with 160-bit Prime Order Subgroup");

    // A version that is no INTEGER reads 0.
    const auto noVersion = infoOf(seq({oid(kPace + "2.2"), oid("1.2"), integer(13)}));
    // Elements are read by position: a wrong version type does not shift the following INTEGER,
    // which is still the parameter id.
    EXPECT_EQ(as<TPaceInfo>(noVersion)->ProtoolVersion(), 0);
    EXPECT_EQ(as<TPaceInfo>(noVersion)->ParameterID(), 13);

    // PACE domain parameters with an algorithm identifier and id 13.
    const Bytes params = seq({oid("1.2.840.10045.2.1"), seq({integer(1)})});
    // The factory chooses TPaceDomainParameterInfo from this identifier, with the algorithm
    // identifier second and the id third.
    const auto domain = infoOf(seq({oid("0.4.0.127.0.7.2.2.4.2"), params, integer(13)}));
    const auto* d = as<TPaceDomainParameterInfo>(domain);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->parameterID, 13);
    EXPECT_EQ(d->domainParameters.oid, "1.2.840.10045.2.1");
    // paramdata holds the content of the parameters SEQUENCE, here the INTEGER 1, without that
    // SEQUENCE's own tag and length.
    EXPECT_EQ(d->domainParameters.paramdata, hex("02 01 01"));
    // Values are kept only for an identifier the class accepts.
    const TPaceDomainParameterInfo refused("1.2.3", TAlgorithmIdentifier{"1.2", {1}}, TBigInteger(5));
    EXPECT_EQ(refused.oid, "");
    EXPECT_TRUE(refused.parameterID.isZero());

    // Terminal authentication with the EF.CVCA reference kept whole.
    const auto ta = infoOf(seq({oid("0.4.0.127.0.7.2.2.2"), integer(1), hex("04 02 01 1C")}));
    // The EF.CVCA reference is stored as the whole element, tag and length included.
    EXPECT_EQ(as<TTerminalAuthenticationInfo>(ta)->efCVCABytes, hex("04 02 01 1C"));

    // Chip authentication with and without a key id.
    const auto ca = infoOf(seq({oid("0.4.0.127.0.7.2.2.3.1.1"), integer(1), integer(-2)}));
    // The key id is signed, so the INTEGER -2 keeps its sign.
    EXPECT_EQ(as<TChipAuthenticationInfo>(ca)->keyid, -2);
    const auto caNoKey = infoOf(seq({oid("0.4.0.127.0.7.2.2.3.1.1"), integer(1)}));
    EXPECT_TRUE(as<TChipAuthenticationInfo>(caNoKey)->keyid.isZero());
    // An identifier outside the chip authentication set gives no object at all.
    EXPECT_EQ(infoOf(seq({oid("0.4.0.127.0.7.2.2.3.1.5"), integer(1)})), nullptr);
}

TEST(SecurityInfo, ChipAuthenticationPublicKeyDecodesFromTheSubjectPublicKeyInfo)
{
    // The fixture makes a fresh brainpoolP256r1 key, and spki encodes its SubjectPublicKeyInfo in
    // DER.
    auto ec = testpki::makeEcKey("brainpoolP256r1");
    const Bytes keyInfo = spki(ec.get());
    const auto info = infoOf(seq({oid("0.4.0.127.0.7.2.2.1.2"), keyInfo, integer(7)}));
    const auto* pk = as<TChipAuthenticationPublicKeyInfo>(info);
    ASSERT_NE(pk, nullptr);
    EXPECT_EQ(pk->keyID, 7);
    ASSERT_NE(pk->pubKey, nullptr);
    // 1.2.840.10045.2.1 is id-ecPublicKey, taken from the SubjectPublicKeyInfo's algorithm
    // identifier.
    EXPECT_EQ(pk->pubKey->algOID(), "1.2.840.10045.2.1");
    EXPECT_EQ(pk->pubKey->key(), encodedPublicKey(ec.get()));
    // The raw form keeps the complete SubjectPublicKeyInfo DER as it was received.
    EXPECT_EQ(pk->pubKey->asRawKey().raw, keyInfo);
    EXPECT_EQ(pk->subjectPublicKeyInfo.algoID.oid, "1.2.840.10045.2.1");
    // keyData is the BIT STRING content, so it starts with the unused-bits octet 00 before the
    // encoded point.
    EXPECT_EQ(pk->subjectPublicKeyInfo.keyData, cat({hex("00"), encodedPublicKey(ec.get())}));

    // No key id; a second element that is no SubjectPublicKeyInfo gives no key.
    const auto noId = infoOf(seq({oid("0.4.0.127.0.7.2.2.1.2"), keyInfo}));
    EXPECT_TRUE(as<TChipAuthenticationPublicKeyInfo>(noId)->keyID.isZero());
    EXPECT_NE(as<TChipAuthenticationPublicKeyInfo>(noId)->pubKey, nullptr);
    // The identifier alone selects the class; an INTEGER where the key should be gives the object,
    // but with a null pubKey.
    const auto noKey = infoOf(seq({oid("0.4.0.127.0.7.2.2.1.1"), integer(3)}));
    ASSERT_NE(as<TChipAuthenticationPublicKeyInfo>(noKey), nullptr);
    EXPECT_EQ(as<TChipAuthenticationPublicKeyInfo>(noKey)->pubKey, nullptr);
}

TEST(SecurityInfo, ActiveAuthenticationAlgorithmAndDigest)
{
    struct Row {
        std::string algorithm;
        const char* algo;
        const char* digest;
    };
    // Only the six listed algorithm arcs are recognized; other signature identifiers, including
    // well-known RSA and ECDSA ones, and the empty string all give "?".
    const std::vector<Row> rows = {
        {"0.4.0.127.0.7.1.1.4.1.1", "ECDSA", "SHA1"},
        {"0.4.0.127.0.7.1.1.4.1.2", "ECDSA", "SHA224"},
        {"0.4.0.127.0.7.1.1.4.1.3", "ECDSA", "SHA256"},
        {"0.4.0.127.0.7.1.1.4.1.4", "ECDSA", "SHA384"},
        {"0.4.0.127.0.7.1.1.4.1.5", "ECDSA", "SHA512"},
        {"0.4.0.127.0.7.1.1.4.1.6", "ECDSA", "RIPEMD160"},
        {"1.2.840.113549.1.1.11", "?", "?"},
        {"1.2.840.10045.4.3.2", "?", "?"},
        {"", "?", "?"},
    };
    for (const Row& r : rows) {
        // The protocol identifier and version stay fixed; only the signature algorithm field
        // drives getAlgo and getDigest.
        const TActiveAuthenticationInfo info("2.23.136.1.1.5", 1, r.algorithm);
        EXPECT_EQ(info.getAlgo(), r.algo) << r.algorithm;
        EXPECT_EQ(info.getDigest(), r.digest) << r.algorithm;
    }
    const auto decoded = infoOf(seq({oid("2.23.136.1.1.5"), integer(1), oid("0.4.0.127.0.7.1.1.4.1.6")}));
    ASSERT_NE(as<TActiveAuthenticationInfo>(decoded), nullptr);
    EXPECT_EQ(as<TActiveAuthenticationInfo>(decoded)->Version, 1);
    EXPECT_EQ(as<TActiveAuthenticationInfo>(decoded)->getDigest(), "RIPEMD160");
    // Without the algorithm element (an RSA active authentication).
    const auto rsa = infoOf(seq({oid("2.23.136.1.1.5"), integer(1)}));
    // Without the optional third element the algorithm stays empty, which reads as "?".
    EXPECT_EQ(as<TActiveAuthenticationInfo>(rsa)->SignatureAlgorithm, "");
    EXPECT_EQ(as<TActiveAuthenticationInfo>(rsa)->getAlgo(), "?");
}

TEST(SecurityInfo, BigIntegerIdentifiers)
{
    struct Row {
        const char* content;
        const char* text;
        bool fits;
        int64_t value;
        uint8_t low;
    };
    // Content octets are big-endian two's complement: "00 80" is +128 while "80 00" is -32768, and
    // empty content is 0.
    const std::vector<Row> rows = {
        {"", "0", true, 0, 0x00},
        {"0D", "13", true, 13, 0x0D},
        {"00 80", "128", true, 128, 0x80},
        {"00 00 0D", "13", true, 13, 0x0D},  // redundant leading zeros
        {"FF", "-1", true, -1, 0xFF},
        {"80 00", "-32768", true, -32768, 0x00},
        {"7F FF FF FF FF FF FF FF", "9223372036854775807", true, INT64_MAX, 0xFF},
        {"80 00 00 00 00 00 00 00", "-9223372036854775808", true, INT64_MIN, 0x00},
        {"01 00 00 00 00 00 00 00 00", "18446744073709551616", false, 0, 0x00},
        {"FF 00 00 00 00 00 00 00 00 01", "-4722366482869645213695", false, 0, 0x01},
    };
    for (const Row& r : rows) {
        const TBigInteger n = TBigInteger::fromContent(hex(r.content));
        EXPECT_EQ(n.toString(), r.text) << r.content;
        // toInt64 is empty for the nine- and ten-byte values that exceed 64 bits.
        EXPECT_EQ(n.toInt64().has_value(), r.fits) << r.content;
        if (r.fits) {
            EXPECT_EQ(*n.toInt64(), r.value) << r.content;
        }
        // The low byte is the last content octet whether the value fits or not, e.g. 0x01 for the
        // ten-byte negative value.
        EXPECT_EQ(n.lowByte(), r.low) << r.content;
    }
    // Equality is by value, so the redundant leading zero does not matter.
    EXPECT_EQ(TBigInteger(13), TBigInteger::fromContent(hex("00 0D")));
    // Wider than any identifier: hexadecimal, so the conversion stays cheap.
    Bytes wide(65, 0x00);
    wide[0] = 0x01;
    // 65 bytes with the first set to 01 print as "0x01" plus two zeros for each of the other 64
    // bytes, which is 128.
    EXPECT_EQ(TBigInteger::fromContent(wide).toString(), "0x01" + std::string(128, '0'));
    // -129 is encoded minimally as FF 7F, i.e. 0xFF7F read as a signed 16-bit value.
    EXPECT_EQ(TBigInteger(-129).bytes(), hex("FF 7F"));
}

TEST(CardSecurityFile, KeepsItsBytes)
{
    const Bytes bytes = hex("30 03 02 01 05 99");
    // The bytes are kept whole, including the trailing 99 after the SEQUENCE.
    EXPECT_EQ(TCardSecurityFile(bytes).rawBytes, bytes);
}
