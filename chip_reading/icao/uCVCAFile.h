// EF.CVCA (BSI TR-03110): the certification authority references for
// terminal authentication. Only its bytes are kept; the outer tag is the first
// reference's (0x42).
#pragma once

#include <memory>
#include <string_view>

#include "chip_reading/lds/uTagLDSFile.h"

namespace sorvane {

class TCVCAFile : public TTagLDSFile {
public:
    static constexpr int32_t kTag = 0x42;

    static std::unique_ptr<TCVCAFile> Create(TTLVByteArray data);
    TCVCAFile(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TCVCAFile"; }

protected:
    void readContents(TTLVStream&) override {}
};

}  // namespace sorvane
