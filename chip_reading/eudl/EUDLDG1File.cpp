/*
 * Decodes EU driving licence DG1 (outer tag 0x61) in a fixed order. First comes the type approval
 * number, then the holder data, which TDG1LicenseHolderData parses from its value bytes. Last come
 * the categories, which TDG1LicenseCategories parses straight from the stream as a count followed
 * by 0x87 entries of semicolon-separated fields. getNested groups the entries into dated rows and
 * the undated rows after them. Dates are four BCD bytes (day, month, century, year) turned into
 * plat::DateValue, with 0 for missing or unreadable ones.
 */
#include "chip_reading/eudl/EUDLDG1File.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "chip_reading/tlv/chip_data_error.h"

namespace sorvane {

namespace {

constexpr int32_t kTagDG1 = 0x61;
constexpr int32_t kTagTypeApproval = 0x5F01;
constexpr int32_t kTagHolder = 0x5F02;
constexpr int32_t kTagHolderConstructed = 0x7F02;
constexpr int32_t kTagCategories = 0x7F63;
constexpr int32_t kTagCount = 0x02;
constexpr int32_t kTagCategory = 0x87;

std::string asText(std::span<const uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Blanks and control characters at both ends.
std::string_view trimmed(std::string_view text)
{
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

// Two BCD digits as a number; -1 when either is not decimal.
int bcdPair(uint8_t b)
{
    // E.g. 0x25 gives 2 * 10 + 5 = 25, and 0x1A gives -1.
    const int hi = b >> 4, lo = b & 0x0F;
    if (hi > 9 || lo > 9) return -1;
    return hi * 10 + lo;
}

std::string isoDate(plat::DateValue value)
{
    const plat::DateParts p = plat::decodeDateTime(value);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.year, p.month, p.day);
    return text;
}

}  // namespace

plat::DateValue bcdDate(std::span<const uint8_t> bytes)
{
    // Fewer than four bytes give 0; bytes past the fourth are ignored.
    if (bytes.size() < 4) return 0;
    const int day = bcdPair(bytes[0]);
    const int month = bcdPair(bytes[1]);
    const int century = bcdPair(bytes[2]);
    const int year = bcdPair(bytes[3]);
    if (day < 0 || month < 0 || century < 0 || year < 0) return 0;
    // E.g. bytes 31 12 19 99 give day 31, month 12 and year 19 * 100 + 99 = 1999; a date for which
    // encodeDate gives no value becomes 0.
    return plat::encodeDate(century * 100 + year, month, day).value_or(0);
}

std::string restrictionDescription(const TExtLimitInfo& item)
{
    // The lookup key is "code_" plus the code with dots turned into underscores and capitals
    // lowered, e.g. "01.06" becomes "code_01_06". The table is scanned linearly, and an unmatched
    // key yields an empty string.
    std::string key = "code_";
    for (const char c : item.code) {
        if (c == '.')
            key += '_';
        else if (c >= 'A' && c <= 'Z')
            key += static_cast<char>(c - 'A' + 'a');
        else
            key += c;
    }
    for (const TLimitCodeDescs& row : limitCodeDescs())
        if (row.code == key) return std::string(row.desc);
    return {};
}

// ---------------------------------------------------------------------------

bool TLicenseCategory::datesValid() const
{
    // Any fraction is dropped first, so both dates must have a positive whole part; the 0 that
    // bcdDate gives for a missing or unreadable date fails.
    return std::trunc(issueDate) > 0 && std::trunc(expDate) > 0;
}

std::string TLicenseCategory::getDatesCombi() const
{
    return isoDate(issueDate) + "|" + isoDate(expDate);
}

std::string TLicenseCategory::getDisectedLimitDesc() const
{
    // A row without its own limitation code yields nothing, even when its sub-rows have codes.
    if (trimmed(limitationCode).empty()) return {};
    std::vector<TExtLimitInfo> items{{limitationCode, extraInfo}};
    for (const TLicenseCategory* sub : subcats)
        if (!trimmed(sub->limitationCode).empty()) items.push_back({sub->limitationCode, sub->extraInfo});

    std::string text;
    // Entries are joined with CRLF. Each is the code, then " (extra)" when extra text exists, then
    // a line with the description when the table has one.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += "\r\n";
        text += items[i].code;
        if (!items[i].extinfo.empty()) text += " (" + items[i].extinfo + ")";
        const std::string desc = restrictionDescription(items[i]);
        if (!desc.empty()) text += "\r\n" + desc;
    }
    return text;
}

// ---------------------------------------------------------------------------

TDG1LicenseCategory::TDG1LicenseCategory(TEUDLDG1File& aLDS, TTLVStream& tlvStream)
    : fLds(&aLDS), catinfo(std::make_unique<TLicenseCategory>())
{
    // Because reading happens in the constructor, a wrong tag throws EChipDataError out of
    // construction after the error is recorded on the owning file.
    readContents(tlvStream);
}

void TDG1LicenseCategory::readContents(TTLVStream& tlvStream)
{
    const int32_t tag = tlvStream.readTag();
    if (tag != kTagCategory) {
        fLds->addError(lfeUnexpectedTag, "Expected category tag %d, but got %d", kTagCategory, tag);
        throw EChipDataError("Category Tag Mismatch");
    }
    readLDSLength(tlvStream);
    deCodeData(tlvStream.readValue());
}

void TDG1LicenseCategory::deCodeData(std::span<const uint8_t> data)
{
    TLicenseCategory& cat = *catinfo;
    int part = 0;
    std::size_t start = 0;
    // Only text ended by ';' is taken, so bytes after the last ';' are dropped, and at most six
    // fields are read. An empty field is skipped but still moves on to the next slot. A valid BCD
    // date byte never equals ';' (0x3B has a low nibble above 9).
    for (std::size_t i = 0; i < data.size() && part < 6; ++i) {
        if (data[i] != ';') continue;
        const std::span<const uint8_t> value = data.subspan(start, i - start);
        start = i + 1;
        if (!value.empty()) {
            switch (part) {
                case 0:
                    cat.catid = asText(value);
                    break;
                case 1:
                    cat.issueDate = bcdDate(value);
                    break;
                case 2:
                    cat.expDate = bcdDate(value);
                    break;
                case 3:
                    cat.limitationCode = asText(value);
                    break;
                case 4:
                    cat.sign = asText(value);
                    break;
                case 5:
                    cat.extraInfo = asText(value);
                    break;
            }
        }
        ++part;
    }
}

// ---------------------------------------------------------------------------

void TDG1LicenseCategories::readContents(TTLVStream& tlvStream)
{
    const int32_t tag = tlvStream.readTag();
    if (tag != kTagCount) {
        fLDS->addError(lfeUnexpectedTag, "Count tag Expected %d, got %d", kTagCount, tag);
        return;
    }
    readLDSLength(tlvStream);
    const TTLVByteArray countValue = tlvStream.readValue();
    // The count is the first byte of the value; an empty value gives 0, and then no entries are
    // read.
    int32_t count = countValue.empty() ? 0 : countValue[0];
    // Stops after count entries, when at most one byte remains, or at the first entry whose tag is
    // wrong.
    while (count > 0 && tlvStream.bytesAvailable() > 1) {
        try {
            fCategories.push_back(std::make_unique<TDG1LicenseCategory>(*fLDS, tlvStream));
        } catch (const EChipDataError&) {
            // A broken entry ends the list; the entries before it stay.
            break;
        }
        --count;
    }
}

const std::vector<TLicenseCategory*>& TDG1LicenseCategories::getNested()
{
    // The grouping is built once and cached, and later calls return it unchanged. Since subcats
    // are appended only here, sub-rows are never added twice.
    if (!fNested.empty()) return fNested;
    TLicenseCategory* parent = nullptr;
    for (const auto& entry : fCategories) {
        TLicenseCategory* cat = entry->catinfo.get();
        // Dated rows become top level, and an undated row joins the nearest earlier top-level row;
        // undated rows before any dated row are dropped. E.g. B (dated) followed by 78 (undated)
        // gives B with one sub-row.
        if (cat->datesValid()) {
            fNested.push_back(cat);
            parent = cat;
        } else if (parent) {
            parent->subcats.push_back(cat);
        }
    }
    return fNested;
}

// ---------------------------------------------------------------------------

void TDG1LicenseHolderData::readContents(std::span<const uint8_t> bytes)
{
    // A separate stream over just the holder bytes keeps this walk from running into the
    // categories.
    TTLVStream s(bytes);
    int32_t length = 0;
    do {
        int32_t tag = 0;
        try {
            tag = s.readTag();
            length = readLDSLength(s);
        } catch (const ETLVException&) {
            length = 0;
        }
        // A zero length, or an unreadable tag or length, ends the walk even if more elements
        // follow; fields read so far stay.
        if (length <= 0) break;
        const TTLVByteArray value = s.readValue();
        switch (tag) {
            case 0x5F01:
                AprovalNumber = asText(value);
                break;
            case 0x5F03:
                IssuingMember = asText(value);
                break;
            case 0x5F04:
                SurName = asText(value);
                break;
            case 0x5F05:
                OtherNames = asText(value);
                break;
            case 0x5F06:
                DateOfBirth = bcdDate(value);
                break;
            case 0x5F07:
                PlaceOfBirth = asText(value);
                break;
            case 0x5F08:
                Nationality = asText(value);
                break;
            case 0x5F09:
                Gender = asText(value);
                break;
            case 0x5F0A:
                IssueDate = bcdDate(value);
                break;
            case 0x5F0B:
                ExpirationDate = bcdDate(value);
                break;
            case 0x5F0C:
                Issuer = asText(value);
                break;
            case 0x5F0D:
                AdminNumber = asText(value);
                break;
            case 0x5F0E:
                DocumentNumber = asText(value);
                break;
            case 0x5F0F:
                Residence = asText(value);
                break;
            default:
                break;
        }
    } while (s.bytesAvailable() > 0);
}

// ---------------------------------------------------------------------------

std::unique_ptr<TEUDLDG1File> TEUDLDG1File::Create(TTLVByteArray data)
{
    return createLDSFile<TEUDLDG1File>(std::move(data));
}

TEUDLDG1File::TEUDLDG1File(TLDSCreateKey key, TTLVByteArray data)
    : TDataGroup(key, {kTagDG1}, std::move(data))
{
}

// Creates the objects that readContents fills, so it has to run before readContents. The
// categories keep this file so they can record errors on it.
void TEUDLDG1File::afterCreate()
{
    fHolderData = std::make_unique<TDG1LicenseHolderData>();
    fLicenseCategories = std::make_unique<TDG1LicenseCategories>(*this);
}

void TEUDLDG1File::readContents(TTLVStream& tlvStream)
{
    int32_t tag = tlvStream.readTag();
    if (tag != kTagTypeApproval) {
        addError(lfeUnexpectedTag, "Chip tag Expected %d, got %d", kTagTypeApproval, tag);
        return;
    }
    readLDSLength(tlvStream);
    fTypeAprovalNumber = asText(tlvStream.readValue());

    tag = tlvStream.readTag();
    // Both the primitive and the constructed form of the holder tag are accepted.
    if (tag != kTagHolder && tag != kTagHolderConstructed) {
        addError(lfeUnexpectedTag, "Holder tag Expected %d, got %d", kTagHolder, tag);
        return;
    }
    readLDSLength(tlvStream);
    fHolderData->readContents(tlvStream.readValue());

    tag = tlvStream.readTag();
    if (tag != kTagCategories) {
        addError(lfeUnexpectedTag, "Categories tag Expected %d, got %d", kTagCategories, tag);
        return;
    }
    readLDSLength(tlvStream);
    // Unlike the holder data, the categories are read from this same stream, starting at the count
    // element inside the 0x7F63 value.
    fLicenseCategories->readContents(tlvStream);
}

}  // namespace sorvane
