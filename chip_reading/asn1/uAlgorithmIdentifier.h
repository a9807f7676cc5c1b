// An AlgorithmIdentifier as the security infos keep it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvane {

struct TAlgorithmIdentifier {
    std::string oid;                 // dotted object identifier
    std::vector<uint8_t> paramdata;  // content bytes of the parameters element
};

}  // namespace sorvane
