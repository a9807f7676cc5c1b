// The chip reading client: one program-wide object that initialises the chip
// reading library, lists its readers, picks the one the scanner prefers,
// queues reads with the program's read settings and turns the chip result
// document into a TSorvaneResult.
//
// Main thread only. The library calls back on its read thread: the
// callbacks copy the texts they get (the result callback parses its
// document there), post them to the thread that made the handler and return
// at once, so KOVA_Done (which joins that thread) never waits on a callback
// that waits on the main thread. closeDelivery() (and
// the destructor, before KOVA_Done) drops whatever is still on its way.
//
// Reads are made with the checks that cost no extra card time on (the data
// groups against EF.SOD, EF.SOD's signature by its document signer, EF.COM
// against EF.SOD, and the CSCA check when a trust store is configured); a
// result counts as valid only when they passed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/clients/chip_read_client.h"
#include "app/clients/main_thread_post.h"
#include "app/clients/uSorvane.h"
#include "app/clients/uSorvaneResultData.h"

namespace velmora {

enum class TKovaAccessMode { amFast, amSecure };

class TSorvaneHandler;
using TKovaHandlerProgress =
    std::function<void(TSorvaneHandler* sender, double overall, double step, const std::string& msg)>;
// The receiver owns `results`; none when the document did not parse.
using TKovaHandlerResults =
    std::function<void(TSorvaneHandler* sender, uint64_t readId, std::unique_ptr<TSorvaneResult> results)>;

struct TSorvaneHandlerOptions {
    // The identification passed to KOVA_Init.
    std::string host = "Velmora";
    // Whether the chip library has a trust store to check document signers
    // against (by default: its container beside the program).
    std::function<bool()> trustStoreConfigured;
    // Whether reads ask for the photo (the setting GetPhoto by default).
    std::function<bool()> getPhoto;
};

// The container file of the trust store beside the program.
inline constexpr const char* kTrustStoreContainer = "cscamaster.vyq";

class TSorvaneHandler : public IChipReadClient {
public:
    // Binds the library (ELibraryLoadError when it or a function is
    // missing), then KOVA_Init; only after it answered KOVA_STATUS_OK the
    // versions are read and the callbacks registered.
    explicit TSorvaneHandler(TSorvaneHandlerOptions options = {});
    // Drops deliveries on their way, then KOVA_Done after a good KOVA_Init.
    ~TSorvaneHandler() override;
    TSorvaneHandler(const TSorvaneHandler&) = delete;
    TSorvaneHandler& operator=(const TSorvaneHandler&) = delete;

    // IChipReadClient
    std::string findMatchingDevice(const std::vector<std::string>& devs) override;
    TChipReadStart doReadSession(const std::string& aMrz, const std::string& aDev) override;
    void setOnResults(TChipReadResults handler) override;
    void setOnProgress(TChipReadProgress handler) override;

    void reloadDevs();
    const std::vector<std::string>& devices() const { return fDevices; }
    std::string dumpinfo() const;

    TKovaAccessMode AccessMode() const;
    void SetAccessMode(TKovaAccessMode mode);
    bool AgeModeSmart() const;
    void SetAgeModeSmart(bool value);

    const std::string& version() const { return fVersion; }
    const std::string& versionSSL() const { return fVersionSSL; }
    bool InitOK() const { return fInitOK; }
    int32_t InitError() const { return fInitError; }

    void SetOnKOVAResults(TKovaHandlerResults handler) { FOnKOVAResults = std::move(handler); }
    void SetOnKOVAProgress(TKovaHandlerProgress handler) { FOnKOVAProgress = std::move(handler); }

    // From now on nothing more reaches the events (shut-down).
    void closeDelivery();

    // The result of a chip result document, parsed where the result callback
    // runs (the library's read thread); none when it does not parse. Any
    // thread.
    static std::unique_ptr<TSorvaneResult> parseResult(std::string_view document);

private:
    static void KOVA_CALL progressCallBack(double overall, double step, const char* msg, int32_t msgLen,
                                           void* userData);
    static void KOVA_CALL resultCallBack(const char* scanJson, int32_t scanJsonLength, void* userData);
    void gotResult(std::unique_ptr<TSorvaneResult> result);
    void gotProgress(double overall, double step, const std::string& msg);

    TSorvaneHandlerOptions fOptions;
    TSorvaneFunctions fFn;
    std::string fVersion = "?";
    std::string fVersionSSL;
    bool fInitOK = false;
    int32_t fInitError = 0;
    std::vector<std::string> fDevices;
    TKovaHandlerResults FOnKOVAResults;
    TKovaHandlerProgress FOnKOVAProgress;
    // Reads queued and not answered yet, oldest first (one result each),
    // each with whether it was made with the CSCA check: its result is
    // judged by that, whatever later reads were made with.
    struct TPendingRead {
        uint64_t id = 0;
        bool csca = false;
    };
    std::deque<TPendingRead> fPendingReads;
    uint64_t fLastReadId = 0;
    TMainThreadPost fMsgWnd;
};

}  // namespace velmora
