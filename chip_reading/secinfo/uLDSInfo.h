// An LDS element that encodes itself by writing into a byte buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "chip_reading/secinfo/uLDSElement.h"

namespace sorvane {

class TAbstractLDSInfo : public TLDSElement {
public:
    // What writeObject writes.
    std::vector<uint8_t> getEncoded() const override;
    virtual void writeObject(std::vector<uint8_t>& aStream) const = 0;
};

}  // namespace sorvane
