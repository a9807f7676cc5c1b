// The OpenSSL key work of PACE, free of the protocol: EC and DH keys as
// EVP_PKEY built from OSSL_PARAMs, public keys to and from their octet
// strings, the shared secret, fixed or fresh key pairs, and the generic
// mapping of a nonce onto an EC curve. OpenSSL 3 without its deprecated
// calls.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "chip_reading/secinfo/PaceInfo.h"

namespace sorvane {

// Where the helpers report a failing step: title and detail.
using TPaceErrorReporter = std::function<void(const std::string& title, const std::string& detail)>;

// Overwrites bytes that held a secret.
void wipeSecret(std::vector<uint8_t>& bytes);

bool isEcKey(const EVP_PKEY* key);
// DH, in either of OpenSSL's two key types.
bool isDhKey(const EVP_PKEY* key);

// The shared secret of own and peer: for EC keys the x-coordinate of the
// shared point, padded to the field size; for DH keys the value padded to
// the modulus. Stops at the first failing call ("CompShared-init",
// "CompShared-setpeer", "CompShared-derive-len", "CompShared-derive-data",
// with OpenSSL's error as detail) and returns empty.
std::vector<uint8_t> deriveSharedSecret(EVP_PKEY* own, EVP_PKEY* peer, const TPaceErrorReporter& report);
// EC: the uncompressed public point 04 || X || Y; DH: the public value in
// its minimal big-endian bytes; other keys: empty.
std::vector<uint8_t> publicKeyBytes(const EVP_PKEY* key);
// A public key on the parameters of templ: for EC the point decoded from
// bytes (which must lie on the curve), for DH the public value. None when
// the bytes do not decode.
TEvpPKeyPtr publicKeyFromBytes(std::span<const uint8_t> bytes, const EVP_PKEY* templ);
// OpenSSL's printed parameters and public part, lines ended by CR LF. The
// private part is never printed: this text goes to the log.
std::string describeKey(const EVP_PKEY* key);

// The EC key pair with the given private scalar (big-endian): on the named
// curve of OpenSSL number curveNid, or on the curve of params (which may be
// explicit, as a mapped curve is). None when the curve or scalar is unusable.
TEvpPKeyPtr ecKeyPairFromScalar(int curveNid, std::span<const uint8_t> scalar);
TEvpPKeyPtr ecKeyPairFromScalar(const EVP_PKEY* params, std::span<const uint8_t> scalar);
// A fresh key pair on the parameters of params; none when keygen fails.
TEvpPKeyPtr generateKeyPair(EVP_PKEY* params);

// The generic mapping on the curve of the terminal's mapping key: the
// shared point H = d * P of the mapping key's scalar d and the chip's mapping
// point P, and the mapped generator G' = s * G + H of the nonce s.
struct TEcMapping {
    // H and G', uncompressed, once G' is computed; else empty.
    std::vector<uint8_t> h;
    std::vector<uint8_t> mappedGenerator;
    // The mapped curve as explicit parameters; none on failure.
    TEvpPKeyPtr params;
};
// Each failure is reported once ("ECDHAgreementMapping" for the keys, the
// curve and G' at infinity or not of the curve's order,
// "ECDHMappingKeyPoint" for a chip point that does not decode, lies off
// the curve or is the point at infinity) and leaves params none; progress
// gets a line per step done.
TEcMapping ecGenericMapping(EVP_PKEY* mappingKey, std::span<const uint8_t> chipMappingKey,
                            std::span<const uint8_t> nonce, const TPaceErrorReporter& report,
                            const std::function<void(const std::string& step)>& progress);

}  // namespace sorvane
