/*
 * Out-of-line destructor of the licence key spec; all key handling is inherited.
 */
#include "chip_reading/access/uBAPKeySpec.h"

namespace sorvane {

TBAPKeySpec::~TBAPKeySpec() = default;

}  // namespace sorvane
