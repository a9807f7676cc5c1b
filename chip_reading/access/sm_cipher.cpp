/*
 * Wraps OpenSSL EVP ciphers in fixed-shape calls: each public function checks key, IV and block
 * sizes, picks the EVP cipher and hands off to run, which does one init-update-final pass with
 * padding off. Length errors and OpenSSL failures both become ECipherError, so a caller gets
 * either the whole output or an exception.
 */
#include "chip_reading/access/sm_cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace sorvane {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// out is sized data plus one block, the most EVP_CipherUpdate may write; with padding off and
// whole blocks it shrinks back to data.size(). A block size of 1 skips the multiple check, and iv
// may be null for ECB.
TCipherBytes run(const EVP_CIPHER* cipher, std::span<const uint8_t> key, const uint8_t* iv,
                 std::span<const uint8_t> data, bool encrypt)
{
    const int block = EVP_CIPHER_get_block_size(cipher);
    if (static_cast<int>(key.size()) != EVP_CIPHER_get_key_length(cipher))
        throw ECipherError("cipher key of the wrong length");
    if (block > 1 && data.size() % static_cast<std::size_t>(block) != 0)
        throw ECipherError("cipher input is not a whole number of blocks");
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    TCipherBytes out(data.size() + static_cast<std::size_t>(block));
    int n = 0, tail = 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), iv, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &n, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n, &tail) != 1)
        throw ECipherError("cipher operation failed");
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

// Key length alone picks the variant: 16, 24 or 32 bytes, and any other length raises.
const EVP_CIPHER* aesCipher(std::size_t keyLen, bool cbc)
{
    switch (keyLen) {
        case 16:
            return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
        case 24:
            return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
        case 32:
            return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        default:
            throw ECipherError("AES key of the wrong length");
    }
}

}  // namespace

TCipherBytes des3Cbc(std::span<const uint8_t> key, std::span<const uint8_t> data, bool encrypt)
{
    if (key.size() < 16) throw ECipherError("3DES key shorter than 16 bytes");
    // A zero IV for every call, so no chaining state carries over from one call to the next.
    static constexpr uint8_t kZeroIv[8] = {};
    // Bytes past the first 16 are ignored, so a 24-byte key still runs as two-key.
    return run(EVP_des_ede_cbc(), key.first(16), kZeroIv, data, encrypt);
}

TCipherBytes tdesCbc(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> data,
                     bool encrypt)
{
    if (iv.size() != 8) throw ECipherError("3DES IV of the wrong length");
    if (key.size() == 16) return run(EVP_des_ede_cbc(), key, iv.data(), data, encrypt);
    if (key.size() == 24) return run(EVP_des_ede3_cbc(), key, iv.data(), data, encrypt);
    throw ECipherError("3DES key of the wrong length");
}

TCipherBytes desBlock(std::span<const uint8_t> key8, std::span<const uint8_t> block, bool encrypt)
{
    if (key8.size() != 8 || block.size() != 8) throw ECipherError("DES block or key of the wrong length");
    uint8_t key24[24];
    // key24 holds the 8-byte key three times and is wiped once the block is done.
    for (int i = 0; i < 3; ++i) std::copy(key8.begin(), key8.end(), key24 + 8 * i);
    TCipherBytes out = run(EVP_des_ede3_ecb(), key24, nullptr, block, encrypt);
    OPENSSL_cleanse(key24, sizeof(key24));
    return out;
}

TCipherBytes aesCbc(std::span<const uint8_t> key, std::span<const uint8_t> iv, std::span<const uint8_t> data,
                    bool encrypt)
{
    if (iv.size() != 16) throw ECipherError("AES IV of the wrong length");
    return run(aesCipher(key.size(), true), key, iv.data(), data, encrypt);
}

TCipherBytes aesBlock(std::span<const uint8_t> key, std::span<const uint8_t> block)
{
    if (block.size() != 16) throw ECipherError("AES block of the wrong length");
    // Always encrypts; in secure messaging it turns the counter block into the AES IV.
    return run(aesCipher(key.size(), false), key, nullptr, block, true);
}

}  // namespace sorvane
