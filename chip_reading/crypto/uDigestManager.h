// The registry of hash functions: one provider per function, looked up by
// name (key derivation), by object identifier (EF.SOD) or by ISO/IEC 10118-3
// hash-function identifier (the trailer of an RSA active-authentication
// signature).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// A digest's input or output.
using TDigestData = std::vector<uint8_t>;

class TDigestProvider {
public:
    virtual ~TDigestProvider() = default;
    // Dotted object identifier.
    virtual std::string oid() const = 0;
    virtual std::string name() const = 0;
    // Digest length in bytes.
    virtual int32_t size() const = 0;
    // ISO/IEC 10118-3 hash-function identifier.
    virtual int32_t iso101118() const = 0;
    // The digest of all of data (empty data: the digest of the empty message).
    virtual TDigestData process(const TDigestData& data) const = 0;
};

class TDigestManager {
public:
    // Takes ownership and answers true, unless a provider with the same oid
    // is registered already: then answers false and aProvider is left as it
    // was, still the caller's.
    bool registerDigest(std::unique_ptr<TDigestProvider>&& aProvider);

    // The digest by the first provider of that exact name; empty when no
    // provider has the name.
    TDigestData processByName(std::string_view aDigest, const TDigestData& data) const;
    // The first provider with that exact oid or identifier; nullptr if none.
    const TDigestProvider* digestByOID(std::string_view aOID) const;
    const TDigestProvider* digestByISO10118(int32_t aISO) const;

    std::size_t count() const { return fDigests.size(); }

private:
    std::vector<std::unique_ptr<TDigestProvider>> fDigests;  // registration order
};

// The process-wide registry, filled with the standard providers on first
// use and only read afterwards (safe to read from any thread).
TDigestManager& digestManager();

}  // namespace sorvane
