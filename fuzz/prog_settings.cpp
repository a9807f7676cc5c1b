// The program's settings key with any bytes in it: loading gives a record
// without a crash, and saving that record and loading it again gives the
// same record (nothing of what was read is lost or changed on the way out).
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>

#include "app/settings/uProgSettings.h"
#include "fuzz/fuzz_checks.h"
#include "platform/app_folders.h"
#include "platform/registry_store.h"

using namespace fuzzcheck;

namespace {

auto fields(const velmora::TProgSettings& s)
{
    return std::tie(s.LangID, s.LastScannerID, s.LastScannerName, s.GetPhoto, s.CompareChip, s.HideAge,
                    s.ToFront, s.AutoHide, s.Hidedelay, s.ShowGender, s.BottomBorder, s.TopBorder,
                    s.useOutput, s.outputUrl, s.keepstats);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string file = keyFileOfOwnConfig(velmora::kVelmoraSettingsKey);
    writeWholeFile(file, data, size);
    velmora::TProgSettings loaded;
    velmora::LoadSettings(loaded);
    require(velmora::SaveSettings(loaded));
    velmora::TProgSettings again;
    velmora::LoadSettings(again);
    require(fields(loaded) == fields(again));
    return 0;
}
