// The OpenSSL key work of PACE without a card: the worked example's key
// pairs, mapping and shared secret, and the helpers on their own.
#include <gtest/gtest.h>
#include <openssl/obj_mac.h>

#include <string>
#include <vector>

#include "channel_support.h"
#include "chip_reading/access/pace_keys.h"
#include "pace_example_g1.h"

using namespace sorvane;
using namespace channel_test;

TEST(PaceKeys, RunTheWorkedExample)
{
    const TEvpPKeyPtr mappingKey = ecKeyPairFromScalar(NID_brainpoolP256r1, hex(g1::kMapSk));
    ASSERT_NE(nullptr, mappingKey);
    EXPECT_EQ(g1::kMapPk, toHex(publicKeyBytes(mappingKey.get())));

    std::vector<std::string> reports, steps;
    TEcMapping mapping = ecGenericMapping(
        mappingKey.get(), hex(g1::kChipMapPk), hex(g1::kNonce),
        [&](const std::string& t, const std::string& d) { reports.push_back(t + " : " + d); },
        [&](const std::string& step) { steps.push_back(step); });
    EXPECT_EQ(std::vector<std::string>{}, reports);
    EXPECT_EQ(3u, steps.size());
    EXPECT_EQ(g1::kH, toHex(mapping.h));
    EXPECT_EQ(g1::kMappedG, toHex(mapping.mappedGenerator));
    ASSERT_NE(nullptr, mapping.params);

    // The ephemeral key lies on the mapped curve: its public point is the
    // scalar times G', not times the standard generator.
    const TEvpPKeyPtr own = ecKeyPairFromScalar(mapping.params.get(), hex(g1::kEphSk));
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(g1::kPkPcd, toHex(publicKeyBytes(own.get())));
    const TEvpPKeyPtr chip = publicKeyFromBytes(hex(g1::kPkPicc), mapping.params.get());
    ASSERT_NE(nullptr, chip);
    EXPECT_EQ(g1::kK, toHex(deriveSharedSecret(own.get(), chip.get(), {})));

    // A fresh pair on the mapped curve agrees with the chip's key too.
    const TEvpPKeyPtr fresh = generateKeyPair(mapping.params.get());
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(32u, deriveSharedSecret(fresh.get(), chip.get(), {}).size());
    EXPECT_EQ(nullptr, generateKeyPair(nullptr));
}

TEST(PaceKeys, HelpersOverOpenSsl)
{
    const auto ec = [](const char* curve) {
        return TEvpPKeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve));
    };
    const TEvpPKeyPtr own = ec("prime256v1"), peer = ec("prime256v1"), other = ec("secp384r1");
    const TPaceInfo dhInfo("0.4.0.127.0.7.2.2.4.1.2", 2, TBigInteger(0));
    const TEvpPKeyPtr dhOwn = dhInfo.createMappingKey(), dhPeer = dhInfo.createMappingKey();
    ASSERT_TRUE(own && peer && other && dhOwn && dhPeer);

    // The derivation stops at the first failing call with one report.
    struct Case {
        std::string name;
        EVP_PKEY* own;
        EVP_PKEY* peer;
        std::vector<std::string> reports;
        std::size_t length;
    };
    const std::vector<Case> cases = {
        {"EC", own.get(), peer.get(), {}, 32},
        {"DH, padded to the modulus", dhOwn.get(), dhPeer.get(), {}, 128},
        {"no own key", nullptr, peer.get(), {"CompShared-init"}, 0},
        {"no peer", own.get(), nullptr, {"CompShared-setpeer"}, 0},
        {"peer on another curve", own.get(), other.get(), {"CompShared-setpeer"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> reports;
        const Bytes secret = deriveSharedSecret(
            c.own, c.peer, [&](const std::string& t, const std::string&) { reports.push_back(t); });
        EXPECT_EQ(c.reports, reports);
        EXPECT_EQ(c.length, secret.size());
    }
    const auto none = [](const std::string&, const std::string&) {};
    EXPECT_EQ(deriveSharedSecret(own.get(), peer.get(), none),
              deriveSharedSecret(peer.get(), own.get(), none));

    // Public keys survive their encoding; a point off the curve does not decode.
    for (EVP_PKEY* key : {own.get(), dhOwn.get()}) {
        const Bytes pub = publicKeyBytes(key);
        ASSERT_FALSE(pub.empty());
        const TEvpPKeyPtr back = publicKeyFromBytes(pub, key);
        ASSERT_NE(nullptr, back);
        EXPECT_EQ(toHex(pub), toHex(publicKeyBytes(back.get())));
    }
    Bytes pub = publicKeyBytes(own.get());
    EXPECT_EQ(65u, pub.size());
    EXPECT_EQ(0x04, pub[0]);
    pub[64] ^= 0x01;
    EXPECT_EQ(nullptr, publicKeyFromBytes(pub, own.get()));
    EXPECT_EQ(nullptr, publicKeyFromBytes({}, own.get()));

    // The key text for the log holds no private part.
    const std::string text = describeKey(own.get());
    EXPECT_NE(std::string::npos, text.find("pub:\r\n"));
    EXPECT_EQ(std::string::npos, text.find("priv"));
}
