/*
 * Checks the digest registry: the global manager must hold exactly five standard SHA providers,
 * each found by name, by OID and by its ISO/IEC 10118 identifier, all three lookups giving the
 * same object and the standard test-vector outputs. Lookups match exactly; a miss gives empty data
 * or nullptr. A separate manager checks that registration refuses null and duplicate OIDs, leaves
 * a refused provider with the caller, and lets the first registered provider answer when names or
 * identifiers repeat.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chip_reading/crypto/uDigestManager.h"
#include "chip_reading/crypto/uDigestProviders.h"
#include "chip_reading/tlv/uTLVStream.h"

using namespace sorvane;

namespace {

// Copies the characters as bytes, without a terminating zero.
TDigestData bytesOf(const std::string& s)
{
    return TDigestData(s.begin(), s.end());
}

// 56 one-byte characters give the 448 bits the name refers to.
const std::string kMsg448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// FIPS 180-4 example values ("abc", the empty message, the 448-bit message).
struct DigestCase {
    // name, oid and iso are the three lookup keys; abc, empty and msg448 are expected digests as
    // lowercase hex, the form hexDump produces.
    std::string name;
    std::string oid;
    int32_t size;
    int32_t iso;
    std::string abc;
    std::string empty;
    std::string msg448;
};

const DigestCase kCases[] = {
    {"SHA-1", "1.3.14.3.2.26", 20, 0x33, "a9993e364706816aba3e25717850c26c9cd0d89d",
     "da39a3ee5e6b4b0d3255bfef95601890afd80709", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"SHA-256", "2.16.840.1.101.3.4.2.1", 32, 0x34,
     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"SHA-224", "2.16.840.1.101.3.4.2.4", 28, 0x38,
     "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7",
     "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
     "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"SHA-384", "2.16.840.1.101.3.4.2.2", 48, 0x36,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b",
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
    {"SHA-512", "2.16.840.1.101.3.4.2.3", 64, 0x35,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
     "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f",
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
     "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c335"
     "96fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd70354ec631238ca3445"},
};

TEST(DigestTest, ProvidersByNameOidAndIsoIdentifierGiveTheStandardDigests)
{
    const TDigestManager& m = digestManager();
    ASSERT_EQ(m.count(), 5u);
    for (const auto& c : kCases) {
        EXPECT_EQ(hexDump(m.processByName(c.name, bytesOf("abc"))), c.abc) << c.name;
        // The empty message goes through the same path and must still give the full-length digest
        // of nothing.
        EXPECT_EQ(hexDump(m.processByName(c.name, {})), c.empty) << c.name;

        const TDigestProvider* byOid = m.digestByOID(c.oid);
        ASSERT_NE(byOid, nullptr) << c.name;
        EXPECT_EQ(byOid->name(), c.name);
        EXPECT_EQ(hexDump(byOid->process(bytesOf(kMsg448))), c.msg448) << c.name;

        const TDigestProvider* byIso = m.digestByISO10118(c.iso);
        // The same pointer must come back, so one provider object answers to both its OID and its
        // identifier.
        ASSERT_EQ(byIso, byOid) << c.name;
        EXPECT_EQ(byIso->oid(), c.oid);
        EXPECT_EQ(byIso->iso101118(), c.iso);
        EXPECT_EQ(byIso->size(), c.size);
        // The output length must agree with the size the provider reports.
        EXPECT_EQ(static_cast<int32_t>(byIso->process(bytesOf("abc")).size()), c.size);
    }
}

TEST(DigestTest, LookupsAreExactAndMissesAreEmpty)
{
    const TDigestManager& m = digestManager();
    // Name lookup is exact: case, a missing hyphen, trailing spaces and unregistered names all
    // give empty data instead of a digest.
    for (const char* name : {"sha-1", "SHA1", "SHA-1 ", "", "MD5", "SHA-512/256"})
        EXPECT_TRUE(m.processByName(name, bytesOf("abc")).empty()) << name;
    // An OID with an extra arc or a neighbouring arc does not match.
    for (const char* oid : {"1.2.840.113549.2.5", "2.16.840.1.101.3.4.2.10", "1.3.14.3.2.26.0", ""})
        EXPECT_EQ(m.digestByOID(oid), nullptr) << oid;
    for (int32_t iso : {0x37, 0x32, 0, -1, 0x133}) EXPECT_EQ(m.digestByISO10118(iso), nullptr) << iso;
}

// A provider of our own: checks ownership and the rule on duplicate oids.
class TFixedProvider : public TDigestProvider {
public:
    explicit TFixedProvider(std::string oid) : fOid(std::move(oid)) {}
    std::string oid() const override { return fOid; }
    std::string name() const override { return "FIXED"; }
    int32_t size() const override { return 1; }
    // Shares SHA-1's ISO identifier 0x33, so the identifier lookup below shows which provider
    // wins.
    int32_t iso101118() const override { return 0x33; }
    TDigestData process(const TDigestData&) const override { return {0x42}; }

private:
    std::string fOid;
};

TEST(DigestTest, RegistrationKeepsOrderAndRefusesDuplicateOids)
{
    // A fresh manager, so registering into it leaves the global registry as it was.
    TDigestManager m;
    registerStandardDigests(m);
    ASSERT_EQ(m.count(), 5u);

    std::unique_ptr<TDigestProvider> dup = std::make_unique<TFixedProvider>("1.3.14.3.2.26");
    // dup is still set afterwards, so registerDigest moves the pointer out only when it accepts
    // the provider.
    EXPECT_FALSE(m.registerDigest(std::move(dup)));
    ASSERT_TRUE(dup) << "a refused provider stays with the caller";
    EXPECT_EQ(m.count(), 5u);
    EXPECT_EQ(m.digestByOID("1.3.14.3.2.26")->name(), "SHA-1");

    // Same name and ISO identifier as SHA-1 but a new oid: taken, and the
    // first registered provider still answers by name and identifier.
    std::unique_ptr<TDigestProvider> extra = std::make_unique<TFixedProvider>("1.2.3.4");
    EXPECT_TRUE(m.registerDigest(std::move(extra)));
    // Accepted, so ownership has moved into the manager.
    EXPECT_FALSE(extra);
    EXPECT_EQ(m.count(), 6u);
    EXPECT_EQ(m.digestByISO10118(0x33)->name(), "SHA-1");
    EXPECT_EQ(m.digestByOID("1.2.3.4")->name(), "FIXED");
    EXPECT_EQ(m.processByName("FIXED", {}), TDigestData{0x42});

    // A null provider is refused.
    EXPECT_FALSE(m.registerDigest(nullptr));
}

}  // namespace
