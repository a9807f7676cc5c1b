// Access keys handed to the access protocols (the record of which access
// methods a chip offered and which one opened it is the session result's,
// core/access_control_info).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chip_reading/core/access_control_info.h"

namespace sorvane {

// Raw key material (the key MRZ text's bytes). Secret: never logged.
using TAccessKey = std::vector<uint8_t>;

class TAccessKeySource {
public:
    virtual ~TAccessKeySource();
    // Name of the protocol the key is meant for.
    virtual std::string getAlgo() const = 0;
    virtual TAccessKey getKey() const = 0;
    // A fresh copy of getKey.
    TAccessKey asBytes() const { return getKey(); }
};

}  // namespace sorvane
