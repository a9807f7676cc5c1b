// Feeds arbitrary bytes to MRZ_Parse and copies the result out with the
// two-call protocol: every answer must be a known status with a result that
// is ASCII JSON text, and the result stays small whatever the input's size.
//
// An input whose first byte is 0xF8 or above (a byte no MRZ text has) sets
// the parameters from that byte's low three bits, so the corrector and the
// experimental parsers are fuzzed as well: bit 0 ignorefillernonzero, bit 1
// usecorrector, bit 2 enableexperimental; the text follows. Any other input
// is a text parsed with the defaults.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "mrz_parsing/MrzSettings.h"
#include "mrz_parsing/lintara_api.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The library saves its parameters when the process ends: keep that
    // away from the user's own settings.
    char dir[] = "/tmp/fuzz_mrz_parse.XXXXXX";
    if (::mkdtemp(dir)) ::setenv("XDG_CONFIG_HOME", dir, 1);
    MRZ_Init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Set in memory: the exports would also save every value to the registry.
    lintara::setMrzDefaults();
    if (size > 0 && data[0] >= 0xF8) {
        lintara::mrzParams().ignorefillernonzero = (data[0] & 1) != 0;
        lintara::mrzParams().usecorrector = (data[0] & 2) != 0;
        lintara::mrzParams().enableexperimental = (data[0] & 4) != 0;
        ++data;
        --size;
    }
    if (size > static_cast<size_t>(INT32_MAX)) size = INT32_MAX;
    const int32_t rc = MRZ_Parse(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    if (rc != 0 && rc != 5 && rc != 6 && rc != 7 && rc != 8) {
        std::fprintf(stderr, "unexpected status %d\n", rc);
        std::abort();
    }
    int32_t len = -1;
    if (MRZ_GetResult(nullptr, &len) != 0 || len <= 0) std::abort();
    std::string text(static_cast<size_t>(len), '\0');
    int32_t got = len;
    if (MRZ_GetResult(text.data(), &got) != 0 || got != len) std::abort();
    for (unsigned char c : text)
        if (c >= 0x80) std::abort();
    const auto doc = nlohmann::ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("valid")) std::abort();
    if (rc != 0 && doc.value("valid", true)) std::abort();
    // However long the text, the document stays small (the longest accepted
    // text, or the bounded invalid-character list).
    if (text.size() > 64 * 1024) std::abort();
    return 0;
}
