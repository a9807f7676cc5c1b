// Where the CSCA trust store comes from: the signed container file, the
// constant its integrity digest is made with, and where a copy of the
// verified certificates is left for inspection.
#pragma once

#include <string>

namespace sorvane {

// The registry key and value that hold the container's constant.
inline constexpr const char* kSorvaneRegistryKey = "Software\\brelm\\sorvane";
inline constexpr const char* kContainerConstantValue = "CSCAContainerConstant";

struct TTrustStoreSettings {
    // The container file; "cscamaster.vyq" beside the host program by default.
    std::string containerPath;
    // The file-authenticity constant; without one no container verifies.
    std::string fileConstant;
    // A PEM copy of the verified certificates (never read back); empty: none.
    std::string pemCopyPath;

    // The default places and the constant from the registry.
    static TTrustStoreSettings standard();
};

}  // namespace sorvane
