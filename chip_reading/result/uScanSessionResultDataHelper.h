// The chip result document: the JSON object the library hands to the host's
// result callback for one chip read, built from the read's session result
// ("scan", "issues", "photos", "rawinfo", "generalproperties",
// "checksitems", "detailsitems", each present when its setting is on).
// The helper only reads the session result, which must outlive it.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "chip_reading/result/uCheckListItem.h"
#include "chip_reading/result/uDetailItem.h"
#include "chip_reading/result/uGeneralPropertyItem.h"
#include "chip_reading/result/uScanSessionResult.h"

namespace sorvane {

class TScanSessionResultHelper {
public:
    // Parses the session's best MRZ (CR and LF removed, trimmed) with
    // `parser`, the library's MRZ client; without a parser or a parse there
    // is no MRZ result.
    TScanSessionResultHelper(const TScanSessionResult& aData, const TMrzParser& parser);
    ~TScanSessionResultHelper();
    TScanSessionResultHelper(const TScanSessionResultHelper&) = delete;
    TScanSessionResultHelper& operator=(const TScanSessionResultHelper&) = delete;

    // The document; with `full` every member, else those whose setting is on.
    nlohmann::ordered_json asJSON(bool full);
    // asJSON as the callback gets it: indented, everything outside ASCII
    // escaped, invalid UTF-8 replaced (chip texts are taken as they come).
    std::string asJSONText(bool full);

    nlohmann::ordered_json makeGeneralScanInfo();
    nlohmann::ordered_json makeErrorIssueInfo() const;
    nlohmann::ordered_json makePhotoInfo() const;
    nlohmann::ordered_json makeRawInfo() const;
    static nlohmann::ordered_json dgArrToJson(const TComDGList& list);

    // Built on the first call and kept.
    const TGeneralPropertyItemList& getGeneralProperties();
    const TCheckListItemsList& getCheckItems();
    const TDetailItemsList& getDetailItems();

    // The holder's age in years; -1 when it is unknown (no birth date).
    int32_t getAge() const;
    // "?" for an unknown or negative age.
    std::string getAgeText() const;
    // "*" unless the data is a passport's or a licence's.
    std::string getGender() const;
    std::string getDisplayGender(bool allowEmpty) const;
    std::string getNationality() const;
    std::string getDisplayNationality(bool allowEmpty) const;
    std::string getDisplayIssuer() const;
    // The user's long date format.
    std::string getNiceDateOfBirth() const;
    std::string getNiceExpirationDate() const;
    std::string getNiceIssueDate() const;
    // The MRZ result's document name, or "Unknown Document Type".
    std::string getRawTypeTitle() const;

private:
    bool setting(TConfigSetting s) const;
    bool privacyShown(TConfigSetting element) const;

    const TScanSessionResult& scanSessionData;
    const TDocumentResultData& documentData;
    std::unique_ptr<lintara::TLintaraResult> mrzRes;
    const TReadSessionResult& nfcResults;
    const TScanSessionConfig& usedConfig;
    std::unique_ptr<TGeneralPropertyItemList> fGeneralProps;
    std::unique_ptr<TCheckListItemsList> fChecksItems;
    std::unique_ptr<TDetailItemsList> fDetailItems;
};

// What the result callback gets for a read: the chip result document of
// `result` (asJSONText(false)), or the error document {"iserror": true}
// when the read left no session result or the document could not be built.
std::string chipResultDocumentText(const TScanSessionResult* result, const TMrzParser& parser) noexcept;

}  // namespace sorvane
