// The signed variant of the container: a payload ("SDDT", zlib-compressed
// when the content kind is "VYQZ"), an opaque block ("SDSL") and an integrity
// digest ("SDSG": SHA-256 over the file-authenticity constant, SDSL's data and
// SDDT's data as stored).
//
// The constant is a setting, not part of the library: whoever makes the files
// and whoever reads them share it. Without a well-formed constant (a braced
// GUID of 38 characters) no file verifies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip_reading/Authentication/uBrelmContainerFile.h"

namespace sorvane {

inline constexpr std::size_t kFileConstantLength = 38;
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" with hexadecimal digits.
bool isWellFormedFileConstant(const std::string& constant);

class TBrelmSignedDataFile : public TBrelmContainerFile {
public:
    explicit TBrelmSignedDataFile(std::string fileConstant);

    // isValid with "SDSL", "SDSG" and "SDDT" present.
    bool validSigDataFile() const;
    // The stored digest equals the one computed with the constant.
    bool Verify();
    // The payload (inflated when "VYQZ"); empty unless validSigDataFile. It
    // does not verify: call Verify first. Throws EDecompressionError.
    std::vector<uint8_t> signeddata();

    bool zipped() const { return fZipped; }

    // The digest a file with these blocks must carry (for writers of the
    // format); empty when the constant is not well formed.
    static std::vector<uint8_t> digestOf(const std::string& fileConstant, const std::vector<uint8_t>& salt,
                                         const std::vector<uint8_t>& storedPayload);

private:
    std::string fFileConstant;
    bool fZipped = false;
};

}  // namespace sorvane
