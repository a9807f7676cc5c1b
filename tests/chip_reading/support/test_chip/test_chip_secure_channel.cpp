#include "test_chip_secure_channel.h"

#include <stdexcept>
#include <string>

namespace testchip {
namespace {

struct Tlv {
    uint8_t tag = 0;
    ByteView raw;  // tag, length and value
    ByteView value;
};

// Splits secure-messaging data objects (one-byte tags); false on a length
// that runs past the data.
bool splitObjects(ByteView data, std::vector<Tlv>& out)
{
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t start = pos;
        const uint8_t tag = data[pos++];
        if (pos >= data.size()) return false;
        std::size_t len = data[pos++];
        if (len == 0x81 || len == 0x82) {
            const std::size_t n = len & 0x7F;
            if (data.size() - pos < n) return false;
            len = 0;
            for (std::size_t i = 0; i < n; ++i) len = len << 8 | data[pos++];
        } else if (len > 0x80) {
            return false;
        }
        if (data.size() - pos < len) return false;
        out.push_back({tag, data.subspan(start, pos + len - start), data.subspan(pos, len)});
        pos += len;
    }
    return true;
}

Bytes concat(std::initializer_list<ByteView> parts)
{
    Bytes out;
    for (ByteView p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

void appendBerLength(Bytes& out, std::size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
    } else if (length < 0x100) {
        out.push_back(0x81);
        out.push_back(static_cast<uint8_t>(length));
    } else if (length < 0x10000) {
        out.push_back(0x82);
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
    } else {
        out.push_back(0x83);
        out.push_back(static_cast<uint8_t>(length >> 16));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
    }
}

SecureChannel::SecureChannel(const suites::Suite& suite, Bytes ksEnc, Bytes ksMac, Bytes ssc,
                             uint8_t oddInsResponseDo)
    : suite_(suite),
      ksEnc_(std::move(ksEnc)),
      ksMac_(std::move(ksMac)),
      ssc_(std::move(ssc)),
      oddInsResponseDo_(oddInsResponseDo)
{
    if (ksEnc_.size() < suite_.keyBytes || ksMac_.size() < suite_.keyBytes ||
        ssc_.size() != suite_.counterBytes)
        throw std::invalid_argument("secure channel: keys or counter of the wrong length for " +
                                    std::string(suite_.name));
    ksEnc_.resize(suite_.keyBytes);
    ksMac_.resize(suite_.keyBytes);
}

std::optional<Command> SecureChannel::unprotect(const Command& command)
{
    crypto::increment(ssc_);
    std::vector<Tlv> objects;
    if (!splitObjects(command.data, objects)) return std::nullopt;
    const Tlv* cryptogram = nullptr;
    const Tlv* expected = nullptr;
    const Tlv* checksum = nullptr;
    for (const Tlv& o : objects) {
        if (checksum) return std::nullopt;  // DO8E comes last
        if ((o.tag == 0x87 || o.tag == 0x85) && !cryptogram && !expected) {
            cryptogram = &o;
        } else if (o.tag == 0x97 && !expected) {
            expected = &o;
        } else if (o.tag == 0x8E) {
            checksum = &o;
        } else {
            return std::nullopt;
        }
    }
    if (!checksum || checksum->value.size() != 8) return std::nullopt;

    const uint8_t header[4] = {command.cla, command.ins, command.p1, command.p2};
    Bytes input = ssc_;
    const Bytes paddedHeader = crypto::pad(header, blockSize());
    input.insert(input.end(), paddedHeader.begin(), paddedHeader.end());
    if (cryptogram) input.insert(input.end(), cryptogram->raw.begin(), cryptogram->raw.end());
    if (expected) input.insert(input.end(), expected->raw.begin(), expected->raw.end());
    if (!crypto::equalMacs(mac(input), checksum->value)) return std::nullopt;

    Command inner{
        static_cast<uint8_t>(command.cla & ~0x0C), command.ins, command.p1, command.p2, {}, std::nullopt};
    if (cryptogram) {
        ByteView enc = cryptogram->value;
        if (cryptogram->tag == 0x87) {
            if (enc.empty() || enc[0] != 0x01) return std::nullopt;
            enc = enc.subspan(1);
        }
        if (enc.empty() || enc.size() % blockSize() != 0) return std::nullopt;
        inner.data = decrypt(enc);
        if (!crypto::unpad(inner.data)) return std::nullopt;
    }
    if (expected) {
        const ByteView v = expected->value;
        if (v.size() == 1) {
            inner.ne = v[0] == 0 ? 256 : v[0];
        } else if (v.size() == 2) {
            const std::size_t le = std::size_t{v[0]} << 8 | v[1];
            inner.ne = le == 0 ? 65536 : le;
        } else {
            return std::nullopt;
        }
    }
    return inner;
}

std::size_t SecureChannel::protectedSize(const Command& inner, const Answer& answer) const
{
    std::size_t size = 4 + 10;  // DO99, DO8E
    if (!answer.data.empty()) {
        const bool indicator = (inner.ins & 0x01) == 0 || oddInsResponseDo_ == 0x87;
        const std::size_t content =
            (answer.data.size() / blockSize() + 1) * blockSize() + (indicator ? 1 : 0);
        Bytes header;
        appendBerLength(header, content);
        size += 1 + header.size() + content;
    }
    return size;
}

Bytes SecureChannel::protect(const Command& inner, const Answer& answer, const Tamper* tamper)
{
    using Kind = Tamper::Kind;
    const auto is = [&](Kind k) { return tamper && tamper->kind == k; };
    crypto::increment(ssc_);

    Bytes dataObject;
    if (!answer.data.empty()) {
        Bytes plain = answer.data;
        if (is(Kind::NoPadding)) {
            while (plain.size() % blockSize() != 0) plain.push_back(0x00);
        } else {
            plain = crypto::pad(plain, blockSize());
        }
        const Bytes enc = encrypt(plain);
        const bool odd = (inner.ins & 0x01) != 0;
        const uint8_t tag = odd ? oddInsResponseDo_ : 0x87;
        const bool indicator = tag == 0x87;
        dataObject.push_back(tag);
        appendBerLength(dataObject, enc.size() + (indicator ? 1 : 0) + (is(Kind::Do87TooLong) ? 1 : 0));
        if (indicator) dataObject.push_back(is(Kind::BadIndicator) ? 0x02 : 0x01);
        dataObject.insert(dataObject.end(), enc.begin(), enc.end());
    }
    const uint16_t innerSw = is(Kind::InnerEndOfFile) ? 0x6282 : answer.sw;
    Bytes statusObject{0x99, 0x02, static_cast<uint8_t>(innerSw >> 8), static_cast<uint8_t>(innerSw)};
    if (is(Kind::OmitDo99)) statusObject.clear();

    Bytes cc = mac(concat({ssc_, dataObject, statusObject}));
    if (is(Kind::FlipMac)) cc[0] ^= 0x01;
    if (is(Kind::MacLength0)) cc.clear();
    if (is(Kind::MacLength4)) cc.resize(4);

    Bytes out = concat({dataObject, statusObject});
    out.push_back(0x8E);
    out.push_back(static_cast<uint8_t>(cc.size()));
    out.insert(out.end(), cc.begin(), cc.end());
    const uint16_t outerSw = is(Kind::InnerEndOfFile) ? 0x9000 : answer.sw;
    out.push_back(static_cast<uint8_t>(outerSw >> 8));
    out.push_back(static_cast<uint8_t>(outerSw));
    return out;
}

Bytes SecureChannel::iv() const
{
    switch (suite_.iv) {
        case suites::Iv::Zero:
            return Bytes(suite_.blockBytes, 0x00);
        case suites::Iv::EncryptedCounter:
            return crypto::encryptBlock(suite_.ecbCipher, ksEnc_, ssc_);
    }
    throw std::logic_error("secure channel: no IV rule");
}

Bytes SecureChannel::encrypt(ByteView plainPadded) const
{
    return crypto::cbc(suite_.cbcCipher, ksEnc_, iv(), plainPadded, true);
}

Bytes SecureChannel::decrypt(ByteView cryptogram) const
{
    return crypto::cbc(suite_.cbcCipher, ksEnc_, iv(), cryptogram, false);
}

Bytes SecureChannel::mac(ByteView input) const
{
    Bytes cc;
    switch (suite_.mac) {
        case suites::Mac::Retail:
            cc = crypto::retailMac(ksMac_, input);
            break;
        case suites::Mac::Cmac:
            cc = crypto::cmac(suite_.cbcCipher, ksMac_, crypto::pad(input, suite_.blockBytes));
            break;
    }
    cc.resize(8);
    return cc;
}

}  // namespace testchip
