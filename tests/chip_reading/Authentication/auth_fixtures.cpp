#include "auth_fixtures.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "chip_reading/Authentication/uBrelmSignedDataFile.h"
#include "chip_reading/Authentication/uDigestManager.h"

namespace authtest {

using namespace sorvane;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("auth fixture: ") + what);
}

// The raw private-key operation m^d mod n (RSA without padding).
Bytes rsaPrivateRaw(EVP_PKEY* key, const Bytes& block)
{
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key, nullptr),
                                                                    EVP_PKEY_CTX_free);
    check(ctx && EVP_PKEY_decrypt_init(ctx.get()) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_NO_PADDING) == 1,
          "RSA raw init");
    size_t length = block.size();
    Bytes out(length);
    check(EVP_PKEY_decrypt(ctx.get(), out.data(), &length, block.data(), block.size()) == 1, "RSA raw op");
    out.resize(length);
    return out;
}

// 6A || M1 || H(M1 || challenge) || trailer, as long as the modulus.
Bytes iso9796Block(size_t length, const Bytes& challenge, bool sha256)
{
    const TDigestProvider* digest = digestManager().digestByISO10118(sha256 ? 0x34 : 0x33);
    const Bytes trailer = sha256 ? Bytes{0x34, 0xCC} : Bytes{0xBC};
    Bytes m1(length - 1 - static_cast<size_t>(digest->size()) - trailer.size());
    check(RAND_bytes(m1.data(), static_cast<int>(m1.size())) == 1, "RAND_bytes");
    Bytes input = m1;
    input.insert(input.end(), challenge.begin(), challenge.end());
    const Bytes hash = digest->process(input);
    Bytes block{0x6A};
    block.insert(block.end(), m1.begin(), m1.end());
    block.insert(block.end(), hash.begin(), hash.end());
    block.insert(block.end(), trailer.begin(), trailer.end());
    return block;
}

Bytes ecdsaPlain(EVP_PKEY* key, const Bytes& challenge, const std::string& digestName)
{
    static const std::map<std::string, std::string> names{{"SHA1", "SHA1"},
                                                          {"SHA224", "SHA2-224"},
                                                          {"SHA256", "SHA2-256"},
                                                          {"SHA384", "SHA2-384"},
                                                          {"SHA512", "SHA2-512"}};
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    check(ctx && EVP_DigestSignInit_ex(ctx.get(), nullptr, names.at(digestName).c_str(), nullptr, nullptr,
                                       key, nullptr) == 1,
          "ECDSA init");
    size_t length = 0;
    check(EVP_DigestSign(ctx.get(), nullptr, &length, challenge.data(), challenge.size()) == 1, "ECDSA size");
    Bytes der(length);
    check(EVP_DigestSign(ctx.get(), der.data(), &length, challenge.data(), challenge.size()) == 1,
          "ECDSA sign");
    const unsigned char* p = der.data();
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(
        d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(length)), ECDSA_SIG_free);
    check(sig != nullptr, "ECDSA decode");
    const int half = (EVP_PKEY_get_bits(key) + 7) / 8;
    Bytes plain(2 * static_cast<size_t>(half));
    check(BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), plain.data(), half) == half &&
              BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), plain.data() + half, half) == half,
          "ECDSA r||s");
    return plain;
}

}  // namespace

Bytes signedContainer(const ContainerSpec& spec)
{
    TBrelmSignedDataFile file(spec.constant);
    auto& header = file.Header();
    header.Version = 1;
    header.Created = 0x6578A1B2;
    header.SUBID = makeZEKTID(spec.zip ? "VYQZ" : "VYQ ");
    const Bytes payload(spec.payload.begin(), spec.payload.end());
    file.addChunk("SDSL", spec.salt, false);
    file.addChunk("SDDT", payload, spec.zip);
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
    if (fSigning == ChipSigning::Ecdsa) return ecdsaPlain(fKey, challenge, fDigest);
    const size_t length = static_cast<size_t>(EVP_PKEY_get_size(fKey));
    return rsaPrivateRaw(fKey, iso9796Block(length, challenge, fSigning == ChipSigning::RsaSha256));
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
