/*
 * Gives TLDSElement's defaulted destructor a single out-of-line definition.
 */
#include "chip_reading/data/uLDSElement.h"

namespace sorvane {

TLDSElement::~TLDSElement() = default;

}  // namespace sorvane
