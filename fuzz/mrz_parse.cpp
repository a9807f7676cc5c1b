// Feeds arbitrary bytes to MRZ_Parse and copies the result out with the
// two-call protocol: every answer must be a known status with a result that
// is ASCII JSON text.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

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
    if (size > 1 << 16) return 0;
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
    return 0;
}
