/*
 * Supplies the production random source, a lambda filling each span from OpenSSL's RAND_bytes.
 */
#include "chip_reading/access/random_source.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace sorvane {

TRandomSource systemRandomSource()
{
    return [](std::span<uint8_t> out) {
        // RAND_bytes takes an int count, so a span longer than INT_MAX raises instead of being
        // truncated.
        if (out.size() > static_cast<std::size_t>(INT_MAX) ||
            RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
            throw std::runtime_error("no random bytes available");
    };
}

}  // namespace sorvane
