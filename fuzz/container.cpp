// The trust-store container loader, its integrity check and the payload's
// inflation against arbitrary file bytes. Only EDecompressionError may leave
// signeddata; anything else, a crash, a leak or an inflation past the cap is
// a finding. The payload then goes through the PEM certificate reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "chip_reading/Authentication/uBrelmSignedDataFile.h"
#include "chip_reading/crypto/OpenSSLUtils.h"

namespace {
// The constant the seeds in fuzz/corpus/container were made with, so inputs
// get past the integrity check.
constexpr const char* kConstant = "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace sorvane;
    const std::vector<uint8_t> bytes(data, data + size);
    TBrelmSignedDataFile file(kConstant);
    file.LoadFromBytes(bytes);

    size_t total = 0;
    for (const auto& chunk : file.Chunks()) {
        if (chunk->Size != chunk->Data.size()) std::abort();
        total += chunk->Data.size() + kZEKTChunkHeaderSize;
    }
    if (total > size) std::abort();
    (void)file.isValid();
    (void)file.hasChunk("SDSL");

    const bool verified = file.Verify();
    try {
        const std::vector<uint8_t> payload = file.signeddata();
        if (payload.size() > kMaxInflatedSize) std::abort();
        if (verified) {
            TX509CertStore store;
            (void)store.addPemCertificates(payload);
        }
    } catch (const EDecompressionError&) {
    }
    return 0;
}
