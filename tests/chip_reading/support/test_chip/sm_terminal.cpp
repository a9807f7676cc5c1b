#include "sm_terminal.h"

#include <algorithm>

namespace testchip {
namespace {

// Appends by growing first and copying after: the same bytes as insert at
// the end, in a form that GCC 12's -O3 bounds checks follow (its
// -Warray-bounds and -Wstringop-overflow take vector::insert after a
// braced initializer for a write past the end).
void append(Bytes& out, ByteView part)
{
    const std::size_t at = out.size();
    out.resize(at + part.size());
    std::copy(part.begin(), part.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

Bytes commandBytes(const Command& c)
{
    Bytes out{c.cla, c.ins, c.p1, c.p2};
    const bool extended = c.data.size() > 255 || (c.ne && *c.ne > 256);
    if (!c.data.empty()) {
        if (extended) {
            const uint8_t lc[] = {0x00, static_cast<uint8_t>(c.data.size() >> 8),
                                  static_cast<uint8_t>(c.data.size())};
            append(out, lc);
        } else {
            out.push_back(static_cast<uint8_t>(c.data.size()));
        }
        append(out, c.data);
    }
    if (c.ne) {
        const std::size_t ne = *c.ne;
        if (extended) {
            if (c.data.empty()) out.push_back(0x00);
            out.insert(out.end(), {static_cast<uint8_t>(ne >> 8), static_cast<uint8_t>(ne)});
        } else {
            out.push_back(static_cast<uint8_t>(ne));
        }
    }
    return out;
}

Transmit transmitTo(TestChip& chip)
{
    return [&chip](ByteView apdu) { return chip.process(apdu); };
}

Bytes SmTerminal::wrap(const Command& c)
{
    crypto::increment(ssc_);
    Bytes objects;
    if (!c.data.empty()) {
        const Bytes enc = crypto::des3Encrypt(ksEnc_, crypto::pad(c.data, 8));
        const bool odd = c.ins & 0x01;
        objects.push_back(odd ? 0x85 : 0x87);
        appendBerLength(objects, enc.size() + (odd ? 0 : 1));
        if (!odd) objects.push_back(0x01);
        objects.insert(objects.end(), enc.begin(), enc.end());
    }
    if (c.ne) {
        objects.insert(objects.end(), {0x97, 0x01, static_cast<uint8_t>(*c.ne)});
    }
    const uint8_t header[4] = {0x0C, c.ins, c.p1, c.p2};
    Bytes input = ssc_;
    const Bytes ph = crypto::pad(header, 8);
    input.insert(input.end(), ph.begin(), ph.end());
    input.insert(input.end(), objects.begin(), objects.end());
    const Bytes cc = crypto::retailMac(ksMac_, input);
    objects.insert(objects.end(), {0x8E, 0x08});
    objects.insert(objects.end(), cc.begin(), cc.end());
    Bytes out{0x0C, c.ins, c.p1, c.p2, static_cast<uint8_t>(objects.size())};
    append(out, objects);
    out.push_back(0x00);
    return out;
}

Unwrapped SmTerminal::unwrap(ByteView response)
{
    crypto::increment(ssc_);
    Unwrapped u;
    if (response.size() < 2) return u;
    u.sw = static_cast<uint16_t>(response[response.size() - 2] << 8 | response[response.size() - 1]);
    const ByteView body = response.first(response.size() - 2);
    std::size_t pos = 0;
    Bytes macInput = ssc_;
    ByteView cryptogram;
    bool indicator = false;
    if (pos < body.size() && (body[pos] == 0x87 || body[pos] == 0x85)) {
        const std::size_t start = pos;
        indicator = body[pos] == 0x87;
        ++pos;
        if (pos >= body.size()) return u;
        std::size_t len = body[pos++];
        if (len == 0x81 || len == 0x82) {
            const std::size_t n = len & 0x7F;
            if (body.size() - pos < n) return u;
            len = 0;
            for (std::size_t i = 0; i < n; ++i) len = len << 8 | body[pos++];
        }
        if (body.size() - pos < len) return u;
        cryptogram = body.subspan(pos, len);
        pos += len;
        macInput.insert(macInput.end(), body.begin() + start, body.begin() + pos);
    }
    if (body.size() - pos < 4 || body[pos] != 0x99 || body[pos + 1] != 0x02) return u;
    u.sw = static_cast<uint16_t>(body[pos + 2] << 8 | body[pos + 3]);
    macInput.insert(macInput.end(), body.begin() + pos, body.begin() + pos + 4);
    pos += 4;
    if (body.size() - pos != 10 || body[pos] != 0x8E || body[pos + 1] != 0x08) return u;
    if (!crypto::equalMacs(crypto::retailMac(ksMac_, macInput), body.subspan(pos + 2, 8))) return u;
    if (!cryptogram.empty()) {
        if (indicator) {
            if (cryptogram[0] != 0x01) return u;
            cryptogram = cryptogram.subspan(1);
        }
        if (cryptogram.size() % 8 != 0) return u;
        u.data = crypto::des3Decrypt(ksEnc_, cryptogram);
        if (!crypto::unpad(u.data)) return u;
    }
    u.ok = true;
    return u;
}

std::optional<SmTerminal> performBac(const Transmit& transmit, const std::string& mrzKey, Bytes rndIfd,
                                     Bytes kIfd)
{
    const SessionKeys basic = basicAccessKeys(mrzKey);
    const Bytes challenge = transmit(Bytes{0x00, 0x84, 0x00, 0x00, 0x08});
    if (challenge.size() != 10 || challenge[8] != 0x90 || challenge[9] != 0x00) return std::nullopt;
    const Bytes rndIcc(challenge.begin(), challenge.begin() + 8);
    Bytes s = rndIfd;
    s.insert(s.end(), rndIcc.begin(), rndIcc.end());
    s.insert(s.end(), kIfd.begin(), kIfd.end());
    const Bytes e = crypto::des3Encrypt(basic.ksEnc, s);
    const Bytes m = crypto::retailMac(basic.ksMac, e);
    Bytes cmd{0x00, 0x82, 0x00, 0x00, 0x28};
    cmd.insert(cmd.end(), e.begin(), e.end());
    cmd.insert(cmd.end(), m.begin(), m.end());
    cmd.push_back(0x28);
    const Bytes answer = transmit(cmd);
    if (answer.size() != 42 || answer[40] != 0x90 || answer[41] != 0x00) return std::nullopt;
    const ByteView eIcc = ByteView(answer).first(32);
    if (!crypto::equalMacs(crypto::retailMac(basic.ksMac, eIcc), ByteView(answer).subspan(32, 8)))
        return std::nullopt;
    const Bytes r = crypto::des3Decrypt(basic.ksEnc, eIcc);
    if (!std::equal(rndIcc.begin(), rndIcc.end(), r.begin()) ||
        !std::equal(rndIfd.begin(), rndIfd.end(), r.begin() + 8))
        return std::nullopt;
    Bytes seed(16);
    for (std::size_t i = 0; i < 16; ++i) seed[i] = kIfd[i] ^ r[16 + i];
    Bytes ssc(rndIcc.begin() + 4, rndIcc.end());
    ssc.insert(ssc.end(), rndIfd.begin() + 4, rndIfd.end());
    return SmTerminal(crypto::deriveDesKey(seed, 1), crypto::deriveDesKey(seed, 2), ssc);
}

FileRead readFile(const Transmit& transmit, SmTerminal* terminal, uint16_t fid, std::size_t size,
                  std::size_t chunk)
{
    const auto send = [&](const Command& c) -> Unwrapped {
        if (terminal) return terminal->send(transmit, c);
        const Bytes r = transmit(commandBytes(c));
        Unwrapped u;
        u.ok = r.size() >= 2;
        if (u.ok) {
            u.sw = static_cast<uint16_t>(r[r.size() - 2] << 8 | r[r.size() - 1]);
            u.data.assign(r.begin(), r.end() - 2);
        }
        return u;
    };
    FileRead out;
    Unwrapped sel = send(
        Command{0x00, 0xA4, 0x02, 0x0C, {static_cast<uint8_t>(fid >> 8), static_cast<uint8_t>(fid)}, {}});
    if (!sel.ok || sel.sw != 0x9000) {
        out.sw = sel.ok ? sel.sw : 0;
        return out;
    }
    while (out.content.size() < size) {
        const std::size_t offset = out.content.size();
        const std::size_t n = std::min(chunk, size - offset);
        Unwrapped r;
        if (offset < 0x8000) {
            r = send(
                Command{0x00, 0xB0, static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset), {}, n});
        } else {
            // Offset object 54, answer in object 53 (tag and length count in Ne).
            Bytes d{0x54, 0x03, static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                    static_cast<uint8_t>(offset)};
            const std::size_t ne = n + (n < 0x80 ? 2 : 3);
            r = send(Command{0x00, 0xB1, 0x00, 0x00, d, ne});
            if (r.ok && r.sw == 0x9000) {
                if (r.data.size() < 2 || r.data[0] != 0x53) {
                    out.sw = 0;
                    return out;
                }
                const std::size_t skip = r.data[1] == 0x81 ? 3 : r.data[1] == 0x82 ? 4 : 2;
                r.data.erase(r.data.begin(),
                             r.data.begin() + static_cast<std::ptrdiff_t>(std::min(skip, r.data.size())));
            }
        }
        if (!r.ok || r.sw != 0x9000 || r.data.empty()) {
            out.sw = r.ok ? r.sw : 0;
            return out;
        }
        out.content.insert(out.content.end(), r.data.begin(), r.data.end());
    }
    out.sw = 0x9000;
    return out;
}

}  // namespace testchip
