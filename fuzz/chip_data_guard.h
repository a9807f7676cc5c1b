// One decoder call of a fuzz target: only chip data decoding faults may leave
// it, and data cut short must never show up as the stream used out of order.
#pragma once

#include "chip_reading/lds/uTagLDSFile.h"
#include "chip_reading/tlv/chip_data_error.h"
#include "chip_reading/tlv/uTLVStream.h"

namespace sorvane {

template <class F>
void guarded(F&& f)
{
    try {
        f();
    } catch (const ETLVException& e) {
        if (isTLVOutOfOrder(e)) __builtin_trap();
    } catch (const EChipDataError&) {
        // EISO781611Exception, EOpenSSL and the other decoding faults.
    }
}

}  // namespace sorvane
