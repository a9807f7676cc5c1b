// The hash functions of the digest registry: SHA-1 and SHA-2 (FIPS 180-4),
// computed by OpenSSL.
#pragma once

#include <memory>

#include <openssl/types.h>

#include "chip_reading/crypto/uDigestManager.h"

namespace sorvane {

// A provider whose digest OpenSSL computes; the algorithm is fetched once.
class TEvpDigestProvider : public TDigestProvider {
public:
    // Throws std::runtime_error when the algorithm could not be fetched or OpenSSL fails.
    // Otherwise the output length is the one OpenSSL reports, not size().
    TDigestData process(const TDigestData& data) const override;

protected:
    // Only subclasses construct it, each passing an OpenSSL algorithm name; an unknown name leaves
    // fMd null instead of throwing.
    explicit TEvpDigestProvider(const char* evpName);

private:
    // Defined in the source file, so this header needs only the forward declaration of EVP_MD from
    // openssl/types.h.
    struct MdFree {
        void operator()(EVP_MD* md) const;
    };
    // Null when the fetch failed; process checks it before each use.
    std::unique_ptr<EVP_MD, MdFree> fMd;
};

// Each subclass returns its oid, name, size and ISO identifier as constants. Nothing checks size()
// against OpenSSL's output length, so the two agree only through the subclass's own values.
class TSHA1Provider : public TEvpDigestProvider {
public:
    TSHA1Provider() : TEvpDigestProvider("SHA1") {}
    std::string oid() const override { return "1.3.14.3.2.26"; }
    std::string name() const override { return "SHA-1"; }
    int32_t size() const override { return 20; }
    int32_t iso101118() const override { return 0x33; }
};

// Each oid differs from the others, which is what lets all five pass the registry's duplicate
// check.
class TSHA256Provider : public TEvpDigestProvider {
public:
    TSHA256Provider() : TEvpDigestProvider("SHA2-256") {}
    std::string oid() const override { return "2.16.840.1.101.3.4.2.1"; }
    std::string name() const override { return "SHA-256"; }
    int32_t size() const override { return 32; }
    int32_t iso101118() const override { return 0x34; }
};

class TSHA224Provider : public TEvpDigestProvider {
public:
    TSHA224Provider() : TEvpDigestProvider("SHA2-224") {}
    std::string oid() const override { return "2.16.840.1.101.3.4.2.4"; }
    std::string name() const override { return "SHA-224"; }
    int32_t size() const override { return 28; }
    int32_t iso101118() const override { return 0x38; }
};

class TSHA384Provider : public TEvpDigestProvider {
public:
    TSHA384Provider() : TEvpDigestProvider("SHA2-384") {}
    std::string oid() const override { return "2.16.840.1.101.3.4.2.2"; }
    std::string name() const override { return "SHA-384"; }
    int32_t size() const override { return 48; }
    int32_t iso101118() const override { return 0x36; }
};

class TSHA512Provider : public TEvpDigestProvider {
public:
    TSHA512Provider() : TEvpDigestProvider("SHA2-512") {}
    std::string oid() const override { return "2.16.840.1.101.3.4.2.3"; }
    std::string name() const override { return "SHA-512"; }
    int32_t size() const override { return 64; }
    int32_t iso101118() const override { return 0x35; }
};

// Registers the five providers in the order SHA-1, SHA-256, SHA-224,
// SHA-384, SHA-512.
void registerStandardDigests(TDigestManager& manager);

}  // namespace sorvane
