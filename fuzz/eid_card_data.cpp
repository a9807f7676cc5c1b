// Any bytes as an eID card data document: parsing never throws or crashes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/clients/uBrelmEIDReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto elements = velmora::ParseEIDCardData(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)elements;
    return 0;
}
