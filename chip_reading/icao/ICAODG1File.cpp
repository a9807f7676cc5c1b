#include "chip_reading/icao/ICAODG1File.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TICAODG1File> TICAODG1File::Create(TTLVByteArray data, TMrzParser parser)
{
    return createLDSFile<TICAODG1File>(std::move(data), std::move(parser));
}

TICAODG1File::TICAODG1File(TLDSCreateKey key, TTLVByteArray data, TMrzParser parser)
    : TDataGroup(key, {kTag}, std::move(data)), fParser(std::move(parser))
{
}

std::string TICAODG1File::splitMrzLines(const std::string& mrz)
{
    std::size_t lineLength = 0;
    switch (mrz.size()) {
        case 90:
            lineLength = 30;
            break;
        case 88:
            lineLength = 44;
            break;
        case 72:
            lineLength = 36;
            break;
        default:
            return mrz;
    }
    std::string lines;
    for (std::size_t at = 0; at < mrz.size(); at += lineLength) {
        if (at > 0) lines += "\r\n";
        lines.append(mrz, at, lineLength);
    }
    return lines;
}

void TICAODG1File::afterCreate()
{
    mrzRes.reset();
}

void TICAODG1File::readContents(TTLVStream& tlvStream)
{
    // 61 { 5F1F MRZ }: the MRZ object is searched, so a chip that puts
    // something before it is still read.
    if (!tlvStream.skipToTag(kMrzTag)) {
        addError(lfeUnexpectedTag, "MRZ tag %d not found", kMrzTag, 0);
        return;
    }
    readLDSLength(tlvStream);
    const TTLVByteArray value = tlvStream.readValue();
    fMRZ.assign(value.begin(), value.end());
    // The parser sees the MRZ as one run of characters.
    if (fParser) mrzRes = fParser(fMRZ);
    fMRZ = splitMrzLines(fMRZ);
}

}  // namespace sorvane
