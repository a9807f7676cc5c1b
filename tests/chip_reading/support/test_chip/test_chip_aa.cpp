#include "test_chip_aa.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <map>
#include <stdexcept>

namespace testchip {

namespace {

void check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("test chip AA: ") + what);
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
Bytes iso9796Block(size_t length, ByteView challenge, bool sha256)
{
    const Bytes trailer = sha256 ? Bytes{0x34, 0xCC} : Bytes{0xBC};
    const size_t hashLength = sha256 ? 32 : 20;
    Bytes m1(length - 1 - hashLength - trailer.size());
    check(RAND_bytes(m1.data(), static_cast<int>(m1.size())) == 1, "RAND_bytes");
    Bytes input = m1;
    input.insert(input.end(), challenge.begin(), challenge.end());
    const Bytes hash = crypto::digest(sha256 ? "SHA256" : "SHA1", input);
    Bytes block{0x6A};
    block.insert(block.end(), m1.begin(), m1.end());
    block.insert(block.end(), hash.begin(), hash.end());
    block.insert(block.end(), trailer.begin(), trailer.end());
    return block;
}

Bytes ecdsaPlain(EVP_PKEY* key, ByteView challenge, const std::string& digestName)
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

Bytes aaSign(EVP_PKEY* key, AaSigning signing, const std::string& ecdsaDigest, ByteView challenge)
{
    if (signing == AaSigning::Ecdsa) return ecdsaPlain(key, challenge, ecdsaDigest);
    const size_t length = static_cast<size_t>(EVP_PKEY_get_size(key));
    return rsaPrivateRaw(key, iso9796Block(length, challenge, signing == AaSigning::RsaSha256));
}

Answer internalAuthenticate(const Command& command, const ActiveAuthKey& key)
{
    if (command.p1 != 0x00 || command.p2 != 0x00) return status(0x6A86);
    if (command.data.size() != 8) return status(0x6A80);
    if (!command.ne) return status(0x6700);
    return Answer{aaSign(key.key.get(), key.signing, key.ecdsaDigest, command.data), 0x9000};
}

}  // namespace testchip
