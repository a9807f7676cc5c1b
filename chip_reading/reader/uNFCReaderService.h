// The PC/SC reader service: the readers the PC/SC service offers, and one
// chip session on one of them. The read thread owns the connection while a
// session runs; the host thread only lists readers while none runs. Log
// lines stay inside the library (they would carry key and chip data).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chip_reading/icao/mrz_parser.h"
#include "chip_reading/reader/card_transport.h"
#include "chip_reading/reader/pcsc_connector.h"
#include "chip_reading/reader/reader_factory.h"
#include "chip_reading/session/uScanSessionConfig.h"

namespace sorvane {

// The connection the service reads through: the PC/SC connector, or a
// test's own.
class TReaderConnection : public TCardTransport {
public:
    // Lists the readers again (reports the list through OnReaderListChange
    // when there is at least one).
    virtual void Init() = 0;
    virtual const std::vector<std::string>& ReaderList() const = 0;
    virtual void UseReaderNum(int32_t idx) = 0;
    virtual bool Connect() = 0;
    virtual void Disconnect() = 0;
    // From any thread: the exchange under way and every later one give up
    // at once (TCardFault::stopped).
    virtual void stopWaiting() {}
    std::function<void(const std::vector<std::string>& readers)> OnReaderListChange;
};

// TPCSCConnector as the service's connection.
std::unique_ptr<TReaderConnection> pcscReaderConnection();

class TNFCReaderService {
public:
    TNFCReaderService(TScanSessionConfig& config, TMrzParser parser, TReaderFactory factory,
                      std::unique_ptr<TReaderConnection> connection = pcscReaderConnection());
    ~TNFCReaderService();
    TNFCReaderService(const TNFCReaderService&) = delete;
    TNFCReaderService& operator=(const TNFCReaderService&) = delete;

    // Lists the readers; OnReaderListChange gets the list.
    void RefreshDeviceList();
    std::vector<std::string> getDevices() const { return fConnection->ReaderList(); }

    // One chip session with the MRZ on the reader at readerIdx (in the
    // connection's list). No session starts for an index outside the list,
    // an MRZ the parser rejects or a document kind without a reader.
    void performScan(const std::string& mrz, int32_t readerIdx);
    // What the last performScan leaves for the host: "{}" when no session
    // started, else the chip result document or the error document.
    std::string LastResultText() const;
    // From any thread (the host ending the library): the read under way
    // waits for the card no more; it ends at once with what it has.
    void stopWaiting() { fConnection->stopWaiting(); }

    std::function<void(const std::vector<std::string>& readers)> OnReaderListChange;
    // (step title, overall fraction, step fraction), on the read thread.
    std::function<void(const std::string& title, double overall, double step)> OnReaderProgress;

private:
    TScanSessionConfig& fConfig;
    TMrzParser fParser;
    TReaderFactory fFactory;
    std::unique_ptr<TReaderConnection> fConnection;
    std::unique_ptr<TReaderSession> fReader;
};

}  // namespace sorvane
