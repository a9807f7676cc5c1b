#include "test_chip_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace testchip::crypto {
namespace {

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

// One run of the named cipher, padding off; the key must have the cipher's
// length and the data be whole blocks.
Bytes runCipher(const char* name, ByteView key, const uint8_t* iv, ByteView data, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, name, nullptr));
    if (!cipher) throw std::invalid_argument(std::string("no cipher ") + name);
    const auto block = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher.get()));
    if (key.size() != static_cast<std::size_t>(EVP_CIPHER_get_key_length(cipher.get())) ||
        data.size() % block != 0)
        throw std::invalid_argument(std::string(name) + ": bad key or data size");
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    Bytes out(data.size() + block);
    int n1 = 0;
    int n2 = 0;
    if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr, key.data(), iv, encrypt) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_CipherUpdate(ctx.get(), out.data(), &n1, data.data(), static_cast<int>(data.size())) != 1 ||
        EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1)
        throw std::runtime_error(std::string(name) + " failed");
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

// DES-EDE (two-key) in CBC mode; single DES is K1 || K1 since the default
// provider of OpenSSL 3 has no plain DES.
Bytes desEdeCbc(ByteView key16, ByteView iv, ByteView data, bool encrypt)
{
    return runCipher("DES-EDE-CBC", key16, iv.data(), data, encrypt);
}

const uint8_t kZeroIv[8] = {};

}  // namespace

Bytes digest(const char* name, ByteView data)
{
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_get_digestbyname(name), nullptr) != 1)
        throw std::runtime_error(std::string(name) + " failed");
    out.resize(len);
    return out;
}

Bytes sha1(ByteView data)
{
    return digest("SHA1", data);
}

Bytes cbc(const char* cipher, ByteView key, ByteView iv, ByteView data, bool encrypt)
{
    return runCipher(cipher, key, iv.data(), data, encrypt);
}

Bytes encryptBlock(const char* cipher, ByteView key, ByteView block)
{
    return runCipher(cipher, key, nullptr, block, true);
}

Bytes cmac(const char* cbcCipher, ByteView key, ByteView data)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
    EVP_MAC_CTX* ctx = mac ? EVP_MAC_CTX_new(mac) : nullptr;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, const_cast<char*>(cbcCipher), 0),
        OSSL_PARAM_construct_end()};
    Bytes out(EVP_MAX_BLOCK_LENGTH);
    std::size_t len = 0;
    const bool ok = ctx && EVP_MAC_init(ctx, key.data(), key.size(), params) == 1 &&
                    EVP_MAC_update(ctx, data.data(), data.size()) == 1 &&
                    EVP_MAC_final(ctx, out.data(), &len, out.size()) == 1;
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    if (!ok) throw std::runtime_error(std::string("CMAC over ") + cbcCipher + " failed");
    out.resize(len);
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
