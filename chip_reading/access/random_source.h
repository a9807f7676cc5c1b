// Where the terminal's challenges and key shares come from: OpenSSL's
// RAND_bytes, or a fixed source a test injects to replay a worked example.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace sorvane {

// Fills the whole span; raises when no random bytes can be had.
using TRandomSource = std::function<void(std::span<uint8_t> out)>;

TRandomSource systemRandomSource();

}  // namespace sorvane
