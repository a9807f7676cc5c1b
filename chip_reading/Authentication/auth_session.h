// What the authentication checks need from a chip read: the session's result
// (files read, data-group lists, authentication results, error list), the
// document reader (its command channel and log) and the read settings. The
// read session and the document reader implement these interfaces; tests
// implement them with a small stand-in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "chip_reading/core/uAuthenticationResultData.h"
#include "chip_reading/core/uTagError.h"
#include "chip_reading/lds/uComFileBase.h"

namespace sorvane {

// Numbers of the reader error types the checks report (the numbering of the
// session's error list).
inline constexpr int32_t kTagErrorNone = 0;
inline constexpr int32_t kTagErrorResponse = 1;  // status word other than 90 00; p1 SW1, p2 SW2
inline constexpr int32_t kTagErrorProcess = 2;   // a processing step failed
inline constexpr int32_t kTagErrorAuth = 26;     // p1 the TAuthErrorType, p2 the step's number
// The checks hand these numbers to the reader as they are, so each must be
// the TTagErrorType of the same name.
static_assert(kTagErrorNone == tetNoError && kTagErrorResponse == tetResponseError &&
              kTagErrorProcess == tetProcessError && kTagErrorAuth == tetAuthError);

// A reader error as the checks report it.
struct TAuthReaderError {
    int32_t type = kTagErrorNone;
    std::string msg;
    int32_t p1 = -1;
    int32_t p2 = -1;
    bool isError() const { return type != kTagErrorNone; }
};

// The read settings that switch the checks.
struct TAuthSettings {
    bool performAA = true;
    bool performSODCOMCompare = true;
    bool performDSIntegrity = true;
    bool performDSCSCA = true;
    bool performPA = true;
    bool logReading = false;
};

// The document reader as the checks use it.
class TAuthReader {
public:
    virtual ~TAuthReader() = default;
    // Sends one command APDU to the chip (protected by secure messaging when
    // that is in force) and answers the response APDU, status word last. A
    // failed exchange sets error and answers nothing.
    virtual std::vector<uint8_t> transmit(const std::vector<uint8_t>& command, TAuthReaderError& error) = 0;
    // A step for the reader's log (only called while logReading is on).
    virtual void log(const std::string& /*location*/, const std::string& /*status*/,
                     const std::string& /*data*/)
    {
    }
};

// The read session's result as the checks use it.
class TAuthSessionResult {
public:
    virtual ~TAuthSessionResult() = default;
    virtual TAuthenticationResultData& authenticationResults() = 0;
    // Data-group number -> the whole data-group file as read.
    virtual const std::map<int32_t, std::vector<uint8_t>>& rawDGS() const = 0;
    // The data groups EF.COM lists.
    virtual TComDGList comDGs() const = 0;
    // Whether the document reader reads that data group at all.
    virtual bool hasSuppDG(int32_t dg) const = 0;
    // Appends a reader error to the session's list.
    virtual void addError(const TAuthReaderError& error, bool breaking) = 0;

    void addAuthError(const std::string& msg, TAuthErrorType type, bool breaking, int32_t data)
    {
        addError(TAuthReaderError{kTagErrorAuth, msg, static_cast<int32_t>(type), data}, breaking);
    }
};

}  // namespace sorvane
