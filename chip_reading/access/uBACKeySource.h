// The key of Basic Access Control: the key MRZ text (document number, birth
// and expiry date with their check digits).
#pragma once

#include <string>

#include "chip_reading/access/uAccessKeySource.h"

namespace sorvane {

class TBacKeySource : public TAccessKeySource {
public:
    explicit TBacKeySource(std::string kMRZ) : fKMRZ(std::move(kMRZ)) {}
    // The key text is wiped.
    ~TBacKeySource() override;
    std::string getAlgo() const override;
    // One byte per character, no terminator.
    TAccessKey getKey() const override;

private:
    std::string fKMRZ;
};

}  // namespace sorvane
