// A key file of the per-user store with any bytes in it (anyone who can
// write the user's config folder can put one there): opening and reading it
// never crashes, and a write to the key keeps every value that read before.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/fuzz_checks.h"
#include "platform/app_folders.h"
#include "platform/registry_store.h"

using namespace fuzzcheck;

namespace {

const char kKey[] = "Software\\brelm\\fuzz";
const char kAdded[] = "zz-added-by-the-fuzzer";

struct Read {
    bool isInt = false, isText = false;
    int32_t i = 0;
    std::string s;
    bool operator==(const Read&) const = default;
};

std::map<std::string, Read> readAll(const plat::RegistryKey& key)
{
    std::map<std::string, Read> all;
    for (const std::string& name : key.valueNames()) {
        require(key.valueExists(name));
        Read r;
        r.isInt = key.readInt(name, r.i);
        r.isText = key.readString(name, r.s);
        require(!(r.isInt && r.isText));  // one type per value
        all[name] = r;
    }
    return all;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = keyFileOfOwnConfig(kKey);
    writeWholeFile(file, data, size);
    auto key = plat::RegistryKey::open(kKey, false);
    if (!key) return 0;
    const auto before = readAll(*key);
    for (const auto& [name, value] : before) (void)name, (void)value;

    // A write rewrites the whole file: what read before reads the same after.
    auto writable = plat::RegistryKey::open(kKey, true);
    require(writable.has_value());
    if (!writable->writeInt(kAdded, 42)) return 0;
    int32_t back = 0;
    require(writable->readInt(kAdded, back) && back == 42);
    const auto after = readAll(*writable);
    for (const auto& [name, value] : before) {
        if (sameIgnoringCase(name, kAdded)) continue;
        auto it = after.find(name);
        require(it != after.end() && it->second == value);
    }
    return 0;
}
