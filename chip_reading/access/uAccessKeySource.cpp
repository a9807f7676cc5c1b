/*
 * Out-of-line virtual destructor of the access key source interface.
 */
#include "chip_reading/access/uAccessKeySource.h"

namespace sorvane {

TAccessKeySource::~TAccessKeySource() = default;

}  // namespace sorvane
