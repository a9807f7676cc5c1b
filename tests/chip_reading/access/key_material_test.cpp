// Key material: the BAP keys of a licence, from the key part of its MRZ
// through the provider, against values worked out by hand outside this code
// (SHA-1 of the key part; SHA-1 of the seed and counter, odd parity set per
// byte); and the key text a key source leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "channel_support.h"
#include "chip_reading/access/uBAPKeySource.h"
#include "chip_reading/access/uBAPProvider.h"

using namespace sorvane;
using namespace channel_test;

namespace {

// The basic keys a run derives, seen before it talks to the chip.
struct KeysOf : TBAPProvider {
    using TBAPProvider::TBAPProvider;
    const std::vector<uint8_t>& enc() const { return ksEnc; }
    const std::vector<uint8_t>& mac() const { return ksMac; }
};

}  // namespace

TEST(BapKeys, DerivedFromTheLicenceKeyPart)
{
    // Licence MRZ "D1NLD15094962111659VH7L65J1048": the key part is
    // characters 2 to 29. SHA-1 of it: 9045CD3404C1F8321733BD1216B2C925...
    const std::string keyPart = "1NLD15094962111659VH7L65J104";
    TScanSessionConfig config;
    ScriptedTransport card;
    card.add("0084000008", "6982");  // the run stops at the challenge
    ChannelReader reader(card, config);
    KeysOf bap(reader);
    TAccessControlInfo info;
    TTagError error;
    bap.performBAC(TBAPKeySource(keyPart), info, error);
    EXPECT_EQ(tetResponseError, error.error);
    ASSERT_EQ(20u, bap.enc().size());
    ASSERT_EQ(20u, bap.mac().size());
    EXPECT_EQ("98A4D99DC779ECF4DFD5D592A8D32504", toHex(std::span(bap.enc()).first(16)));
    EXPECT_EQ("FE9E49D576A24F9B8031012C62133738", toHex(std::span(bap.mac()).first(16)));
}

TEST(KeySource, WipesItsKeyTextWhenItGoes)
{
    // Short enough to live inside the object, so its bytes can be looked at
    // after the object is gone.
    const std::string text = "L898902C<36";
    for (bool bap : {false, true}) {
        alignas(TBAPKeySource) unsigned char storage[sizeof(TBAPKeySource)];
        TBacKeySource* source = bap ? new (storage) TBAPKeySource(text) : new (storage) TBacKeySource(text);
        ASSERT_EQ(TAccessKey(text.begin(), text.end()), source->getKey());
        source->~TBacKeySource();
        EXPECT_EQ(std::end(storage),
                  std::search(std::begin(storage), std::end(storage), text.begin(), text.end()))
            << bap;
    }
}
