#include "chip_reading/api/uFrmTestSettings.h"

#include <mutex>

#include "chip_reading/session/uScanSessionConfig.h"
#include "platform/registry_store.h"

namespace sorvane {
namespace {

// Function-local, so the unload hook can still use them at process exit.
// Never destroyed: the unload hook reads them after the library's other
// statics are gone.
std::mutex& optsLock()
{
    static auto* m = new std::mutex;
    return *m;
}

TTestOpts& optsValue()
{
    static auto* opts = new TTestOpts(defaultTestOpts());
    return *opts;
}

// A missing value reads as empty; a value of another type fails.
bool readText(const plat::RegistryKey& key, const char* name, std::string& out)
{
    if (!key.valueExists(name)) {
        out.clear();
        return true;
    }
    return key.readString(name, out);
}

}  // namespace

TTestOpts defaultTestOpts()
{
    TTestOpts opts;
    opts.statefolder = hostProgramFolder() + "emrtdstate/";
    return opts;
}

TTestOpts readTestOpts()
{
    TTestOpts opts = defaultTestOpts();
    const auto key = plat::RegistryKey::open(kTestSettingsKey, false);
    if (!key) return opts;
    std::string text;
    if (!readText(*key, "LastRefMRZ", text)) return opts;
    opts.refMRZ = text;
    if (!readText(*key, "LastReader", text)) return opts;
    opts.reader = text;
    if (!readText(*key, "StateFolder", text)) return opts;
    if (!text.empty()) opts.statefolder = text;
    return opts;
}

void writeTestOpts(const TTestOpts& opts)
{
    auto key = plat::RegistryKey::open(kTestSettingsKey, true);
    if (!key) return;
    // Every write rewrites the key's file: a reference MRZ left there by an
    // earlier version would be written again, so it goes first.
    if (key->valueExists("LastRefMRZ") && !key->deleteValue("LastRefMRZ")) return;
    if (!key->writeString("LastReader", opts.reader)) return;
    key->writeString("StateFolder", opts.statefolder);
}

TTestOpts testOpts()
{
    std::lock_guard<std::mutex> lock(optsLock());
    return optsValue();
}

void setTestOpts(const TTestOpts& opts)
{
    std::lock_guard<std::mutex> lock(optsLock());
    optsValue() = opts;
}

void testSettingsLoad()
{
    setTestOpts(readTestOpts());
}

void testSettingsUnload()
{
    writeTestOpts(testOpts());
}

}  // namespace sorvane
