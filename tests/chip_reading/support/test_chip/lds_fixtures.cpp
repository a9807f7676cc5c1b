#include "lds_fixtures.h"

#include "test_chip_secure_channel.h"

#include <stdexcept>

namespace testchip::lds {

Bytes tlv(uint32_t tag, ByteView value)
{
    Bytes out;
    if (tag > 0xFF) out.push_back(static_cast<uint8_t>(tag >> 8));
    out.push_back(static_cast<uint8_t>(tag));
    appendBerLength(out, value.size());
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

Bytes efCom(const Bytes& tags, const std::string& ldsVersion, const std::string& unicodeVersion)
{
    Bytes content = tlv(0x5F01, Bytes(ldsVersion.begin(), ldsVersion.end()));
    const Bytes unicode = tlv(0x5F36, Bytes(unicodeVersion.begin(), unicodeVersion.end()));
    content.insert(content.end(), unicode.begin(), unicode.end());
    const Bytes list = tlv(0x5C, tags);
    content.insert(content.end(), list.begin(), list.end());
    return tlv(0x60, content);
}

Bytes dg1(const std::string& mrz)
{
    return tlv(0x61, tlv(0x5F1F, Bytes(mrz.begin(), mrz.end())));
}

Bytes sizedFile(uint8_t tag, std::size_t totalSize)
{
    // The length takes 1 byte below 128, else 81 to 84 and 1 to 4 bytes; a
    // longer form than needed is still valid BER and lets every size from 2
    // up be made.
    for (std::size_t lengthBytes = 1; lengthBytes <= 5; ++lengthBytes) {
        if (totalSize < 1 + lengthBytes) break;
        const std::size_t n = totalSize - 1 - lengthBytes;
        const std::size_t valueBytes = lengthBytes == 1 ? 0 : lengthBytes - 1;
        if (lengthBytes == 1 ? n >= 0x80 : valueBytes < 4 && n >> (8 * valueBytes) != 0) continue;
        Bytes out{tag};
        if (lengthBytes == 1) {
            out.push_back(static_cast<uint8_t>(n));
        } else {
            out.push_back(static_cast<uint8_t>(0x80 | valueBytes));
            for (std::size_t i = valueBytes; i-- > 0;) out.push_back(static_cast<uint8_t>(n >> (8 * i)));
        }
        for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(i * 31 + (i >> 8) * 7 + 1));
        return out;
    }
    throw std::invalid_argument("sizedFile: size below 2");
}

Bytes cardAccess(const std::vector<PaceProtocol>& protocols)
{
    Bytes infos;
    for (const PaceProtocol& p : protocols) {
        Bytes info = tlv(0x06, p.oid);
        info.insert(info.end(), {0x02, 0x01, 0x02, 0x02, 0x01, p.parameterId});
        const Bytes sequence = tlv(0x30, info);
        infos.insert(infos.end(), sequence.begin(), sequence.end());
    }
    return tlv(0x31, infos);
}

}  // namespace testchip::lds
