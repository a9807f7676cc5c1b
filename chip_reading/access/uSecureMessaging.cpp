/*
 * Protects commands and checks answers with the keys and counter held in the base provider. wrap
 * increments a copy of the counter, encrypts padded command data into DO87 or DO85, adds DO97,
 * MACs the padded header with these objects, and adopts the counter only once the command exists.
 * unwrap increments the counter for each 90 00 answer before checking DO99 and DO8E, then decrypts
 * and strips the padding. adjustSMError steps the counter for any other status word.
 */
#include "chip_reading/access/uSecureMessaging.h"

#include <openssl/crypto.h>

#include "chip_reading/access/uMac.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

TSecureMessaging::~TSecureMessaging() = default;

namespace {

void appendLength(std::vector<uint8_t>& out, std::size_t len)
{
    // One length byte below 128, or 81 plus one byte for 128..255; a 145-byte value gives 81 91.
    if (len >= 256) throw EAPDUError("secure-messaging object too long for a short APDU");
    if (len >= 128) out.push_back(0x81);
    out.push_back(static_cast<uint8_t>(len));
}

void append(std::vector<uint8_t>& out, std::span<const uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

std::unique_ptr<TISO7816APDU> TSecureMessaging::wrap(const TISO7816APDU& apdu, TTagError& error)
{
    error = noTagError();
    const TSMCipherSuite& suite = cipherSuite();
    const std::size_t block = static_cast<std::size_t>(usepadding);
    // CLA 0C marks an SM-protected command; the header is padded to a whole block for the MAC.
    const uint8_t header[4] = {0x0C, apdu.insCode, apdu.par1, apdu.par2};
    const std::vector<uint8_t> paddedHeader = smPad(header, block);
    // Taken over only once the command is complete: a command that raises
    // here is never sent.
    std::vector<uint8_t> next = ssc;
    smIncrementCounter(next);

    std::vector<uint8_t> dataObject;
    if (apdu.hasData()) {
        // Encryption uses the incremented counter, the same value the MAC below uses.
        const std::vector<uint8_t> cryptogram = suite.encrypt(ksenc, next, smPad(apdu.data(), block));
        // An odd INS carries BER-TLV data: DO85 without the padding indicator.
        const bool odd = (apdu.insCode & 0x01) != 0;
        dataObject.push_back(odd ? 0x85 : 0x87);
        // The +1 counts the indicator byte 01, so a 32-byte cryptogram gives length 33 (21).
        appendLength(dataObject, cryptogram.size() + (odd ? 0 : 1));
        if (!odd) dataObject.push_back(0x01);
        append(dataObject, cryptogram);
    }
    std::vector<uint8_t> do97;
    if (apdu.expLen() > 0) do97 = {0x97, 0x01, static_cast<uint8_t>(apdu.expLen() & 0xFF)};  // 256 -> 00

    // MAC input is the padded header, then the data object and DO97 exactly as they are sent.
    std::vector<uint8_t> m = paddedHeader;
    append(m, dataObject);
    append(m, do97);
    const std::vector<uint8_t> cc = suite.mac(ksmac, next, m);

    std::vector<uint8_t> body = dataObject;
    append(body, do97);
    body.push_back(0x8E);
    body.push_back(0x08);
    append(body, cc);
    // This is checked before ssc is replaced, so a raise leaves the counter unchanged.
    if (body.size() > kMaxShortCommandData) throw EAPDUError("protected command too long for a short APDU");

    std::vector<uint8_t> raw = {0x0C, apdu.insCode, apdu.par1, apdu.par2, static_cast<uint8_t>(body.size())};
    append(raw, body);
    // Le 00 requests the whole protected answer.
    raw.push_back(0x00);
    auto wrapped = std::make_unique<TISO7816APDU>(raw, true);
    ssc = std::move(next);
    return wrapped;
}

std::unique_ptr<TResponseAPDU> TSecureMessaging::unwrap(std::unique_ptr<TResponseAPDU> apdu, TTagError& error)
{
    error = noTagError();
    // An answer other than 90 00 carries no SM objects to check, but the counter still steps.
    if (!apdu->isOK()) {
        adjustSMError();
        return apdu;
    }
    // The chip counted this answer when it sent it, whatever it holds.
    smIncrementCounter(ssc);
    const TSMCipherSuite& suite = cipherSuite();
    const std::span<const uint8_t> d(apdu->data);
    const auto fail = [&](TTagErrorType type, const char* why) {
        error = newTagError(type, std::string("the protected answer ") + why, -1, -1);
        return std::move(apdu);
    };

    std::size_t pos = 0;
    std::span<const uint8_t> cryptoObject;  // tag, length and value, for the MAC
    std::span<const uint8_t> cryptogram;
    // The cryptogram object is optional; an answer without data starts at DO99.
    if (!d.empty() && (d[0] == 0x87 || d[0] == 0x85)) {
        uint16_t lengthSize = 0;
        const int32_t len = decodeBerLength(d.subspan(1), lengthSize);
        const std::size_t end = 1 + lengthSize + static_cast<std::size_t>(len);
        // A lengthSize of 0 means an undecodable length; an end past d means the object overruns
        // the answer.
        if (lengthSize == 0 || end > d.size()) return fail(tetD087Malformed, "has a malformed data object");
        std::span<const uint8_t> value = d.subspan(1 + lengthSize, static_cast<std::size_t>(len));
        if (d[0] == 0x87) {
            if (value.empty() || value[0] != 0x01)
                return fail(tetD087Malformed, "has a malformed data object");
            value = value.subspan(1);
        }
        // The cryptogram must be whole blocks of usepadding bytes: 8 for 3DES, 16 for AES.
        if (value.empty() || value.size() % static_cast<std::size_t>(usepadding) != 0)
            return fail(tetD087Malformed, "holds no whole cipher blocks");
        cryptoObject = d.first(end);
        cryptogram = value;
        pos = end;
    }

    // DO99 has the fixed form 99 02 SW1 SW2.
    if (pos + 4 > d.size() || d[pos] != 0x99 || d[pos + 1] != 0x02)
        return fail(tetMissingMandatoryFields, "has no status object (99)");
    const std::span<const uint8_t> do99 = d.subspan(pos, 4);
    pos += 4;

    if (pos + 2 > d.size() || d[pos] != 0x8E)
        return fail(tetMissingMandatoryFields, "has no MAC object (8E)");
    const std::size_t macLen = d[pos + 1];
    // The MAC is the full 8 bytes and nothing follows it.
    if (macLen != 8 || pos + 2 + macLen != d.size())
        return fail(tetInvalidResponseChecksum, "has no 8-byte MAC at its end");
    std::vector<uint8_t> input(cryptoObject.begin(), cryptoObject.end());
    append(input, do99);
    // The MAC covers the cryptogram object as received, tag and length included, then DO99, under
    // the incremented counter.
    const std::vector<uint8_t> expected = suite.mac(ksmac, ssc, input);
    if (CRYPTO_memcmp(expected.data(), d.data() + pos + 2, 8) != 0)
        return fail(tetInvalidResponseChecksum, "does not carry the session's MAC");

    std::vector<uint8_t> plain;
    if (!cryptogram.empty()) {
        plain = suite.decrypt(ksenc, ssc, cryptogram);
        std::size_t n = plain.size();
        while (n > 0 && plain[n - 1] == 0x00) --n;
        if (n == 0 || plain[n - 1] != 0x80) {
            OPENSSL_cleanse(plain.data(), plain.size());
            return fail(tetMissingMandatoryFields, "has no padding in its data");
        }
        plain.resize(n - 1);
    }
    // The status word comes from DO99, not from the outer 90 00.
    return std::make_unique<TResponseAPDU>(std::move(plain), do99[2], do99[3]);
}

void TSecureMessaging::adjustSMError()
{
    smIncrementCounter(ssc);
}

}  // namespace sorvane
