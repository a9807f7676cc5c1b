#include "chip_reading/core/access_control_info.h"

namespace sorvane {

void TAccessControlInfo::reset()
{
    hasPlain = hasBac = hasPace = hasBap = false;
    didPlain = didBac = didPace = didBap = false;
    usedMethod = TAccessControlMethod::UNKNOWN;
}

namespace {

void update(bool& hasFlag, bool& didFlag, TAccessControlMethod& used, TAccessControlMethod method, bool has,
            bool did)
{
    hasFlag = has;
    didFlag = did;
    if (did) used = method;
}

const char* yesNo(bool b)
{
    return b ? "Yes" : "No";
}

}  // namespace

void TAccessControlInfo::updatePlain(bool has, bool did)
{
    update(hasPlain, didPlain, usedMethod, TAccessControlMethod::PLAIN, has, did);
}

void TAccessControlInfo::updateBAC(bool has, bool did)
{
    update(hasBac, didBac, usedMethod, TAccessControlMethod::BAC, has, did);
}

void TAccessControlInfo::updatePace(bool has, bool did)
{
    update(hasPace, didPace, usedMethod, TAccessControlMethod::PACE, has, did);
}

void TAccessControlInfo::updateBAP(bool has, bool did)
{
    update(hasBap, didBap, usedMethod, TAccessControlMethod::BAP, has, did);
}

std::string TAccessControlInfo::dump() const
{
    std::string text = "Method: " + std::to_string(static_cast<int32_t>(usedMethod)) + "\r\n";
    text += std::string("  PLAIN: ") + yesNo(hasPlain) + " : " + yesNo(didPlain) + "\r\n";
    text += std::string("  BAC: ") + yesNo(hasBac) + " : " + yesNo(didBac) + "\r\n";
    text += std::string("  PACE: ") + yesNo(hasPace) + " : " + yesNo(didPace) + "\r\n";
    text += std::string("  BAP: ") + yesNo(hasBap) + " : " + yesNo(didBap) + "\r\n";
    return text;
}

std::string accessMethodText(TAccessControlMethod method)
{
    switch (method) {
        case TAccessControlMethod::PLAIN:
            return "Plain, no protection";
        case TAccessControlMethod::BAC:
            return "Basic Access Control";
        case TAccessControlMethod::PACE:
            return "Password Authenticated Connection Establishment";
        case TAccessControlMethod::BAP:
            return "Basic Access Protection";
        default:
            return "Unknown";
    }
}

std::string accessMethodShortText(TAccessControlMethod method)
{
    switch (method) {
        case TAccessControlMethod::PLAIN:
            return "Plain";
        case TAccessControlMethod::BAC:
            return "BAC";
        case TAccessControlMethod::PACE:
            return "PACE";
        case TAccessControlMethod::BAP:
            return "BAP";
        default:
            return "Unknown";
    }
}

}  // namespace sorvane
