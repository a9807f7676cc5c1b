// The root of the encodable LDS elements (the security infos).
#pragma once

#include <cstdint>
#include <vector>

namespace sorvane {

class TLDSElement {
public:
    virtual ~TLDSElement();
    // The element's DER encoding.
    virtual std::vector<uint8_t> getEncoded() const = 0;
};

}  // namespace sorvane
