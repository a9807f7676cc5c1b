// Access keys handed to the access protocols, and the record of which access
// methods a chip offered and which one opened it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

// Raw key material (the key MRZ text's bytes). Secret: never logged.
using TAccessKey = std::vector<uint8_t>;

enum class TAccessControlMethod : int32_t {
    UNKNOWN = 0,
    PLAIN = 1,
    BAC = 2,
    PACE = 3,
    BAP = 4,
};

class TAccessKeySource {
public:
    virtual ~TAccessKeySource() = default;
    // Name of the protocol the key is meant for.
    virtual std::string getAlgo() const = 0;
    virtual TAccessKey getKey() const = 0;
    // A fresh copy of getKey.
    TAccessKey asBytes() const { return getKey(); }
};

// The record kept per read session; the update operations are called as
// methods succeed, so usedMethod names the last one that did.
class TAccessControlInfo {
public:
    TAccessControlInfo() = default;

    bool hasPlain = false, hasBac = false, hasPace = false, hasBap = false;
    bool didPlain = false, didBac = false, didPace = false, didBap = false;
    TAccessControlMethod usedMethod = TAccessControlMethod::UNKNOWN;

    void reset();
    void updatePlain(bool has, bool did);
    void updateBAC(bool has, bool did);
    void updatePace(bool has, bool did);
    void updateBAP(bool has, bool did);
    // Five CR LF-terminated lines: "Method: <ordinal>", then per method
    // "  NAME: Yes|No : Yes|No".
    std::string dump() const;
};

std::string accessMethodText(TAccessControlMethod method);
std::string accessMethodShortText(TAccessControlMethod method);

}  // namespace sorvane
