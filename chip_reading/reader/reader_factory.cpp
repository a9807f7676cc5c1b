/*
 * Builds the reader factory the service uses. The returned lambda picks the passport reader for
 * docICAO or the licence reader for docEUEDL, gives it the MRZ parser and wraps it in a session
 * object that forwards the read and its result. docTypeFromNfcId turns the host's NFC type string
 * into the document kind the lambda keys on.
 */
#include "chip_reading/reader/reader_factory.h"

#include "chip_reading/reader/uEUDLReader.h"
#include "chip_reading/reader/uPassportReader.h"

namespace sorvane {

namespace {

// A document reader as the service runs it.
class TDocumentReaderSession : public TReaderSession {
public:
    explicit TDocumentReaderSession(std::unique_ptr<TMRTDReader> reader) : fReader(std::move(reader)) {}
    void doRead(const std::string& mrz) override { fReader->doRead(mrz); }
    const TScanSessionResult* LastResults() const override { return fReader->lastScanSessionResult(); }

private:
    std::unique_ptr<TMRTDReader> fReader;
};

}  // namespace

TReaderFactory defaultReaderFactory()
{
    return [](TMRTDDocType docType, TCardTransport& connector, TScanSessionConfig& config,
              const TMrzParser& parser) -> std::unique_ptr<TReaderSession> {
        std::unique_ptr<TMRTDReader> reader;
        if (docType == docICAO)
            reader = std::make_unique<TPassportReader>(connector, config);
        else if (docType == docEUEDL)
            reader = std::make_unique<TEUDLReader>(connector, config);
        // Any other kind, docUNKNOWN included, leaves no reader and so no session.
        if (!reader) return nullptr;
        reader->setMrzParser(parser);
        return std::make_unique<TDocumentReaderSession>(std::move(reader));
    };
}

TMRTDDocType docTypeFromNfcId(const std::string& nfcTypeId)
{
    if (nfcTypeId == "NFC_ICAO") return docICAO;
    if (nfcTypeId == "NFC_EDL") return docEUEDL;
    return docUNKNOWN;
}

}  // namespace sorvane
