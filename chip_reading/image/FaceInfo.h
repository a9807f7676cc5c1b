// The face decoder's data block: an ISO/IEC 19794-5 facial record with its
// face images.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "chip_reading/image/CBEFF.h"
#include "chip_reading/image/FaceImageInfo.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

class TFaceInfo : public TBIODataBlock {
public:
    // Reads the facial record from where the stream stands. Raises
    // EISO781611Exception when the format identifier is not "FAC\0" or the
    // version not "010\0".
    TFaceInfo(TTLVStream& tlvStream, const TStandardBioHeader& header);

    std::string_view className() const override { return "TFaceInfo"; }

    std::vector<std::unique_ptr<TFaceImageInfo>> fFaces;
    // The header the record was made with; only set while it is decoded.
    const TStandardBioHeader* fHeader = nullptr;
};

// The routine that decodes the data blocks of a face data group.
std::unique_ptr<TBIODataBlock> decodeFaceDataBlock(TTLVStream& aStream, const TStandardBioHeader& header,
                                                   int32_t len, int32_t idx);

}  // namespace sorvane
