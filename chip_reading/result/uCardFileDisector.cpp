/*
 * Holds the disector base's out-of-line destructor and the helper that throws EInvalidCast.
 */
#include "chip_reading/result/uCardFileDisector.h"

namespace sorvane {

TCardFileDisector::~TCardFileDisector() = default;

void raiseInvalidCast(std::string_view found, std::string_view expected)
{
    throw EInvalidCast("Invalid class typecast: " + std::string(found) + " is no " + std::string(expected));
}

}  // namespace sorvane
