/*
 * Out-of-line destructor; the BAC run and the wiping of its secrets are inherited.
 */
#include "chip_reading/access/uBAPProvider.h"

namespace sorvane {

TBAPProvider::~TBAPProvider() = default;

}  // namespace sorvane
