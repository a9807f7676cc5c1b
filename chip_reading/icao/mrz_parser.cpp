#include "chip_reading/icao/mrz_parser.h"

namespace sorvane {

TMrzParser mrzParserOf(lintara::TLintaraHandler& client)
{
    // Captures client by reference rather than by copy, so every call reaches the same client
    // object.
    return [&client](const std::string& mrz) { return client.ParseMRZ(mrz, true); };
}

}  // namespace sorvane
