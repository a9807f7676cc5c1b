// The library's one live state between KOVA_Init and KOVA_Done: the read
// settings, the reader service and the read thread that runs one chip
// session at a time and hands its result to the host's callback.
//
// Locks: fReadLock guards the queued read and the running flag (and the
// reader listing, which happens only while no read runs); fListLock the
// copied reader list; fCallbackLock each callback pair (copied under it,
// called outside it). No lock is held while a host callback runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chip_reading/api/sorvane_api.h"
#include "chip_reading/reader/reader_factory.h"
#include "chip_reading/reader/uNFCReaderService.h"
#include "chip_reading/session/uScanSessionConfig.h"

namespace lintara {
class TLintaraHandler;
}

namespace sorvane {

enum class TQueueResult { Queued, NoSuchReader, Busy };

class TDLLManager {
public:
    // Lists the readers and starts the read thread. `mrz` is the library's
    // MRZ client, which outlives every manager.
    explicit TDLLManager(lintara::TLintaraHandler& mrz, TReaderFactory factory = defaultReaderFactory(),
                         std::unique_ptr<TReaderConnection> connection = pcscReaderConnection());
    // Stops the thread and waits for it (see stop). Never runs on the read
    // thread: KOVA_Done refuses there and holds its own reference until the
    // thread has ended, so the last reference always goes on another thread.
    ~TDLLManager();
    TDLLManager(const TDLLManager&) = delete;
    TDLLManager& operator=(const TDLLManager&) = delete;

    TScanSessionConfig& Config() { return fConfig; }
    lintara::TLintaraHandler& mrzClient() const { return fMrz; }

    // Lists the readers again unless a read is in progress, then counts the
    // last list.
    int32_t numDevices();
    // From the last list; false for an index outside it.
    bool deviceName(int32_t idx, std::string& name) const;
    // The reader's index in a fresh list (byte-exact whole name), -1 when
    // missing.
    int32_t readerIdxFromName(const std::string& name);
    // Lists, looks the reader up and queues the read, all as one step: a
    // Queued read always gets its one result callback (unless stop drops it
    // before the thread took it up). A missing reader wins over Busy.
    TQueueResult doRead(const std::string& mrz, const std::string& readerName);
    bool ReadInProgress() const;

    void setProgressCallback(TCB_KOVA_Progress fn, void* userData);
    void setResultCallback(TCB_KOVA_NFCResults fn, void* userData);

    bool onReadThread() const { return std::this_thread::get_id() == fThread.get_id(); }
    // Asks the thread to stop and waits for it: a read under way stops
    // waiting for the card (a command in flight is given up) and ends with
    // its result callback; a read queued but not taken up is dropped.
    void stop();

private:
    void execute();
    void refreshDevicesLocked();
    void deliverResult(const std::string& text);
    void relayProgress(const std::string& title, double overall, double step);

    TScanSessionConfig fConfig;
    lintara::TLintaraHandler& fMrz;
    std::unique_ptr<TNFCReaderService> fNFCService;

    mutable std::mutex fReadLock;
    std::condition_variable fWake;
    bool fStop = false;
    bool fTriggerRead = false;
    bool fReadRunning = false;
    std::string fLastMRZ;
    int32_t fLastReaderIDX = -1;

    mutable std::mutex fListLock;
    std::vector<std::string> fDevices;

    std::mutex fCallbackLock;
    TCB_KOVA_Progress fProgressFn = nullptr;
    void* fProgressData = nullptr;
    TCB_KOVA_NFCResults fResultFn = nullptr;
    void* fResultData = nullptr;

    std::mutex fStopLock;
    std::thread fThread;
};

}  // namespace sorvane
