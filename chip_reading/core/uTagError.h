// Reader errors: one record per thing that went wrong in a chip read, typed
// by TTagErrorType (the number the chip result document writes as "type").
#pragma once

#include <cstdint>
#include <string>

namespace sorvane {

enum TTagErrorType : int32_t {
    tetNoError = 0,
    tetResponseError = 1,
    tetProcessError = 2,
    tetInvalidResponse = 3,
    tetUnexpectedError = 4,
    tetNFCNotSupported = 5,
    tetNoConnectedTag = 6,
    tetD087Malformed = 7,
    tetInvalidResponseChecksum = 8,
    tetMissingMandatoryFields = 9,
    tetCannotDecodeASN1Length = 10,
    tetInvalidASN1Value = 11,
    tetUnableToProtectAPDU = 12,
    tetUnableToUnprotectAPDU = 13,
    tetUnsupportedDataGroup = 14,
    tetDataGroupReadInterrupted = 15,
    tetCOMFileNotRead = 16,
    tetSODFileNotRead = 17,
    tetUnknownTag = 18,
    tetUnknownImageFormat = 19,
    tetAccescControlFailed = 20,
    tetNoMasterFileSelected = 21,
    tetPaceFailed = 22,
    tetBacFailed = 23,
    tetInvalidResponseMac = 24,
    tetCantReadFileToTLVObject = 25,
    tetAuthError = 26,
    tetNotImplemented = 27,
    tetCantSelectApplication = 28,
    tetPACEError = 29,
    tetCantSelectFileOnChip = 30,
};
inline constexpr int kTagErrorTypeCount = 31;

// The type's identifier ("tetResponseError"); "" outside the list.
std::string tagErrorTypeName(TTagErrorType type);

struct TTagError {
    TTagErrorType error = tetNoError;
    std::string msg;
    int32_t p1 = -1;
    int32_t p2 = -1;
    bool breaking = false;
    // The fault is on the session's error list already (the file read, or
    // the exchange that lost the card, put it there): the caller that gets
    // it back does not list it again.
    bool listed = false;

    bool isError() const { return error != tetNoError; }
    bool isOK() const { return error == tetNoError; }
    // "<name>[ (<auth error name>)] : <msg>, p1=<p1>, p2=<p2>, Breaks = True|False"
    std::string description() const;
};

TTagError newTagError(TTagErrorType type, std::string msg, int32_t p1, int32_t p2);
inline TTagError noTagError()
{
    return TTagError{tetNoError, "", -1, -1, false, false};
}

}  // namespace sorvane
