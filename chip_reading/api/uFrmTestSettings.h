// The library's test settings: the last reference MRZ, the last reader and
// the state folder, kept under the current user's key
// "Software\Brelm\Kestivo". Read when the library loads, written when it
// unloads. The reference MRZ is personal data (the key to a chip), so it is
// read but never written back.
#pragma once

#include <string>

namespace sorvane {

inline constexpr const char* kTestSettingsKey = "Software\\Brelm\\Kestivo";

struct TTestOpts {
    std::string refMRZ;
    std::string reader;
    std::string statefolder;
};

// The defaults: no MRZ, no reader, the host program's folder followed by
// "emrtdstate/".
TTestOpts defaultTestOpts();
// The defaults overlaid with what the key holds: "LastRefMRZ" and
// "LastReader" (a missing value reads as empty), "StateFolder" when it is
// not empty. A value of another type ends the reading and keeps what was
// read so far; a missing key keeps the defaults. The key is not created.
TTestOpts readTestOpts();
// Writes "LastReader" and "StateFolder", creating the key when missing,
// and removes a stored "LastRefMRZ". Failures are not reported.
void writeTestOpts(const TTestOpts& opts);

// The library's one value: set by testSettingsLoad, written back by
// testSettingsUnload (the library's load and unload hooks call these).
TTestOpts testOpts();
void setTestOpts(const TTestOpts& opts);
void testSettingsLoad();
void testSettingsUnload();

}  // namespace sorvane
