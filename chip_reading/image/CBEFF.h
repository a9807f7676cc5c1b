// The building blocks of a biometric information template (ISO/IEC 7816-11
// with CBEFF headers): the decoded data block, the template entry that holds
// it, the standard biometric header, and the routine type that decodes one
// kind of data block.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

// A decoded biometric data block.
class TBIODataBlock {
public:
    virtual ~TBIODataBlock() = default;
    virtual std::string_view className() const { return "TBIODataBlock"; }
};

// A decoded template entry.
class TCBEFFINFO {
public:
    virtual ~TCBEFFINFO() = default;
    virtual std::string_view className() const { return "TCBEFFINFO"; }
};

// A template entry holding one data block (owned).
template <class T>
class TSimpleCBEFFInfo : public TCBEFFINFO {
public:
    explicit TSimpleCBEFFInfo(std::unique_ptr<T> block) : bdb(std::move(block)) {}
    std::string_view className() const override { return "TSimpleCBEFFInfo<CBEFF.TBIODataBlock>"; }
    T* getDataBlock() const { return bdb.get(); }
    // Hands the block over to a new owner.
    std::unique_ptr<T> releaseDataBlock() { return std::move(bdb); }

    std::unique_ptr<T> bdb;
};

// The biometric header's elements by tag (a repeated tag keeps the last).
class TStandardBioHeader {
public:
    std::map<int32_t, TTLVByteArray> fElements;
};

// Decodes one biometric data block of a known kind from where the stream
// stands (after the block's tag and length); none adds nothing.
using TBitDecoder = std::function<std::unique_ptr<TBIODataBlock>(
    TTLVStream& aStream, const TStandardBioHeader& header, int32_t len, int32_t idx)>;

}  // namespace sorvane
