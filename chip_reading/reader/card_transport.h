// The one path from the document reader to a card: transmit the bytes of a
// command APDU, get the bytes of its response APDU. The PC/SC connector is
// one; a test plugs a chip in directly with another.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sorvane {

class TCardTransport {
public:
    virtual ~TCardTransport() = default;
    // The response bytes (data, SW1, SW2); a transport that cannot deliver
    // answers with what the connector answers then (see TPCSCConnector).
    virtual std::vector<uint8_t> SendPduToCard(std::span<const uint8_t> command) = 0;
};

}  // namespace sorvane
