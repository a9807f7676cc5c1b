/*
 * Creates driving-licence EF.SOD files for the shared security-object decoder, accepting outer tag
 * 0x77.
 */
#include "chip_reading/eudl/EUDLSODFile.h"

#include <utility>

namespace sorvane {

std::unique_ptr<TEUDLSodFile> TEUDLSodFile::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLSodFile>(std::move(data));
}

TEUDLSodFile::TEUDLSodFile(TLDSCreateKey key, TTLVByteArray data) : TSodFileBase(key, {0x77}, std::move(data))
{
}

}  // namespace sorvane
