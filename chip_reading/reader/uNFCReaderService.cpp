/*
 * Wraps the PC/SC connector as the service's reader connection and runs one chip session per
 * performScan. performScan drops the previous session, checks the reader index and the MRZ through
 * the parser, and asks the factory for a session reader for the document kind the parsed MRZ
 * names. It then selects the reader, connects and reads. A scope guard disconnects and removes the
 * progress receiver however the read ends. LastResultText renders the last session's results, or
 * "{}" when none started.
 */
#include "chip_reading/reader/uNFCReaderService.h"

#include "chip_reading/result/uScanSessionResultDataHelper.h"
#include "chip_reading/session/uProgressHandler.h"
#include "mrz_client/uLintaraHandler.h"

namespace sorvane {

namespace {

// Forwards each call to the owned TPCSCConnector; the only thing it adds is a report of a reader
// list that has become empty.
class TPCSCReaderConnection : public TReaderConnection {
public:
    TPCSCReaderConnection()
    {
        // The connector's list reports go to whoever set this connection's OnReaderListChange (the
        // service, in its constructor); while none is set they are dropped.
        fConnector.OnReaderListChange = [this](const std::vector<std::string>& readers) {
            if (OnReaderListChange) OnReaderListChange(readers);
        };
    }
    TCardAnswer SendPduToCard(std::span<const uint8_t> command, TWaitLimit until) override
    {
        return fConnector.SendPduToCard(command, until);
    }
    void Init() override
    {
        // Taken before Init so that a list going from some readers to none can be told apart from
        // one that was already empty.
        const bool hadReaders = !fConnector.ReaderList().empty();
        fConnector.Init();
        // The last reader went: the host learns of the empty list too.
        if (hadReaders && fConnector.ReaderList().empty() && OnReaderListChange) OnReaderListChange({});
    }
    const std::vector<std::string>& ReaderList() const override { return fConnector.ReaderList(); }
    void UseReaderNum(int32_t idx) override { fConnector.UseReaderNum(idx); }
    bool Connect() override { return fConnector.Connect(); }
    void Disconnect() override { fConnector.Disconnect(); }
    void stopWaiting() override { fConnector.stopWaiting(); }

private:
    TPCSCConnector fConnector;
};

}  // namespace

std::unique_ptr<TReaderConnection> pcscReaderConnection()
{
    return std::make_unique<TPCSCReaderConnection>();
}

TNFCReaderService::TNFCReaderService(TScanSessionConfig& config, TMrzParser parser, TReaderFactory factory,
                                     std::unique_ptr<TReaderConnection> connection)
    : fConfig(config),
      fParser(std::move(parser)),
      fFactory(std::move(factory)),
      fConnection(std::move(connection))
{
    fConnection->OnReaderListChange = [this](const std::vector<std::string>& readers) {
        if (OnReaderListChange) OnReaderListChange(readers);
    };
}

TNFCReaderService::~TNFCReaderService()
{
    // The session goes first: the factory handed it the connection by reference, so it must not
    // outlive the connection's use.
    fReader.reset();
    fConnection->Disconnect();
}

void TNFCReaderService::RefreshDeviceList()
{
    fConnection->Init();
}

void TNFCReaderService::performScan(const std::string& mrz, int32_t readerIdx)
{
    // Cleared first, so any early return below leaves LastResultText at "{}" rather than the
    // previous session's text.
    fReader.reset();
    const auto count = static_cast<int32_t>(fConnection->ReaderList().size());
    if (readerIdx < 0 || readerIdx >= count) return;
    // Without a parser, or with an MRZ that does not parse free of errors, no session starts.
    const std::unique_ptr<lintara::TLintaraResult> parsed = fParser ? fParser(mrz) : nullptr;
    if (!parsed || !parsed->ValidNoErrors()) return;
    std::unique_ptr<TReaderSession> reader =
        fFactory ? fFactory(docTypeFromNfcId(parsed->NFCID()), *fConnection, fConfig, fParser) : nullptr;
    if (!reader) return;
    fReader = std::move(reader);

    // The receiver and the connection end with the session, however it ends.
    struct TEnd {
        TNFCReaderService& service;
        ~TEnd()
        {
            service.fConnection->Disconnect();
            removeProgressReceiver(&service);
        }
    } end{*this};
    // Installed after the guard exists, so the receiver is removed even if the read throws.
    installProgressReceiver(this, [this](const std::string& title, double overall, double step) {
        if (OnReaderProgress) OnReaderProgress(title, overall, step);
    });
    fConnection->UseReaderNum(readerIdx);
    // A failed connection answers the session's first command with its
    // cause, which the session's errors then name.
    fConnection->Connect();
    // The session's results stay in fReader for LastResultText after the guard disconnects.
    fReader->doRead(mrz);
}

std::string TNFCReaderService::LastResultText() const
{
    if (!fReader) return "{}";
    return chipResultDocumentText(fReader->LastResults(), fParser);
}

}  // namespace sorvane
