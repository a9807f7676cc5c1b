#include "chip_reading/core/uTagError.h"

#include <utility>

#include "chip_reading/core/uAuthenticationResultData.h"

namespace sorvane {

std::string tagErrorTypeName(TTagErrorType type)
{
    static constexpr const char* kNames[kTagErrorTypeCount] = {
        "tetNoError",
        "tetResponseError",
        "tetProcessError",
        "tetInvalidResponse",
        "tetUnexpectedError",
        "tetNFCNotSupported",
        "tetNoConnectedTag",
        "tetD087Malformed",
        "tetInvalidResponseChecksum",
        "tetMissingMandatoryFields",
        "tetCannotDecodeASN1Length",
        "tetInvalidASN1Value",
        "tetUnableToProtectAPDU",
        "tetUnableToUnprotectAPDU",
        "tetUnsupportedDataGroup",
        "tetDataGroupReadInterrupted",
        "tetCOMFileNotRead",
        "tetSODFileNotRead",
        "tetUnknownTag",
        "tetUnknownImageFormat",
        "tetAccescControlFailed",
        "tetNoMasterFileSelected",
        "tetPaceFailed",
        "tetBacFailed",
        "tetInvalidResponseMac",
        "tetCantReadFileToTLVObject",
        "tetAuthError",
        "tetNotImplemented",
        "tetCantSelectApplication",
        "tetPACEError",
        "tetCantSelectFileOnChip",
    };
    const auto i = static_cast<int32_t>(type);
    return (i >= 0 && i < kTagErrorTypeCount) ? kNames[i] : "";
}

std::string TTagError::description() const
{
    std::string text = tagErrorTypeName(error);
    if (error == tetAuthError) {
        // p1 comes from anywhere; name it only inside the list.
        const std::string authName = (p1 >= 0 && p1 < kAuthErrorTypeCount)
                                         ? authErrorTypeIdentifier(static_cast<TAuthErrorType>(p1))
                                         : "";
        text += " (" + authName + ")";
    }
    text += " : " + msg + ", p1=" + std::to_string(p1) + ", p2=" + std::to_string(p2) +
            ", Breaks = " + (breaking ? "True" : "False");
    return text;
}

TTagError newTagError(TTagErrorType type, std::string msg, int32_t p1, int32_t p2)
{
    return TTagError{type, std::move(msg), p1, p2, false};
}

}  // namespace sorvane
