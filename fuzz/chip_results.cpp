// The chip result builders over arbitrary data: the host's MRZ text and the
// MRZ library's answer (any text as its result document), then chip files of
// a passport or a driving licence handed to the card file disector. Nothing
// may crash or read out of range; only the file decoders' own exceptions may
// leave a file's constructor; what the builders give is read in full.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "chip_reading/eudl/EUDLCOMFile.h"
#include "chip_reading/eudl/EUDLDG11File.h"
#include "chip_reading/eudl/EUDLDG12File.h"
#include "chip_reading/eudl/EUDLDG13File.h"
#include "chip_reading/eudl/EUDLDG1File.h"
#include "chip_reading/eudl/EUDLDG5File.h"
#include "chip_reading/eudl/EUDLDG6File.h"
#include "chip_reading/icao/ICAOCOMFile.h"
#include "chip_reading/icao/ICAODG11File.h"
#include "chip_reading/icao/ICAODG12File.h"
#include "chip_reading/icao/ICAODG15File.h"
#include "chip_reading/icao/ICAODG1File.h"
#include "chip_reading/icao/ICAODG2File.h"
#include "chip_reading/icao/ICAODG7File.h"
#include "chip_reading/result/EUDLDocumentResultData.h"
#include "chip_reading/result/ICAODocumentResultData.h"
#include "chip_reading/result/uEUDLCardFileDisector.h"
#include "chip_reading/result/uICAOCardFileDisector.h"
#include "fuzz/fuzz_checks.h"
#include "platform/clock.h"

using namespace sorvane;

using namespace fuzzcheck;

namespace {

// A file made of the next bytes, or none when its decoder refused them.
template <class T, class... Args>
std::unique_ptr<T> make(FuzzedDataProvider& in, Args&&... args)
{
    const std::string bytes = in.ConsumeRandomLengthString(4096);
    try {
        return T::Create(TTLVByteArray(bytes.begin(), bytes.end()), std::forward<Args>(args)...);
    } catch (const std::runtime_error&) {
        return nullptr;  // ETLVException and the decoders' other refusals
    }
}

template <class T, class... Args>
void add(TCardFileDisector& disector, int32_t number, FuzzedDataProvider& in, Args&&... args)
{
    std::unique_ptr<TDataGroup> group = make<T>(in, std::forward<Args>(args)...);
    if (!group) return;
    require(disector.addDataGroup(number, group));
    require(group == nullptr);
    require(disector.getDataGroup(number) != nullptr);
}

void readCommon(const TDocumentResultData& d)
{
    (void)d.getNiceFirstName();
    (void)d.getNiceLastName();
    (void)d.getFullName();
    const auto age = d.holderAge();
    require(!age || d.birthDate != 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fixToday();
    FuzzedDataProvider in(data, size);
    const bool licence = in.ConsumeBool();
    // The MRZ library's answer for any MRZ text: a document from the input.
    const std::string answer = in.ConsumeRandomLengthString(8192);
    const TMrzParser parser = [&answer](const std::string&) {
        return std::make_unique<lintara::TLintaraResult>(answer);
    };
    const std::string host = in.ConsumeRandomLengthString(256);

    if (!licence) {
        TICAODocumentResultData result(parser);
        result.fromOCR(host);
        const auto com = make<TICAOCOMFile>(in);  // outlives the disector, which does not own it
        TICAOCardFileDisector disector(&result);
        if (com) disector.addCom(com.get());
        add<TICAODG1File>(disector, 1, in, parser);
        add<TICAODG2File>(disector, 2, in);
        add<TICAODG7File>(disector, 7, in);
        add<TICAODG11File>(disector, 11, in);
        add<TICAODG12File>(disector, 12, in);
        add<TICAODG15File>(disector, 15, in);
        require(disector.disect() == &result);
        readCommon(result);
    } else {
        TEUDLDocumentResultData result(parser);
        result.fromOCR(host);
        const auto com = make<TEUDLCOMFile>(in);
        TEUDLCardFileDisector disector(&result);
        if (com) disector.addCom(com.get());
        add<TEUDLDG1File>(disector, 1, in);
        add<TEUDLDG5File>(disector, 5, in);
        add<TEUDLDG6File>(disector, 6, in);
        add<TEUDLDG11File>(disector, 11, in);
        add<TEUDLDG12File>(disector, 12, in);
        add<TEUDLDG13File>(disector, 13, in);
        require(disector.disect() == &result);
        readCommon(result);
        if (result.categories)
            for (const TLicenseCategory* c : *result.categories) require(c != nullptr);
    }
    return 0;
}
