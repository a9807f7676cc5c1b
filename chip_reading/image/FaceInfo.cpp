#include "chip_reading/image/FaceInfo.h"

#include "chip_reading/image/ISO781611.h"

namespace sorvane {

namespace {

constexpr int32_t kFacialRecordFormat = 0x46414300;   // "FAC" 00
constexpr int32_t kFacialRecordVersion = 0x30313000;  // "010" 00

}  // namespace

TFaceInfo::TFaceInfo(TTLVStream& tlvStream, const TStandardBioHeader& header) : fHeader(&header)
{
    const int32_t format = tlvStream.readInt32();
    if (format != kFacialRecordFormat)
        throw EISO781611Exception("Expected FAC0 identifier but found %d", format, 0);
    const int32_t version = tlvStream.readInt32();
    if (version != kFacialRecordVersion)
        throw EISO781611Exception("Expected version \"010\" but found %d", version, 0);
    tlvStream.readInt32();  // the record length, not needed
    const int32_t count = tlvStream.readInt16();
    // The count comes from the chip: faces that the data does not hold are
    // not made up.
    for (int32_t i = 0; i < count && tlvStream.bytesAvailable() > 0; ++i)
        fFaces.push_back(std::make_unique<TFaceImageInfo>(tlvStream));
    fHeader = nullptr;
}

std::unique_ptr<TBIODataBlock> decodeFaceDataBlock(TTLVStream& aStream, const TStandardBioHeader& header,
                                                   int32_t /*len*/, int32_t /*idx*/)
{
    return std::make_unique<TFaceInfo>(aStream, header);
}

}  // namespace sorvane
