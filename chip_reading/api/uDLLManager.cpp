#include "chip_reading/api/uDLLManager.h"

#include <chrono>

#include "chip_reading/icao/mrz_parser.h"
#include "mrz_client/uLintaraHandler.h"
#include "platform/export_guard.h"
#include "platform/json_text.h"

namespace sorvane {

namespace {

// The pause between reads, also the longest wait before a queued read starts
// should a wake-up be missed.
constexpr auto kIdlePoll = std::chrono::milliseconds(500);

}  // namespace

TDLLManager::TDLLManager(lintara::TLintaraHandler& mrz, TReaderFactory factory,
                         std::unique_ptr<TReaderConnection> connection)
    : fMrz(mrz)
{
    fNFCService = std::make_unique<TNFCReaderService>(fConfig, mrzParserOf(fMrz), std::move(factory),
                                                      std::move(connection));
    fNFCService->OnReaderListChange = [this](const std::vector<std::string>& readers) {
        std::lock_guard<std::mutex> guard(fListLock);
        fDevices = readers;
    };
    fNFCService->OnReaderProgress = [this](const std::string& title, double overall, double step) {
        relayProgress(title, overall, step);
    };
    // The host can ask for reader names right after KOVA_Init.
    refreshDevicesLocked();
    fThread = std::thread([this] { execute(); });
}

TDLLManager::~TDLLManager()
{
    stop();
}

void TDLLManager::stop()
{
    {
        std::lock_guard<std::mutex> guard(fReadLock);
        fStop = true;
        if (fTriggerRead) {
            // Queued but not taken up: dropped without a callback.
            fTriggerRead = false;
            fReadRunning = false;
        }
    }
    // A chip that stopped answering would hold the read thread: the read
    // gives up its command and ends with what it has.
    fNFCService->stopWaiting();
    fWake.notify_all();
    std::lock_guard<std::mutex> guard(fStopLock);
    if (fThread.joinable() && !onReadThread()) fThread.join();
}

void TDLLManager::refreshDevicesLocked()
{
    fNFCService->RefreshDeviceList();
}

int32_t TDLLManager::numDevices()
{
    {
        std::lock_guard<std::mutex> guard(fReadLock);
        // While a read runs the connection belongs to the read thread.
        if (!fReadRunning) refreshDevicesLocked();
    }
    std::lock_guard<std::mutex> guard(fListLock);
    return static_cast<int32_t>(fDevices.size());
}

bool TDLLManager::deviceName(int32_t idx, std::string& name) const
{
    std::lock_guard<std::mutex> guard(fListLock);
    if (idx < 0 || static_cast<std::size_t>(idx) >= fDevices.size()) return false;
    name = fDevices[static_cast<std::size_t>(idx)];
    return true;
}

int32_t TDLLManager::readerIdxFromName(const std::string& name)
{
    numDevices();
    std::lock_guard<std::mutex> guard(fListLock);
    for (std::size_t i = 0; i < fDevices.size(); ++i)
        if (fDevices[i] == name) return static_cast<int32_t>(i);
    return -1;
}

TQueueResult TDLLManager::doRead(const std::string& mrz, const std::string& readerName)
{
    {
        std::lock_guard<std::mutex> guard(fReadLock);
        if (!fReadRunning) refreshDevicesLocked();
        int32_t idx = -1;
        {
            std::lock_guard<std::mutex> list(fListLock);
            for (std::size_t i = 0; i < fDevices.size() && idx < 0; ++i)
                if (fDevices[i] == readerName) idx = static_cast<int32_t>(i);
        }
        if (idx < 0) return TQueueResult::NoSuchReader;
        if (fReadRunning || fStop) return TQueueResult::Busy;
        fLastMRZ = mrz;
        fLastReaderIDX = idx;
        fTriggerRead = true;
        fReadRunning = true;
    }
    fWake.notify_all();
    return TQueueResult::Queued;
}

bool TDLLManager::ReadInProgress() const
{
    std::lock_guard<std::mutex> guard(fReadLock);
    return fReadRunning;
}

void TDLLManager::setProgressCallback(TCB_KOVA_Progress fn, void* userData)
{
    std::lock_guard<std::mutex> guard(fCallbackLock);
    fProgressFn = fn;
    fProgressData = userData;
}

void TDLLManager::setResultCallback(TCB_KOVA_NFCResults fn, void* userData)
{
    std::lock_guard<std::mutex> guard(fCallbackLock);
    fResultFn = fn;
    fResultData = userData;
}

void TDLLManager::relayProgress(const std::string& title, double overall, double step)
{
    TCB_KOVA_Progress fn;
    void* data;
    {
        std::lock_guard<std::mutex> guard(fCallbackLock);
        fn = fProgressFn;
        data = fProgressData;
    }
    if (!fn) return;
    try {
        fn(overall, step, title.c_str(), static_cast<int32_t>(title.size()), data);
    } catch (...) {
        // A host callback's exception never crosses into the read.
        plat::reportCaughtException("host progress callback");
    }
}

void TDLLManager::deliverResult(const std::string& text)
{
    TCB_KOVA_NFCResults fn;
    void* data;
    {
        std::lock_guard<std::mutex> guard(fCallbackLock);
        fn = fResultFn;
        data = fResultData;
    }
    if (!fn) return;
    try {
        fn(text.c_str(), static_cast<int32_t>(text.size()), data);
    } catch (...) {
        plat::reportCaughtException("host result callback");
    }
}

void TDLLManager::execute()
{
    std::unique_lock<std::mutex> lock(fReadLock);
    while (!fStop) {
        if (fTriggerRead) {
            fTriggerRead = false;
            const std::string mrz = fLastMRZ;
            const int32_t idx = fLastReaderIDX;
            lock.unlock();
            // One read as a whole: whatever happens, the host gets one
            // document and the thread lives on.
            std::string text;
            try {
                fConfig.setBool(csLogReading, false);
                fNFCService->performScan(mrz, idx);
                text = fNFCService->LastResultText();
            } catch (...) {
                plat::reportCaughtException("read thread");
                text = plat::jsonText(nlohmann::ordered_json{{"iserror", true}});
            }
            deliverResult(text);
            lock.lock();
            // Only now: a ReadNFC from inside the result callback answers KOVA_STATUS_BUSY.
            fReadRunning = false;
            if (fStop) break;
            fWake.wait_for(lock, kIdlePoll, [this] { return fStop; });
            continue;
        }
        fWake.wait_for(lock, kIdlePoll, [this] { return fStop || fTriggerRead; });
    }
}

}  // namespace sorvane
