// Public keys from DER SubjectPublicKeyInfo: algorithm, key bytes and the raw
// record, checked against what OpenSSL 3 itself holds for each key.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <functional>

#include "chip_reading/asn1/uBrelmPubKey.h"
#include "chip_reading/asn1/uSubjectPublicKeyInfo.h"
#include "tests/chip_reading/support/der_fixtures.h"

using namespace sorvane;
using asn1test::Bytes;
using asn1test::hex;

namespace {

// The modulus as a DER INTEGER's content: a leading 00 when its top bit is set.
Bytes rsaModulusContent(EVP_PKEY* key)
{
    // BN_num_bytes gives the modulus in its shortest big-endian form, so a 2048-bit modulus fills
    // 256 bytes; the extra 00 added below makes the 257 that the first test expects for RSA 2048,
    // and likewise 129 for RSA 1024.
    BIGNUM* n = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n), 1);
    Bytes out(static_cast<size_t>(BN_num_bytes(n)));
    BN_bn2bin(n, out.data());
    BN_free(n);
    // DER INTEGERs are signed, so a first byte of 0x80 or above needs a 00 in front to stay
    // positive; the empty check guards a zero-length modulus.
    if (!out.empty() && out[0] >= 0x80) out.insert(out.begin(), 0x00);
    return out;
}

Bytes ecPoint(EVP_PKEY* key)
{
    size_t len = 0;
    // The first call, with a null buffer, only reports the needed length; the second fills the
    // buffer, and the resize keeps just the length it reports having written.
    EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &len), 1);
    Bytes out(len);
    EXPECT_EQ(EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, out.data(), out.size(), &len), 1);
    out.resize(len);
    return out;
}

}  // namespace

TEST(PublicKey, OpenSslKeysGiveAlgorithmAndKeyBytes)
{
    // keySize is the expected length of key(). A firstByte of 0 skips the first-byte check: for
    // compressed P-384 (1 + 48 = 49 bytes) the prefix may be either of two values. Ed25519 expects
    // an empty key and its OID as algName.
    struct Case {
        const char* name;
        std::function<asn1test::Pkey()> make;
        const char* oid;
        const char* algName;
        size_t keySize;
        uint8_t firstByte;
    } cases[] = {
        {"RSA 2048", [] { return asn1test::makeRsaKey(2048); }, "1.2.840.113549.1.1.1", "rsaEncryption", 257,
         0x00},
        {"RSA 1024", [] { return asn1test::makeRsaKey(1024); }, "1.2.840.113549.1.1.1", "rsaEncryption", 129,
         0x00},
        {"EC P-256 named", [] { return asn1test::makeEcKey("prime256v1"); }, "1.2.840.10045.2.1",
         "ecPublicKey", 65, 0x04},
        {"EC brainpoolP256r1 explicit", [] { return asn1test::makeEcKey("brainpoolP256r1", true); },
         "1.2.840.10045.2.1", "ecPublicKey", 65, 0x04},
        {"EC brainpoolP384r1 explicit", [] { return asn1test::makeEcKey("brainpoolP384r1", true); },
         "1.2.840.10045.2.1", "ecPublicKey", 97, 0x04},
        {"EC P-384 compressed", [] { return asn1test::makeEcKey("secp384r1", false, true); },
         "1.2.840.10045.2.1", "ecPublicKey", 49, 0x00},
        {"Ed25519", [] { return asn1test::makeEd25519Key(); }, "1.3.101.112", "1.3.101.112", 0, 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pkey = c.make();
        const Bytes der = asn1test::spkiDer(pkey.get());
        const TPublicKey key(der);
        EXPECT_EQ(key.algOID(), c.oid);
        // Only for explicit curves: path {0, 0, 1} is the parameters element inside the
        // AlgorithmIdentifier, which must be a SEQUENCE of curve parameters rather than a curve
        // OID.
        if (std::string(c.name).find("explicit") != std::string::npos) {
            TBrelmASN1Parser tree;
            tree.ParseASN1(der);
            EXPECT_TRUE(tree.getPathTag({0, 0, 1})->isSequence()) << "curve given by its parameters";
        }
        EXPECT_EQ(key.algName(), c.algName);
        // Every case here expects empty options and an empty ToString.
        EXPECT_EQ(key.algOptions(), "");
        EXPECT_EQ(key.ToString(), "");
        const Bytes bytes = key.key();
        ASSERT_EQ(bytes.size(), c.keySize);
        // RSA key bytes must equal the modulus INTEGER content, leading 00 included; EC key bytes
        // must equal OpenSSL's own encoded point. Ed25519 falls through both branches.
        if (EVP_PKEY_is_a(pkey.get(), "RSA")) {
            EXPECT_EQ(bytes[0], 0x00) << "a modulus with its top bit set keeps the leading 00";
            EXPECT_EQ(bytes, rsaModulusContent(pkey.get()));
        } else if (EVP_PKEY_is_a(pkey.get(), "EC")) {
            if (c.firstByte) {
                EXPECT_EQ(bytes[0], c.firstByte);
            }
            EXPECT_EQ(bytes, ecPoint(pkey.get()));
        }

        // asRawKey must mirror the accessors field by field and keep the whole input encoding in
        // raw.
        const TRawPubKey raw = key.asRawKey();
        EXPECT_EQ(raw.algOID, c.oid);
        EXPECT_EQ(raw.algName, c.algName);
        EXPECT_EQ(raw.algOPtions, "");
        EXPECT_EQ(raw.key, bytes);
        EXPECT_EQ(raw.raw, der);
        // The raw record is what OpenSSL takes back for the signature checks.
        const unsigned char* p = raw.raw.data();
        // d2i_PUBKEY advances p past what it reads and takes a long length; EVP_PKEY_eq returning
        // 1 means the round-tripped key equals the generated one.
        asn1test::Pkey back(d2i_PUBKEY(nullptr, &p, static_cast<long>(raw.raw.size())));
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(EVP_PKEY_eq(back.get(), pkey.get()), 1);
    }
}

TEST(PublicKey, MalformedOrPartialStructures)
{
    // An empty oid means the input was not taken as a SubjectPublicKeyInfo at all. An empty key
    // means the BIT STRING is missing, holds only its unused-bits byte, or (for RSA) is not an
    // RSAPublicKey.
    struct Case {
        const char* name;
        Bytes der;
        const char* oid;
        Bytes key;
    } cases[] = {
        {"no element", hex("FF FF"), "", {}},
        {"empty", {}, "", {}},
        {"not a SubjectPublicKeyInfo", hex("02 01 05"), "", {}},
        {"algorithm not an OID", hex("30 07 30 03 02 01 05 03 00"), "", {}},
        {"EC without key", hex("30 0B 30 09 06 07 2A 86 48 CE 3D 02 01"), "1.2.840.10045.2.1", {}},
        {"EC with only the unused-bits byte",
         hex("30 0E 30 09 06 07 2A 86 48 CE 3D 02 01 03 01 00"),
         "1.2.840.10045.2.1",
         {}},
        {"EC point", hex("30 11 30 09 06 07 2A 86 48 CE 3D 02 01 03 04 00 04 AA BB"), "1.2.840.10045.2.1",
         hex("04 AA BB")},
        {"RSA key that is not an RSAPublicKey",
         hex("30 11 30 0B 06 09 2A 86 48 86 F7 0D 01 01 01 03 02 00 FF"),
         "1.2.840.113549.1.1.1",
         {}},
        {"RSA modulus",
         hex("30 19 30 0B 06 09 2A 86 48 86 F7 0D 01 01 01 03 0A 00 30 07 02 02 00 C1 02 01 03"),
         "1.2.840.113549.1.1.1", hex("00 C1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TPublicKey key(c.der);
        EXPECT_EQ(key.algOID(), c.oid);
        EXPECT_EQ(key.key(), c.key);
        // raw always equals the input bytes, even when nothing could be parsed from them.
        EXPECT_EQ(key.asRawKey().raw, c.der);
    }
}

TEST(PublicKey, SubjectPublicKeyInfoRecordMakesKeys)
{
    // A record with nothing filled in yields no key.
    TSubjectPublicKeyInfo empty;
    EXPECT_EQ(empty.makePubKey(), nullptr);

    // Filled from the elements of a SubjectPublicKeyInfo, as a security info does.
    const auto pkey = asn1test::makeEcKey("prime256v1");
    const Bytes der = asn1test::spkiDer(pkey.get());
    TBrelmASN1Parser parser;
    parser.ParseASN1(der);
    TSubjectPublicKeyInfo info;
    // The algorithm OID and the raw parameter bytes come from the parsed AlgorithmIdentifier;
    // keyData is given the whole encoding, and makePubKey then yields a key whose point matches
    // OpenSSL's.
    info.algoID =
        TAlgorithmIdentifier{parser.getPathTag({0, 0, 0})->AsOID(), parser.getPathTag({0, 0, 1})->rawData};
    info.keyData = der;
    EXPECT_EQ(info.algoID.oid, "1.2.840.10045.2.1");
    EXPECT_EQ(info.algoID.paramdata, hex("2A 86 48 CE 3D 03 01 07"));  // prime256v1

    const std::unique_ptr<TPublicKey> key = info.makePubKey();
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->algName(), "ecPublicKey");
    EXPECT_EQ(key->key(), ecPoint(pkey.get()));
}
