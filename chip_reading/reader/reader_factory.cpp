#include "chip_reading/reader/reader_factory.h"

namespace sorvane {

TReaderFactory defaultReaderFactory()
{
    // The document families' readers plug in here; until then no kind of
    // document has a reader and a read ends without a session ("{}").
    return [](TMRTDDocType, TCardTransport&, TScanSessionConfig&) -> std::unique_ptr<TReaderSession> {
        return nullptr;
    };
}

TMRTDDocType docTypeFromNfcId(const std::string& nfcTypeId)
{
    if (nfcTypeId == "NFC_ICAO") return docICAO;
    if (nfcTypeId == "NFC_EDL") return docEUEDL;
    return docUNKNOWN;
}

}  // namespace sorvane
