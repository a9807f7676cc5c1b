// The record of which access methods a chip offered and which one opened
// it: part of a read session's result, filled in by the readers as the
// access steps succeed.
#pragma once

#include <cstdint>
#include <string>

namespace sorvane {

enum class TAccessControlMethod : int32_t {
    UNKNOWN = 0,
    PLAIN = 1,
    BAC = 2,
    PACE = 3,
    BAP = 4,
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
