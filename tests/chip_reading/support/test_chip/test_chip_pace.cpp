#include "test_chip_pace.h"

#include "lds_fixtures.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <stdexcept>

namespace testchip {
namespace {

constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kAuthFailed = 0x6300;
constexpr uint16_t kConditionsNotSatisfied = 0x6985;
constexpr uint16_t kWrongData = 0x6A80;
constexpr uint16_t kWrongP1P2 = 0x6A86;

using lds::tlv;

template <typename T, void (*F)(T*)>
struct Free {
    void operator()(T* p) const { F(p); }
};
using Group = std::unique_ptr<EC_GROUP, Free<EC_GROUP, EC_GROUP_free>>;
using Point = std::unique_ptr<EC_POINT, Free<EC_POINT, EC_POINT_free>>;
using Bn = std::unique_ptr<BIGNUM, Free<BIGNUM, BN_clear_free>>;

// Standardized domain parameters 8 to 18 (ICAO 9303-11 table 6).
int curveNid(uint8_t id)
{
    switch (id) {
        case 8:
            return NID_X9_62_prime192v1;
        case 9:
            return NID_brainpoolP192r1;
        case 10:
            return NID_secp224r1;
        case 11:
            return NID_brainpoolP224r1;
        case 12:
            return NID_X9_62_prime256v1;
        case 13:
            return NID_brainpoolP256r1;
        case 14:
            return NID_brainpoolP320r1;
        case 15:
            return NID_secp384r1;
        case 16:
            return NID_brainpoolP384r1;
        case 17:
            return NID_brainpoolP512r1;
        case 18:
            return NID_secp521r1;
        default:
            return NID_undef;
    }
}

void check(int rc)
{
    if (rc != 1) throw std::runtime_error("EC arithmetic failed");
}

Bytes encode(const EC_GROUP* g, const EC_POINT* p)
{
    Bytes out(EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, nullptr, 0, nullptr));
    if (out.empty() || EC_POINT_point2oct(g, p, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(),
                                          nullptr) != out.size())
        throw std::runtime_error("point encoding failed");
    return out;
}

// A point of the curve other than infinity, or none.
Point decode(const EC_GROUP* g, ByteView bytes)
{
    Point p(EC_POINT_new(g));
    if (bytes.empty() || EC_POINT_oct2point(g, p.get(), bytes.data(), bytes.size(), nullptr) != 1 ||
        EC_POINT_is_at_infinity(g, p.get()))
        return nullptr;
    return p;
}

// The given scalar, or a random one in [1, order).
Bn scalar(const EC_GROUP* g, const Bytes& fixed)
{
    Bn k(BN_new());
    if (!fixed.empty()) {
        BN_bin2bn(fixed.data(), static_cast<int>(fixed.size()), k.get());
        return k;
    }
    do check(BN_priv_rand_range(k.get(), EC_GROUP_get0_order(g)));
    while (BN_is_zero(k.get()));
    return k;
}

// The one data object that data holds (tag of one byte): its tag and value.
std::optional<std::pair<uint8_t, Bytes>> single(ByteView data)
{
    if (data.size() < 2) return std::nullopt;
    std::size_t pos = 1;
    std::size_t len = data[pos++];
    if (len == 0x81 || len == 0x82) {
        const std::size_t n = len & 0x7F;
        if (data.size() < pos + n) return std::nullopt;
        len = 0;
        for (std::size_t i = 0; i < n; ++i) len = len << 8 | data[pos++];
    } else if (len > 0x80) {
        return std::nullopt;
    }
    if (data.size() - pos != len) return std::nullopt;
    return std::make_pair(data[0], Bytes(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end()));
}

}  // namespace

struct PaceResponder::Run {
    Bytes oid;
    const suites::PaceProtocol* protocol = nullptr;
    Group group;
    int step = 1;  // the GENERAL AUTHENTICATE expected next
    Bytes nonce;
    Bn mapKey;
    Point generator;  // the mapped generator G'
    Bn ephemeralKey;
    Bytes piccKey;
    Bytes pcdKey;
    Bytes sharedSecret;

    const suites::Suite& suite() const { return *protocol->suite; }

    Bytes mac(ByteView key, ByteView input) const
    {
        Bytes m = suite().mac == suites::Mac::Retail ? crypto::retailMac(key, input)
                                                     : crypto::cmac(suite().cbcCipher, key, input);
        m.resize(8);
        return m;
    }

    Bytes token(ByteView ksMac, ByteView publicKey) const
    {
        Bytes body = tlv(0x06, oid);
        const Bytes key = tlv(0x86, publicKey);
        body.insert(body.end(), key.begin(), key.end());
        return mac(ksMac, tlv(0x7F49, body));
    }

    // The nonce's encryption: CBC from a zero IV whatever the suite's rule
    // for secure messaging.
    Bytes encrypt(ByteView key, ByteView data) const
    {
        return crypto::cbc(suite().cbcCipher, key, Bytes(suite().blockBytes, 0x00), data, true);
    }
};

PaceResponder::PaceResponder() = default;
PaceResponder::~PaceResponder() = default;

void PaceResponder::reset()
{
    run_.reset();
}

Answer PaceResponder::setAuthenticationTemplate(const Command& command, const Profile& profile)
{
    run_.reset();
    if (profile.pace.empty()) return status(0x6D00);
    if (command.p1 != 0xC1 || command.p2 != 0xA4) return status(kWrongP1P2);
    Bytes oid;
    std::optional<uint8_t> password, parameter;
    const Bytes& d = command.data;
    for (std::size_t pos = 0; pos + 2 <= d.size();) {
        const uint8_t tag = d[pos], len = d[pos + 1];
        if (len > 0x7F || pos + 2 + len > d.size()) return status(kWrongData);
        const Bytes value(d.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                          d.begin() + static_cast<std::ptrdiff_t>(pos + 2 + len));
        if (tag == 0x80) oid = value;
        if (tag == 0x83 && len == 1) password = value[0];
        if (tag == 0x84 && len == 1) parameter = value[0];
        pos += 2 + len;
    }
    // Only the MRZ password, and only a protocol the chip announced.
    if (password != uint8_t{1} || !parameter) return status(kWrongData);
    const PaceProtocol* chosen = nullptr;
    for (const PaceProtocol& p : profile.pace)
        if (p.oid == oid && p.parameterId == *parameter) chosen = &p;
    // The chip runs the elliptic-curve protocols with the generic or the
    // chip-authentication mapping, each with the suite the standard gives it.
    const suites::PaceProtocol* protocol = suites::paceProtocol(oid);
    if (!chosen || !protocol || !protocol->ellipticCurve || protocol->mapping == suites::Mapping::Integrated)
        return status(kWrongData);
    auto run = std::make_unique<Run>();
    run->oid = oid;
    run->protocol = protocol;
    run->group.reset(EC_GROUP_new_by_curve_name(curveNid(*parameter)));
    if (!run->group) return status(kWrongData);
    run_ = std::move(run);
    return status(kOk);
}

Answer PaceResponder::generalAuthenticate(const Command& command, const Profile& profile,
                                          const Tamper* tamper, std::optional<SessionKeys>& keys,
                                          std::unique_ptr<SecureChannel>& channel)
{
    if (!run_) return status(kConditionsNotSatisfied);
    Run& r = *run_;
    // Steps 1 to 3 are chained (class 10), the last one ends the chain.
    const bool last = r.step == 4;
    if (command.p1 != 0 || command.p2 != 0 || command.cla != (last ? 0x00 : 0x10)) {
        run_.reset();
        return status(kConditionsNotSatisfied);
    }
    const auto outer = single(command.data);
    if (!outer || outer->first != 0x7C) {
        run_.reset();
        return status(kWrongData);
    }
    const auto inner = outer->second.empty() ? std::nullopt : single(outer->second);
    const EC_GROUP* g = r.group.get();
    const auto refuse = [&](uint16_t sw) {
        run_.reset();
        return status(sw);
    };

    switch (r.step) {
        case 1: {
            if (inner) return refuse(kWrongData);
            const Bytes text(profile.mrzKey.begin(), profile.mrzKey.end());
            const Bytes kpi = suites::deriveKey(r.suite(), crypto::sha1(text), 3);
            r.nonce = profile.paceNonce.empty() ? crypto::randomBytes(16) : profile.paceNonce;
            r.step = 2;
            return Answer{tlv(0x7C, tlv(0x80, r.encrypt(kpi, r.nonce))), kOk};
        }
        case 2: {
            if (!inner || inner->first != 0x81) return refuse(kWrongData);
            Point pcdMap = decode(g, inner->second);
            if (!pcdMap) return refuse(kWrongData);
            r.mapKey = scalar(g, profile.paceMappingKey);
            Point own(EC_POINT_new(g)), h(EC_POINT_new(g));
            check(EC_POINT_mul(g, own.get(), r.mapKey.get(), nullptr, nullptr, nullptr));
            check(EC_POINT_mul(g, h.get(), nullptr, pcdMap.get(), r.mapKey.get(), nullptr));
            // G' = s * G + H
            Bn s(BN_bin2bn(r.nonce.data(), static_cast<int>(r.nonce.size()), nullptr));
            Bn one(BN_new());
            check(BN_one(one.get()));
            r.generator.reset(EC_POINT_new(g));
            check(EC_POINT_mul(g, r.generator.get(), s.get(), h.get(), one.get(), nullptr));
            r.step = 3;
            return Answer{tlv(0x7C, tlv(0x82, encode(g, own.get()))), kOk};
        }
        case 3: {
            if (!inner || inner->first != 0x83) return refuse(kWrongData);
            Point pcd = decode(g, inner->second);
            if (!pcd) return refuse(kWrongData);
            r.ephemeralKey = scalar(g, profile.paceEphemeralKey);
            Point own(EC_POINT_new(g)), shared(EC_POINT_new(g));
            check(EC_POINT_mul(g, own.get(), nullptr, r.generator.get(), r.ephemeralKey.get(), nullptr));
            r.piccKey = encode(g, own.get());
            r.pcdKey = encode(g, pcd.get());
            if (r.piccKey == r.pcdKey) return refuse(kWrongData);
            check(EC_POINT_mul(g, shared.get(), nullptr, pcd.get(), r.ephemeralKey.get(), nullptr));
            Bn x(BN_new());
            check(EC_POINT_get_affine_coordinates(g, shared.get(), x.get(), nullptr, nullptr));
            r.sharedSecret.assign(static_cast<std::size_t>((EC_GROUP_get_degree(g) + 7) / 8), 0);
            BN_bn2binpad(x.get(), r.sharedSecret.data(), static_cast<int>(r.sharedSecret.size()));
            r.step = 4;
            return Answer{tlv(0x7C, tlv(0x84, r.piccKey)), kOk};
        }
        default: {
            if (!inner || inner->first != 0x85) return refuse(kWrongData);
            const Bytes ksEnc = suites::deriveKey(r.suite(), r.sharedSecret, 1);
            const Bytes ksMac = suites::deriveKey(r.suite(), r.sharedSecret, 2);
            if (!crypto::equalMacs(inner->second, r.token(ksMac, r.piccKey))) return refuse(kAuthFailed);
            Bytes tPicc = r.token(ksMac, r.pcdKey);
            if (tamper && tamper->kind == Tamper::Kind::FlipMac) tPicc[0] ^= 0x01;
            Bytes body = tlv(0x86, tPicc);
            if (r.protocol->mapping == suites::Mapping::ChipAuthentication) {
                // Chip-authentication data: SK.map / SK.eph mod n, encrypted.
                Bn ca(BN_new()), inverse(BN_new());
                BN_CTX* ctx = BN_CTX_new();
                check(BN_mod_inverse(inverse.get(), r.ephemeralKey.get(), EC_GROUP_get0_order(g), ctx) ? 1
                                                                                                       : 0);
                check(BN_mod_mul(ca.get(), r.mapKey.get(), inverse.get(), EC_GROUP_get0_order(g), ctx));
                BN_CTX_free(ctx);
                Bytes caBytes(static_cast<std::size_t>(BN_num_bytes(EC_GROUP_get0_order(g))), 0);
                BN_bn2binpad(ca.get(), caBytes.data(), static_cast<int>(caBytes.size()));
                // Under KS.enc with the IV E(KS.enc, -1): the counter's rule
                // with every bit of the counter set.
                const suites::Suite& suite = r.suite();
                const Bytes iv = crypto::encryptBlock(suite.ecbCipher, ksEnc, Bytes(suite.blockBytes, 0xFF));
                const Bytes enc =
                    crypto::cbc(suite.cbcCipher, ksEnc, iv, crypto::pad(caBytes, suite.blockBytes), true);
                const Bytes caObject = tlv(0x8A, enc);
                body.insert(body.end(), caObject.begin(), caObject.end());
            }
            // The counter starts at zero after PACE, whatever its length.
            channel = std::make_unique<SecureChannel>(
                r.suite(), ksEnc, ksMac, Bytes(r.suite().counterBytes, 0x00), profile.oddInsResponseDo);
            keys = SessionKeys{ksEnc, ksMac, channel->ssc()};
            run_.reset();
            return Answer{tlv(0x7C, body), kOk};
        }
    }
}

}  // namespace testchip
