/*
 * Builds the test inputs for the authentication tests. signedContainer writes a trust-store
 * container with a salt chunk, a payload chunk and a digest chunk whose digest matches.
 * FakeSession keeps each added error with its breaking flag. AAChip records every command, signs
 * the challenge it carries, and can replay its first answer, corrupt it, or append a chosen status
 * word. countingChallenges hands out predictable challenges from a counter that all copies share.
 */
#include "auth_fixtures.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "chip_reading/Authentication/uBrelmSignedDataFile.h"
#include "chip_reading/crypto/uDigestManager.h"
#include "test_chip_aa.h"

namespace authtest {

using namespace sorvane;

Bytes signedContainer(const ContainerSpec& spec)
{
    TBrelmSignedDataFile file(spec.constant);
    auto& header = file.Header();
    header.Version = 1;
    // This fixed creation time is checked when the file is read back.
    header.Created = 0x6578A1B2;
    // The kind ends in Z only when the payload is compressed.
    header.SUBID = makeZEKTID(spec.zip ? "VYQZ" : "VYQ ");
    const Bytes payload(spec.payload.begin(), spec.payload.end());
    file.addChunk("SDSL", spec.salt, false);
    file.addChunk("SDDT", payload, spec.zip);
    // The digest is taken over the payload chunk as stored, which is the compressed bytes when zip
    // is set. That is why it is read back with getChunk after being added.
    file.addChunk(
        "SDSG", TBrelmSignedDataFile::digestOf(spec.constant, spec.salt, file.getChunk("SDDT")->Data), false);
    return file.SaveToBytes();
}

bool FakeSession::hasSuppDG(int32_t dg) const
{
    return std::find(supported.begin(), supported.end(), dg) != supported.end();
}

void FakeSession::addError(const TAuthReaderError& error, bool breaking)
{
    errors.emplace_back(error, breaking);
}

std::vector<int32_t> FakeSession::authErrorTypes() const
{
    std::vector<int32_t> types;
    for (const auto& [error, breaking] : errors)
        if (error.type == kTagErrorAuth) types.push_back(error.p1);
    return types;
}

AAChip::AAChip(EVP_PKEY* key, ChipSigning signing, std::string ecdsaDigest)
    : fKey(key), fSigning(signing), fDigest(std::move(ecdsaDigest))
{
}

Bytes AAChip::sign(const Bytes& challenge) const
{
    return testchip::aaSign(fKey, fSigning, fDigest, challenge);
}

Bytes AAChip::transmit(const Bytes& command, TAuthReaderError& error)
{
    error = TAuthReaderError{};
    commands.push_back(command);
    // 00 88 00 00 Lc challenge Le
    if (command.size() < 6 || command[0] != 0x00 || command[1] != 0x88 || command[4] + 6u != command.size())
        return {0x6D, 0x00};
    const Bytes challenge(command.begin() + 5, command.end() - 1);
    Bytes answer = replay && !fFirstAnswer.empty() ? fFirstAnswer : sign(challenge);
    // Only the first answer is recorded, and before corrupt is applied, so a replay returns the
    // intact signature.
    if (fFirstAnswer.empty()) fFirstAnswer = answer;
    if (corrupt) answer[answer.size() / 2] ^= 0x01;
    answer.insert(answer.end(), statusWord.begin(), statusWord.end());
    return answer;
}

TChallengeSource countingChallenges()
{
    // Copies of the source share the counter, as copies of a generator would.
    auto next = std::make_shared<uint8_t>(0x01);
    return [next](size_t count) {
        Bytes challenge(count);
        for (auto& b : challenge) b = (*next)++;
        *next = static_cast<uint8_t>((*next & 0xF0) + 0x11);
        return challenge;
    };
}

}  // namespace authtest
