#include "test_chip_suites.h"

#include <openssl/evp.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>

namespace testchip::suites {

// Each row: name, CBC cipher, its single-block form, key derivation hash, key
// bytes, block bytes, MAC, IV rule, counter bytes.
const Suite kDes3{"3DES-CBC-CBC", "DES-EDE-CBC", "DES-EDE-ECB", "SHA1", 16, 8, Mac::Retail, Iv::Zero, 8};
const Suite kAes128{
    "AES-CBC-CMAC-128", "AES-128-CBC", "AES-128-ECB", "SHA1", 16, 16, Mac::Cmac, Iv::EncryptedCounter, 16};
const Suite kAes192{
    "AES-CBC-CMAC-192", "AES-192-CBC", "AES-192-ECB", "SHA256", 24, 16, Mac::Cmac, Iv::EncryptedCounter, 16};
const Suite kAes256{
    "AES-CBC-CMAC-256", "AES-256-CBC", "AES-256-ECB", "SHA256", 32, 16, Mac::Cmac, Iv::EncryptedCounter, 16};

namespace {

constexpr Mapping GM = Mapping::Generic;
constexpr Mapping IM = Mapping::Integrated;
constexpr Mapping CAM = Mapping::ChipAuthentication;

// Every PACE protocol the standard names; the chip-authentication mapping
// exists with AES only.
const PaceProtocol kPaceProtocols[] = {
    {"id-PACE-DH-GM-3DES-CBC-CBC", "0.4.0.127.0.7.2.2.4.1.1", false, GM, &kDes3},
    {"id-PACE-DH-GM-AES-CBC-CMAC-128", "0.4.0.127.0.7.2.2.4.1.2", false, GM, &kAes128},
    {"id-PACE-DH-GM-AES-CBC-CMAC-192", "0.4.0.127.0.7.2.2.4.1.3", false, GM, &kAes192},
    {"id-PACE-DH-GM-AES-CBC-CMAC-256", "0.4.0.127.0.7.2.2.4.1.4", false, GM, &kAes256},
    {"id-PACE-ECDH-GM-3DES-CBC-CBC", "0.4.0.127.0.7.2.2.4.2.1", true, GM, &kDes3},
    {"id-PACE-ECDH-GM-AES-CBC-CMAC-128", "0.4.0.127.0.7.2.2.4.2.2", true, GM, &kAes128},
    {"id-PACE-ECDH-GM-AES-CBC-CMAC-192", "0.4.0.127.0.7.2.2.4.2.3", true, GM, &kAes192},
    {"id-PACE-ECDH-GM-AES-CBC-CMAC-256", "0.4.0.127.0.7.2.2.4.2.4", true, GM, &kAes256},
    {"id-PACE-DH-IM-3DES-CBC-CBC", "0.4.0.127.0.7.2.2.4.3.1", false, IM, &kDes3},
    {"id-PACE-DH-IM-AES-CBC-CMAC-128", "0.4.0.127.0.7.2.2.4.3.2", false, IM, &kAes128},
    {"id-PACE-DH-IM-AES-CBC-CMAC-192", "0.4.0.127.0.7.2.2.4.3.3", false, IM, &kAes192},
    {"id-PACE-DH-IM-AES-CBC-CMAC-256", "0.4.0.127.0.7.2.2.4.3.4", false, IM, &kAes256},
    {"id-PACE-ECDH-IM-3DES-CBC-CBC", "0.4.0.127.0.7.2.2.4.4.1", true, IM, &kDes3},
    {"id-PACE-ECDH-IM-AES-CBC-CMAC-128", "0.4.0.127.0.7.2.2.4.4.2", true, IM, &kAes128},
    {"id-PACE-ECDH-IM-AES-CBC-CMAC-192", "0.4.0.127.0.7.2.2.4.4.3", true, IM, &kAes192},
    {"id-PACE-ECDH-IM-AES-CBC-CMAC-256", "0.4.0.127.0.7.2.2.4.4.4", true, IM, &kAes256},
    {"id-PACE-ECDH-CAM-AES-CBC-CMAC-128", "0.4.0.127.0.7.2.2.4.6.2", true, CAM, &kAes128},
    {"id-PACE-ECDH-CAM-AES-CBC-CMAC-192", "0.4.0.127.0.7.2.2.4.6.3", true, CAM, &kAes192},
    {"id-PACE-ECDH-CAM-AES-CBC-CMAC-256", "0.4.0.127.0.7.2.2.4.6.4", true, CAM, &kAes256},
};

// DER content of a dotted object identifier: 40 * first + second, then each
// arc in base 128, high groups flagged with 80.
Bytes derContent(const std::string& dotted)
{
    std::vector<unsigned long> arcs;
    for (std::size_t at = 0; at <= dotted.size();) {
        const std::size_t dot = std::min(dotted.find('.', at), dotted.size());
        arcs.push_back(std::stoul(dotted.substr(at, dot - at)));
        at = dot + 1;
    }
    if (arcs.size() < 2) throw std::invalid_argument("object identifier of fewer than two arcs");
    arcs[1] += 40 * arcs[0];
    Bytes out;
    for (auto arc = arcs.begin() + 1; arc != arcs.end(); ++arc) {
        Bytes groups{static_cast<uint8_t>(*arc & 0x7F)};
        for (unsigned long rest = *arc >> 7; rest != 0; rest >>= 7)
            groups.push_back(static_cast<uint8_t>(0x80 | (rest & 0x7F)));
        out.insert(out.end(), groups.rbegin(), groups.rend());
    }
    return out;
}

}  // namespace

const PaceProtocol* paceProtocol(ByteView oid)
{
    const auto row =
        std::find_if(std::begin(kPaceProtocols), std::end(kPaceProtocols),
                     [&](const PaceProtocol& p) { return std::ranges::equal(derContent(p.oid), oid); });
    return row == std::end(kPaceProtocols) ? nullptr : &*row;
}

Bytes deriveKey(const Suite& suite, ByteView seed, uint32_t counter)
{
    Bytes input(seed.begin(), seed.end());
    for (int shift = 24; shift >= 0; shift -= 8) input.push_back(static_cast<uint8_t>(counter >> shift));
    Bytes digest = crypto::digest(suite.kdfDigest, input);
    if (digest.size() < suite.keyBytes) throw std::logic_error("key derivation hash shorter than the key");
    digest.resize(suite.keyBytes);
    return digest;
}

}  // namespace testchip::suites
