/*
 * Defines the virtual destructor, so deleting an info through a base pointer runs the derived
 * destructor.
 */
#include "chip_reading/secinfo/uLDSElement.h"

namespace sorvane {

TLDSElement::~TLDSElement() = default;

}  // namespace sorvane
