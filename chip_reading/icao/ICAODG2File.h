// ICAO DG2 (outer tag 0x75): the face, a biometric information template
// group whose data blocks are ISO/IEC 19794-5 facial records. The EU driving
// licence's DG6 is the same file under its own class.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "chip_reading/image/FaceInfo.h"
#include "chip_reading/image/ISO781611.h"
#include "chip_reading/lds/Datagroup.h"

namespace sorvane {

class TICAODG2File : public TDataGroup {
public:
    static std::unique_ptr<TICAODG2File> Create(TTLVByteArray data);
    TICAODG2File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TICAODG2File"; }

    // Every face image of every facial record, in file order.
    std::vector<const TFaceImageInfo*> faceImages() const;

    std::vector<std::unique_ptr<TFaceInfo>> faces;
    std::unique_ptr<TISO781611> decoder;

protected:
    TICAODG2File(TLDSCreateKey key, std::vector<int32_t> acceptedTags, TTLVByteArray data);
    void afterCreate() override;
    // Raises EISO781611Exception for a malformed template or facial record.
    // A face image that does not decode cleanly (or is WSQ) is noted with
    // addError; the faces stay. Data cut short inside a later template keeps
    // the faces of the templates before it.
    void readContents(TTLVStream& tlvStream) override;

private:
    void takeFaces(TCBEFFInfoList& entries);
    void reportFaces();
};

}  // namespace sorvane
