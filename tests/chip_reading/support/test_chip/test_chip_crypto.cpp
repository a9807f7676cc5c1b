#include "test_chip_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace testchip::crypto {
namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

// DES-EDE (two-key) in CBC mode; single DES is K1 || K1 since the default
// provider of OpenSSL 3 has no plain DES.
Bytes desEdeCbc(ByteView key16, ByteView iv, ByteView data, bool encrypt)
{
    if (key16.size() != 16 || data.size() % 8 != 0) throw std::invalid_argument("3DES: bad key or data size");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    Bytes out(data.size() + 8);
    int n1 = 0;
    int n2 = 0;
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_des_ede_cbc(), nullptr, key16.data(), iv.data(), encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        throw std::runtime_error("3DES failed");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

const uint8_t kZeroIv[8] = {};

}  // namespace

Bytes sha1(ByteView data)
{
    Bytes out(20);
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha1(), nullptr) != 1 || len != 20)
        throw std::runtime_error("SHA-1 failed");
    return out;
}

Bytes sha256(ByteView data)
{
    Bytes out(32);
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr) != 1 || len != 32)
        throw std::runtime_error("SHA-256 failed");
    return out;
}

namespace {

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
            throw std::invalid_argument("AES: bad key size");
    }
}

Bytes aesRun(ByteView key, const uint8_t* iv, ByteView data, bool encrypt, bool cbc)
{
    if (data.size() % 16 != 0) throw std::invalid_argument("AES: bad data size");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    Bytes out(data.size() + 16);
    int n1 = 0;
    int n2 = 0;
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), aesCipher(key.size(), cbc), nullptr, key.data(), iv, encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        throw std::runtime_error("AES failed");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

}  // namespace

Bytes aesCbc(ByteView key, ByteView iv, ByteView data, bool encrypt)
{
    if (iv.size() != 16) throw std::invalid_argument("AES: bad IV size");
    return aesRun(key, iv.data(), data, encrypt, true);
}

Bytes aesEcb(ByteView key, ByteView block)
{
    return aesRun(key, nullptr, block, true, false);
}

Bytes aesCmac(ByteView key, ByteView data)
{
    const char* name = key.size() == 16 ? "AES-128-CBC" : key.size() == 24 ? "AES-192-CBC" : "AES-256-CBC";
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(name), 0),
        OSSL_PARAM_construct_end()};
    Bytes out(16);
    std::size_t len = 0;
    const bool ok = ctx && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, data.data(), data.size()) == 1 &&
                    EVP_MAC_final(ctx, out.data(), &len, out.size()) == 1 && len == 16;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!ok) throw std::runtime_error("AES-CMAC failed");
    return out;
}

Bytes des3Encrypt(ByteView key, ByteView data)
{
    return desEdeCbc(key.first(16), kZeroIv, data, true);
}

Bytes des3Decrypt(ByteView key, ByteView data)
{
    return desEdeCbc(key.first(16), kZeroIv, data, false);
}

Bytes pad(ByteView data, std::size_t blockSize)
{
    Bytes out(data.begin(), data.end());
    out.push_back(0x80);
    while (out.size() % blockSize != 0) out.push_back(0x00);
    return out;
}

bool unpad(Bytes& data)
{
    std::size_t n = data.size();
    while (n > 0 && data[n - 1] == 0x00) --n;
    if (n == 0 || data[n - 1] != 0x80) return false;
    data.resize(n - 1);
    return true;
}

Bytes retailMac(ByteView key, ByteView data)
{
    if (key.size() < 16) throw std::invalid_argument("retail MAC: key too short");
    const Bytes padded = pad(data, 8);
    Bytes k1k1(key.begin(), key.begin() + 8);
    k1k1.insert(k1k1.end(), key.begin(), key.begin() + 8);
    // Single-DES CBC over all blocks but the last; the last block goes
    // through E(K1, D(K2, E(K1, .))) = the two-key 3DES of (H xor last).
    Bytes h(8, 0);
    const std::size_t head = padded.size() - 8;
    if (head > 0) {
        const Bytes c = desEdeCbc(k1k1, kZeroIv, ByteView(padded).first(head), true);
        h.assign(c.end() - 8, c.end());
    }
    for (std::size_t i = 0; i < 8; ++i) h[i] ^= padded[head + i];
    return desEdeCbc(key.first(16), kZeroIv, h, true);
}

Bytes deriveDesKey(ByteView seed, uint32_t counter)
{
    Bytes d(seed.begin(), seed.begin() + 16);
    for (int shift = 24; shift >= 0; shift -= 8) d.push_back(static_cast<uint8_t>(counter >> shift));
    Bytes key = sha1(d);
    key.resize(16);
    for (auto& b : key) {
        if (__builtin_popcount(b) % 2 == 0) b ^= 0x01;
    }
    return key;
}

void increment(std::span<uint8_t> counter)
{
    for (std::size_t i = counter.size(); i-- > 0;) {
        if (++counter[i] != 0) break;
    }
}

Bytes randomBytes(std::size_t n)
{
    Bytes out(n);
    if (n > 0 && RAND_bytes(out.data(), static_cast<int>(n)) != 1)
        throw std::runtime_error("RAND_bytes failed");
    return out;
}

bool equalMacs(ByteView a, ByteView b)
{
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace testchip::crypto
