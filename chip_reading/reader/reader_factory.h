// How the reader service gets the document reader for one chip session: the
// kind of document (from the MRZ's NFC type) picks the reader, which then
// runs its whole session on the connected card. Kept behind one function so
// the service does not depend on the document families' readers.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "chip_reading/icao/mrz_parser.h"
#include "chip_reading/reader/card_transport.h"
#include "chip_reading/result/uDocumentResultData.h"
#include "chip_reading/result/uScanSessionResult.h"
#include "chip_reading/session/uScanSessionConfig.h"

namespace sorvane {

// One document reader on a connected card.
class TReaderSession {
public:
    virtual ~TReaderSession() = default;
    // The whole read of the chip with the MRZ as the host gave it. May raise;
    // the caller turns that into the error document.
    virtual void doRead(const std::string& mrz) = 0;
    // The read's result, valid while the session lives; none when the read
    // left none.
    virtual const TScanSessionResult* LastResults() const = 0;
};

// None when there is no reader for the kind of document.
// The reader parses MRZ texts (the host's, DG1's) with `parser`.
using TReaderFactory = std::function<std::unique_ptr<TReaderSession>(
    TMRTDDocType docType, TCardTransport& connector, TScanSessionConfig& config, const TMrzParser& parser)>;

// The passport reader for docICAO, the licence reader for docEUEDL.
TReaderFactory defaultReaderFactory();

// "NFC_ICAO" -> docICAO, "NFC_EDL" -> docEUEDL, anything else docUNKNOWN.
TMRTDDocType docTypeFromNfcId(const std::string& nfcTypeId);

}  // namespace sorvane
