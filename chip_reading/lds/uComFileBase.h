// EF.COM's common base: the file that announces the data groups present
// (ICAO and EU driving licence), and the data-group list type.
#pragma once

#include <cstdint>
#include <vector>

#include "chip_reading/lds/uTagLDSFile.h"

namespace sorvane {

// Data-group numbers.
using TComDGList = std::vector<int32_t>;

// Whether the list holds the value.
bool dgListContains(const TComDGList& list, int32_t value);
// The list in ascending order (a sorted copy).
TComDGList sortedDGList(TComDGList list);

class TCOMFileBase : public TTagLDSFile {
public:
    // The data groups EF.COM announces, ascending.
    virtual TComDGList getComDgList() const = 0;

protected:
    using TTagLDSFile::TTagLDSFile;
};

}  // namespace sorvane
