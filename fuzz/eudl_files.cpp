// Arbitrary chip data through every EU driving-licence file decoder (each
// accepts only its own outer tag) and what the result document reads from
// them: nothing may crash, leak or read out of range; only the decoders' own
// exceptions may leave a file's constructor.
#include <cstddef>
#include <cstdint>
#include <string>

#include "chip_reading/eudl/EUDLCOMFile.h"
#include "chip_reading/eudl/EUDLDG11File.h"
#include "chip_reading/eudl/EUDLDG12File.h"
#include "chip_reading/eudl/EUDLDG13File.h"
#include "chip_reading/eudl/EUDLDG14File.h"
#include "chip_reading/eudl/EUDLDG1File.h"
#include "chip_reading/eudl/EUDLDG5File.h"
#include "chip_reading/eudl/EUDLDG6File.h"
#include "chip_reading/eudl/EUDLSODFile.h"
#include "fuzz/chip_data_guard.h"
#include "platform/json_text.h"

using namespace sorvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TTLVByteArray file(data, data + size);

    guarded([&] {
        const auto com = TEUDLCOMFile::Create(file);
        com->getComDgList();
        com->LDSVersion();
    });
    guarded([&] { TEUDLSodFile::Create(file)->getSodDgList(); });
    guarded([&] {
        const auto dg1 = TEUDLDG1File::Create(file);
        nlohmann::ordered_json doc;
        doc["lastname"] = dg1->fHolderData->SurName;
        doc["firstname"] = dg1->fHolderData->OtherNames;
        for (TLicenseCategory* cat : dg1->fLicenseCategories->getNested()) {
            doc[cat->catid + "dates"] = cat->getDatesCombi();
            doc[cat->catid] = cat->getDisectedLimitDesc();
        }
        plat::jsonText(doc);
    });
    guarded([&] {
        const auto dg5 = TEUDLDG5File::Create(file);
        if (dg5->dispImage) dg5->dispImage->asJpeg();
    });
    guarded([&] {
        const auto dg6 = TEUDLDG6File::Create(file);
        for (const TFaceImageInfo* face : dg6->faceImages()) face->asJpeg();
    });
    guarded([&] { TEUDLDG11File::Create(file); });
    guarded([&] { TEUDLDG12File::Create(file); });
    guarded([&] {
        const auto dg13 = TEUDLDG13File::Create(file);
        if (dg13->fPubKey) dg13->fPubKey->asRawKey();
    });
    guarded([&] { TEUDLDG14File::Create(file)->securityInfos(); });
    return 0;
}
