// EU driving licence DG1 (outer tag 0x61): the type approval number, the
// holder's data (ISO/IEC 18013-2 data elements) and the licence categories
// with their dates and restriction codes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chip_reading/eudl/eudl_restriction_codes.h"
#include "chip_reading/lds/Datagroup.h"
#include "platform/clock.h"

namespace sorvane {

class TEUDLDG1File;

// The date of a 4-byte BCD value, day first (31 12 20 30 is 31 December
// 2030); 0 for fewer than 4 bytes, a digit pair that is not decimal or an
// impossible date.
plat::DateValue bcdDate(std::span<const uint8_t> bytes);

// One restriction item: a code ("01.06") and its value ("2016").
struct TExtLimitInfo {
    std::string code;
    std::string extinfo;
};

// The table's description of the item's code ("code_" + the code in lower
// case with "." as "_"); empty when the table has no such row.
std::string restrictionDescription(const TExtLimitInfo& item);

// One licence category: the category, its dates, its restriction code, and
// the entries without dates that follow it on the chip.
class TLicenseCategory {
public:
    // Both dates have a whole-day part above 0.
    bool datesValid() const;
    // "yyyy-mm-dd|yyyy-mm-dd" (issue, expiry; a zero date is 1899-12-30).
    std::string getDatesCombi() const;
    // The restriction items (own, then the sub-categories'), each its code,
    // " (value)" when it has one and CR LF + the description when the table
    // has one, joined by CR LF; empty when the own code is blank.
    std::string getDisectedLimitDesc() const;

    std::string catid;
    plat::DateValue issueDate = 0;
    plat::DateValue expDate = 0;
    std::string limitationCode;
    std::string sign;
    std::string extraInfo;
    // Not owned: entries of the same DG1.
    std::vector<TLicenseCategory*> subcats;
};

// One category entry (tag 0x87) of DG1.
class TDG1LicenseCategory {
public:
    // Reads the entry at once. A tag other than 0x87 adds an error entry to
    // DG1 and raises std::runtime_error "Category Tag Mismatch".
    TDG1LicenseCategory(TEUDLDG1File& aLDS, TTLVStream& tlvStream);

    void readContents(TTLVStream& tlvStream);
    // Splits the value at each ";": category, issue date, expiry date,
    // restriction code, sign, value; only parts closed by ";" count.
    void deCodeData(std::span<const uint8_t> data);

    TEUDLDG1File* fLds;
    std::unique_ptr<TLicenseCategory> catinfo;
};

class TDG1LicenseCategories {
public:
    explicit TDG1LicenseCategories(TEUDLDG1File& aLDS) : fLDS(&aLDS) {}

    void readContents(TTLVStream& tlvStream);
    // The categories with valid dates, each holding the undated entries
    // that follow it; built on the first call that finds the list empty.
    const std::vector<TLicenseCategory*>& getNested();

    TEUDLDG1File* fLDS;
    std::vector<std::unique_ptr<TDG1LicenseCategory>> fCategories;
    std::vector<TLicenseCategory*> fNested;
};

// The holder's data; texts are the chip's bytes, dates 0 when absent.
class TDG1LicenseHolderData {
public:
    // Reads elements until one of length 0 (or one that cannot be read).
    void readContents(std::span<const uint8_t> bytes);

    std::string IssuingMember;
    std::string SurName;
    std::string OtherNames;
    plat::DateValue DateOfBirth = 0;
    std::string PlaceOfBirth;
    std::string Nationality;
    std::string Gender;
    plat::DateValue IssueDate = 0;
    plat::DateValue ExpirationDate = 0;
    std::string Issuer;
    std::string AdminNumber;
    std::string DocumentNumber;
    std::string Residence;
    std::string AprovalNumber;
};

class TEUDLDG1File : public TDataGroup {
public:
    static std::unique_ptr<TEUDLDG1File> Create(TTLVByteArray data);
    TEUDLDG1File(TLDSCreateKey key, TTLVByteArray data);

    std::string_view className() const override { return "TEUDLDG1File"; }

    std::unique_ptr<TDG1LicenseHolderData> fHolderData;
    std::unique_ptr<TDG1LicenseCategories> fLicenseCategories;
    std::string fTypeAprovalNumber;

protected:
    void afterCreate() override;
    void readContents(TTLVStream& tlvStream) override;
};

}  // namespace sorvane
