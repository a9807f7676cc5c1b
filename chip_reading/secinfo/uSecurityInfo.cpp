/*
 * Turns one SecurityInfo element into a typed info, and provides TBigInteger for INTEGER
 * identifiers of any size plus readers that fall back to defaults. decodeInfo chooses the class by
 * testing the first element's text against each class's checkForID. getInstance checks the outer
 * shape first, so decodeInfo can rely on two children. getInstance then stores the element's own
 * encoding for writeObject to replay.
 */
#include "chip_reading/secinfo/uSecurityInfo.h"

#include <algorithm>

#include "chip_reading/asn1/Asn1Utils.h"
#include "chip_reading/secinfo/ActiveAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationInfo.h"
#include "chip_reading/secinfo/ChipAuthenticationPublicKeyInfo.h"
#include "chip_reading/secinfo/PaceDomainParameterInfo.h"
#include "chip_reading/secinfo/PaceInfo.h"
#include "chip_reading/secinfo/TerminalAuthenticationInfo.h"

namespace sorvane {

// --- TBigInteger ------------------------------------------------------------

namespace {

// Drops leading bytes that only repeat the sign.
void minimise(std::vector<uint8_t>& bytes)
{
    // Empty content is kept as the single byte 00, so fBytes is never empty and isNegative and
    // lowByte can always read it.
    if (bytes.empty()) {
        bytes.push_back(0);
        return;
    }
    std::size_t skip = 0;
    // A leading 00 before a byte without its top bit, or a leading FF before one with it, adds
    // nothing, and the last byte is always kept. Example: 00 00 7F becomes 7F. 00 80 stays as it
    // is, since 80 alone would read as negative. FF FF 80 becomes 80.
    while (skip + 1 < bytes.size() && ((bytes[skip] == 0x00 && !(bytes[skip + 1] & 0x80)) ||
                                       (bytes[skip] == 0xFF && (bytes[skip + 1] & 0x80))))
        ++skip;
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(skip));
}

}  // namespace

TBigInteger::TBigInteger(int64_t value)
{
    fBytes.resize(8);
    uint64_t u = static_cast<uint64_t>(value);
    // The value is written big-endian into eight bytes and then trimmed: 5 ends as 05, and -1 ends
    // as FF.
    for (int i = 7; i >= 0; --i, u >>= 8) fBytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(u);
    minimise(fBytes);
}

TBigInteger TBigInteger::fromContent(std::span<const uint8_t> content)
{
    TBigInteger result;
    result.fBytes.assign(content.begin(), content.end());
    minimise(result.fBytes);
    return result;
}

std::optional<int64_t> TBigInteger::toInt64() const
{
    if (fBytes.size() > 8) return std::nullopt;
    // Starting from all ones for a negative value sign-extends short byte strings. Example: FF 7F
    // gives 0x...FF7F, which is -129.
    uint64_t u = isNegative() ? ~uint64_t{0} : 0;
    for (uint8_t b : fBytes) u = (u << 8) | b;
    return static_cast<int64_t>(u);
}

std::string TBigInteger::toString() const
{
    // No real identifier comes near this; the bound keeps the quadratic
    // conversion below cheap for whatever a chip announces.
    if (fBytes.size() > kMaxDecimalBytes) return "0x" + asn1HexText(fBytes, fBytes.size());
    // The magnitude, big-endian, then repeated division by ten.
    std::vector<uint8_t> magnitude = fBytes;
    // The negated bytes are then read as unsigned, so 80 inverts to 7F, gains one to become 80
    // again, and is read as 128.
    const bool negative = isNegative();
    if (negative) {
        // Two's complement negation: invert and add one.
        for (uint8_t& b : magnitude) b = static_cast<uint8_t>(~b);
        // The carry starts at the least significant byte and stops at the first byte that does not
        // wrap to zero.
        for (auto it = magnitude.rbegin(); it != magnitude.rend(); ++it)
            if (++*it != 0) break;
    }
    std::string digits;
    while (std::any_of(magnitude.begin(), magnitude.end(), [](uint8_t b) { return b != 0; })) {
        uint32_t rest = 0;
        for (uint8_t& b : magnitude) {
            // Each pass divides the big-endian number by ten in place. cur stays below 2560, and
            // rest ends as the next lowest digit. Example: -129 becomes 00 81, yields 9, 2 and 1,
            // gains "-", and reverses to "-129".
            const uint32_t cur = (rest << 8) | b;
            b = static_cast<uint8_t>(cur / 10);
            rest = cur % 10;
        }
        digits.push_back(static_cast<char>('0' + rest));
    }
    if (digits.empty()) digits.push_back('0');
    if (negative) digits.push_back('-');
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// --- element readers --------------------------------------------------------

namespace secinfo {

namespace {
bool isUniversal(const TBrelmASN1Tag* tag, uint32_t number)
{
    // 6 is OBJECT IDENTIFIER and 2 is INTEGER.
    return tag && tag->tagClass == 0 && !tag->tagConstructed && tag->tagNum == number;
}
}  // namespace

std::string oidOf(const TBrelmASN1Tag* tag)
{
    return isUniversal(tag, 6) ? oidBytesToText(tag->rawData) : std::string();
}

int32_t versionOf(const TBrelmASN1Tag* tag)
{
    return isUniversal(tag, 2) ? tag->AsLong() : 0;
}

TBigInteger identifierOf(const TBrelmASN1Tag* tag)
{
    return isUniversal(tag, 2) ? TBigInteger::fromContent(tag->rawData) : TBigInteger();
}

}  // namespace secinfo

// --- TSecurityInfo ----------------------------------------------------------

void TSecurityInfo::writeObject(std::vector<uint8_t>& aStream) const
{
    aStream.insert(aStream.end(), fEncoded.begin(), fEncoded.end());
}

namespace {

constexpr std::size_t kMaxOidText = 100;

bool isSequenceOf(const TBrelmASN1Tag* tag, int32_t count)
{
    return tag && tag->tagClass == 0 && tag->isSequence() && tag->tagConstructed &&
           tag->ChildCount() == count;
}

std::unique_ptr<TSecurityInfo> decodeInfo(const TBrelmASN1Tag* tag)
{
    using namespace secinfo;
    // The identifier as the element's preview text (an OID's dotted form).
    std::string id = tag->getChild(0)->ValuePreview(kMaxOidText);
    // Every identifier the classes accept is far shorter than the limit, so a cut text matches
    // none of them.
    if (id.size() > kMaxOidText) id.resize(kMaxOidText);
    // getChild(1) needs no check because getInstance only calls here with at least two children.
    const TBrelmASN1Tag* second = tag->getChild(1);
    const TBrelmASN1Tag* third = tag->ChildCount() >= 3 ? tag->getChild(2) : nullptr;

    // The classes' identifier sets do not overlap, so at most one branch applies whatever their
    // order.
    if (TActiveAuthenticationInfo::checkForID(id))
        return std::make_unique<TActiveAuthenticationInfo>(id, versionOf(second), oidOf(third));

    if (TChipAuthenticationPublicKeyInfo::checkForID(id)) {
        TSubjectPublicKeyInfo spki;
        std::vector<uint8_t> spkiDer;
        // If the second element is not a two-element SEQUENCE, the parts stay empty and no key is
        // made, but the info is still returned.
        if (isSequenceOf(second, 2)) {
            const TBrelmASN1Tag* algorithm = second->getChild(0);
            if (isSequenceOf(algorithm, 2))
                spki.algoID =
                    TAlgorithmIdentifier{oidOf(algorithm->getChild(0)), algorithm->getChild(1)->rawData};
            spki.keyData = second->getChild(1)->rawData;
            spkiDer = second->TagAsRawData();
        }
        // The key is made from the whole SubjectPublicKeyInfo, which is what
        // TPublicKey decodes; the BIT STRING's content alone gives no key.
        std::unique_ptr<TPublicKey> key;
        if (!spki.keyData.empty()) key = std::make_unique<TPublicKey>(std::move(spkiDer));
        auto info =
            std::make_unique<TChipAuthenticationPublicKeyInfo>(id, std::move(key), identifierOf(third));
        info->subjectPublicKeyInfo = std::move(spki);
        return info;
    }

    if (TChipAuthenticationInfo::checkForID(id))
        return std::make_unique<TChipAuthenticationInfo>(id, versionOf(second), identifierOf(third));

    if (TTerminalAuthenticationInfo::checkForID(id))
        return std::make_unique<TTerminalAuthenticationInfo>(
            id, versionOf(second), third ? third->TagAsRawData() : std::vector<uint8_t>());

    if (TPaceInfo::checkForID(id))
        return std::make_unique<TPaceInfo>(id, versionOf(second), identifierOf(third));

    if (TPaceDomainParameterInfo::checkForID(id)) {
        TAlgorithmIdentifier parameters;
        // Parameters that are not a two-element SEQUENCE leave a default identifier, and the info
        // is kept either way.
        if (isSequenceOf(second, 2))
            parameters = TAlgorithmIdentifier{oidOf(second->getChild(0)), second->getChild(1)->rawData};
        return std::make_unique<TPaceDomainParameterInfo>(id, std::move(parameters), identifierOf(third));
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<TSecurityInfo> TSecurityInfo::getInstance(const TBrelmASN1Tag* tag)
{
    // An info needs its identifier and at least one element after it.
    if (!tag || tag->tagClass != 0 || !tag->isSequence() || tag->ChildCount() < 2) return nullptr;
    std::unique_ptr<TSecurityInfo> info = decodeInfo(tag);
    // The constructors never see the element, so its encoding is attached here for writeObject to
    // replay unchanged.
    if (info) info->fEncoded = tag->TagAsRawData();
    return info;
}

}  // namespace sorvane
