// A minimal terminal for the chip's own tests: BAC and 3DES secure messaging
// from the terminal's side, on the chip's crypto primitives (which the worked
// example pins down), so that tests can drive the chip past access control.
#pragma once

#include "test_chip.h"

#include <functional>
#include <optional>

namespace testchip {

using Transmit = std::function<Bytes(ByteView)>;

struct Unwrapped {
    bool ok = false;  // MAC right and objects well formed
    Bytes data;
    uint16_t sw = 0;
};

class SmTerminal {
public:
    SmTerminal(Bytes ksEnc, Bytes ksMac, Bytes ssc)
        : ksEnc_(std::move(ksEnc)), ksMac_(std::move(ksMac)), ssc_(std::move(ssc))
    {
    }

    Bytes wrap(const Command& command);
    Unwrapped unwrap(ByteView response);
    Unwrapped send(const Transmit& transmit, const Command& command)
    {
        return unwrap(transmit(wrap(command)));
    }
    const Bytes& ssc() const { return ssc_; }

private:
    Bytes ksEnc_;
    Bytes ksMac_;
    Bytes ssc_;
};

// Runs GET CHALLENGE and EXTERNAL AUTHENTICATE; none when the chip refuses
// or its answer does not check out.
std::optional<SmTerminal> performBac(const Transmit& transmit, const std::string& mrzKey,
                                     Bytes rndIfd = crypto::randomBytes(8),
                                     Bytes kIfd = crypto::randomBytes(16));

// Selects a file and reads it whole in chunks of at most `chunk` bytes (B0,
// and B1 from offset 32768), through `terminal` or in plain.
struct FileRead {
    uint16_t sw = 0;  // the first status word other than 90 00, or 90 00
    Bytes content;
};
FileRead readFile(const Transmit& transmit, SmTerminal* terminal, uint16_t fid, std::size_t size,
                  std::size_t chunk = 223);

Bytes commandBytes(const Command& command);  // plain encoding, short or extended as needed
Transmit transmitTo(TestChip& chip);

}  // namespace testchip
