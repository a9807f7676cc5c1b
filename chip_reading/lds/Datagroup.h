// The common type of every data-group file: what the readers return and the
// card file disectors take. Adds nothing to TTagLDSFile.
#pragma once

#include "chip_reading/lds/uTagLDSFile.h"

namespace sorvane {

class TDataGroup : public TTagLDSFile {
protected:
    using TTagLDSFile::TTagLDSFile;
};

}  // namespace sorvane
