/*
 * Out-of-line destructor of the licence key source; all key handling is inherited.
 */
#include "chip_reading/access/uBAPKeySource.h"

namespace sorvane {

TBAPKeySource::~TBAPKeySource() = default;

}  // namespace sorvane
