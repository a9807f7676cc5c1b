#include "chip_reading/Authentication/trust_store_settings.h"

#include "platform/app_folders.h"
#include "platform/registry_store.h"

namespace sorvane {

TTrustStoreSettings TTrustStoreSettings::standard()
{
    TTrustStoreSettings settings;
    // Only absolute places: a relative one would depend on the working folder.
    const std::string programDir = plat::executableDir();
    if (!programDir.empty() && programDir.front() == '/')
        settings.containerPath = programDir + "/cscamaster.vyq";
    const std::string dataDir = plat::dataHome();
    if (!dataDir.empty() && dataDir.front() == '/')
        settings.pemCopyPath = dataDir + "/BrelmSorvane/cscamaster.pem";
    if (const auto key = plat::RegistryKey::open(kSorvaneRegistryKey, false))
        key->readString(kContainerConstantValue, settings.fileConstant);
    return settings;
}

}  // namespace sorvane
