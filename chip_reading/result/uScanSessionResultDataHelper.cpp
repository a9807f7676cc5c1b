/*
 * Builds the chip result document from a finished read. The constructor parses the best MRZ once.
 * asJSON adds each section whose setting is on, or every section when full is set. The three item
 * lists (general properties, checks, details) are built on first request and cached in the helper.
 * makeGeneralScanInfo reads the check list's overall state, so the check list is built even when
 * its own section is off. Names, birth date, personal and document numbers and the MRZ texts
 * appear only when both the privacy master setting and that element's setting are on.
 */
#include "chip_reading/result/uScanSessionResultDataHelper.h"

#include <array>
#include <cmath>

#include "chip_reading/result/EUDLDocumentResultData.h"
#include "chip_reading/result/ICAODocumentResultData.h"
#include "chip_reading/result/uDataUtils.h"
#include "chip_reading/result/uIMGBase64.h"
#include "mrz_parsing/MrzDataFormatUtils.h"
#include "mrz_parsing/MrzICAODate.h"
#include "mrz_parsing/uCountryInfo.h"
#include "platform/date_text.h"
#include "platform/export_guard.h"
#include "platform/json_text.h"

namespace sorvane {
namespace {

using json = nlohmann::ordered_json;

// Control characters and blanks off both ends.
std::string trimmed(const std::string& text)
{
    // Every byte at or below space counts as blank. The unsigned cast keeps bytes of 0x80 and
    // above, such as UTF-8 parts, from comparing as negative and being stripped. For example, "\t
    // AB \r\n" becomes "AB", and an all-blank text becomes empty.
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

// A labelled value row, added only when the value is not blank.
void addValue(TGeneralPropertyItemList& list, const std::string& value, const std::string& id,
              const std::string& label)
{
    // The blank test uses the trimmed text, but the row stores the value as given.
    if (trimmed(value).empty()) return;
    list.add(std::make_unique<TGeneralPropertyItem>(false, id, label, value, gpiPARAMVALUE));
}

void addHeader(TGeneralPropertyItemList& list, std::size_t pos, const std::string& id,
               const std::string& label)
{
    // Inserting at a position lets a header go in front of rows that were already added, so a
    // header appears only when its section has rows.
    list.insert(pos, std::make_unique<TGeneralPropertyItem>(true, id, label, "", gpiHEADER));
}

void addStatusDetail(TDetailItemsList& list, const std::string& uid, const std::string& title,
                     const std::string& subtitle, const TAuthenticationStatus& status)
{
    list.addItem(uid, title, subtitle, status.toString(), authStateText(status.state),
                 static_cast<int32_t>(status.state));
}

// The expiry check: a document counts as expired from the start of its
// expiry day. A document without an expiry date cannot be checked.
TAuthenticationStatus expirationStatus(plat::DateValue expirationDate)
{
    TAuthenticationStatus status;
    // A date whose whole part is 0 counts as absent. The status is then returned as not executed
    // for lack of data, without the available or performed flags set.
    if (std::trunc(expirationDate) == 0) {
        status.change(asNOT_EXECUTED, TAuthenticationReason::UNAVAILABLE);
        return status;
    }
    status.isAvailable = true;
    status.wasPerformed = true;
    // The expiry is compared to the start of its day. A time earlier that same day passes; any
    // time from the day's start fails.
    status.state = plat::now() >= std::trunc(expirationDate) ? asFAILED : asPASSED;
    return status;
}

}  // namespace

TScanSessionResultHelper::TScanSessionResultHelper(const TScanSessionResult& aData, const TMrzParser& parser)
    : scanSessionData(aData),
      documentData(aData.documentResultData),
      nfcResults(aData.readSessionResults),
      usedConfig(aData.usedConfig)
{
    // Without a parser, mrzRes stays null, and every MRZ-based part of the document is left out.
    if (parser) mrzRes = parser(cleanOcrMrz(aData.getBestMRZ()));
}

TScanSessionResultHelper::~TScanSessionResultHelper() = default;

bool TScanSessionResultHelper::setting(TConfigSetting s) const
{
    return usedConfig.getBool(s);
}

bool TScanSessionResultHelper::privacyShown(TConfigSetting element) const
{
    return setting(csShowPrivacyItems) && setting(element);
}

json TScanSessionResultHelper::asJSON(bool full)
{
    json doc = json::object();
    // ordered_json keeps insertion order, so the sections always appear in this order whichever of
    // them are present.
    if (full || setting(csJsonScanInfo)) doc["scan"] = makeGeneralScanInfo();
    if (full || setting(csJsonIssueInfo)) doc["issues"] = makeErrorIssueInfo();
    if (full || setting(csJsonPhotos)) doc["photos"] = makePhotoInfo();
    if (full || setting(csJsonRawInfo)) doc["rawinfo"] = makeRawInfo();
    if (full || setting(csJsonGeneralItems)) doc["generalproperties"] = getGeneralProperties().asJSON();
    if (full || setting(csJsonChecksItems)) doc["checksitems"] = getCheckItems().asJSON();
    if (full || setting(csJsonDetailsItems)) doc["detailsitems"] = getDetailItems().asJSON();
    return doc;
}

std::string TScanSessionResultHelper::asJSONText(bool full)
{
    return plat::jsonText(asJSON(full));
}

json TScanSessionResultHelper::dgArrToJson(const TComDGList& list)
{
    json a = json::array();
    for (int32_t dg : list) a.push_back(dg);
    return a;
}

json TScanSessionResultHelper::makeGeneralScanInfo()
{
    json scan = json::object();
    // The start stamp is written as local time; the duration is the float from markEnd.
    scan["startat"] = plat::isoLocalDateTimeText(nfcResults.startStamp);
    scan["durationsec"] = nfcResults.durationInSeconds;
    scan["accessmethod"] = accessMethodShortText(nfcResults.accessControlInfo.usedMethod);
    // The first call here builds and caches the check list.
    const TCheckListItemState overall = getCheckItems().getOverallState();
    scan["overallcheckstate"] = checkStateText(overall);
    scan["overallcheckstateid"] = static_cast<int32_t>(overall);
    // Both MRZ texts need the privacy settings. The parsed MRZ object below is added whenever
    // there is a parse.
    if (privacyShown(csPrivacyElementMrz)) {
        scan["inputmrz"] = scanSessionData.ocrMRZ;
        scan["chipmrz"] = documentData.chipMRZ;
    }
    if (mrzRes) scan["mrzparsed"] = mrzRes->asJsonObject();
    scan["comdgs"] = dgArrToJson(nfcResults.comDGs);
    scan["soddgs"] = dgArrToJson(nfcResults.sodDGs);
    scan["supporteddgs"] = dgArrToJson(nfcResults.suppDGs);
    json read = json::array();
    // rawDGS is a std::map, so readdgs comes out in ascending data group order.
    for (const auto& [dg, bytes] : nfcResults.rawDGS) read.push_back(dg);
    scan["readdgs"] = read;
    // One slot per data group 1 to 16. 0 means the hash was not both stored and calculated, or the
    // group is outside that range; 1 means a match; 2 a mismatch. For example, a stored and
    // calculated DG2 hash that differs sets pa[1] to 2.
    std::array<int32_t, 16> pa{};
    for (const auto& [dg, hash] : nfcResults.authenticationResults.passiveAuthHashes)
        if (dg >= 1 && dg <= 16 && hash.wasStored() && hash.wasCalculated())
            pa[static_cast<std::size_t>(dg - 1)] = hash.matches() ? 1 : 2;
    scan["pastates"] = pa;
    return scan;
}

json TScanSessionResultHelper::makeErrorIssueInfo() const
{
    json issues = json::array();
    // One object per error, in the order they were added during the read.
    for (const TTagError& e : nfcResults.internalErrorList) {
        json o;
        o["p1"] = e.p1;
        o["p2"] = e.p2;
        o["type"] = static_cast<int32_t>(e.error);
        o["desc"] = e.description();
        o["breaks"] = e.breaking;
        issues.push_back(std::move(o));
    }
    return issues;
}

json TScanSessionResultHelper::makePhotoInfo() const
{
    json photos = json::array();
    for (const TFaceImageInfo* face : documentData.faceImages) {
        // Null entries are skipped entirely, so the photo array can be shorter than the face list.
        if (!face) continue;
        json o;
        o["width"] = face->width;
        o["height"] = face->height;
        // A face that gives no JPEG (WSQ, one that does not decode) keeps
        // its place with no picture data.
        const auto jpeg = face->asJpeg();
        o["data"] = jpeg ? jpegToBase64(*jpeg) : std::string();
        photos.push_back(std::move(o));
    }
    return photos;
}

json TScanSessionResultHelper::makeRawInfo() const
{
    json ef = json::object();
    const auto put = [&ef](const char* name, const TTLVByteArray& bytes) {
        // Empty byte arrays get no key at all, rather than an empty hex string.
        if (!bytes.empty()) ef[name] = hexDump(bytes);
    };
    put("COM", nfcResults.comBytes);
    put("SOD", nfcResults.sodBytes);
    put("CardAccess", nfcResults.cardAccessBytes);
    put("CardSecurity", nfcResults.cardSecurityBytes);
    put("CVCA", nfcResults.cvcaBytes);
    // Keys read "DG1", "DG14" and so on, in ascending group order from the map.
    for (const auto& [dg, bytes] : nfcResults.rawDGS) put(("DG" + std::to_string(dg)).c_str(), bytes);
    json raw = json::object();
    raw["EF"] = std::move(ef);
    return raw;
}

const TGeneralPropertyItemList& TScanSessionResultHelper::getGeneralProperties()
{
    // Later calls return the cached list, even if the settings have changed since.
    if (fGeneralProps) return *fGeneralProps;
    fGeneralProps = std::make_unique<TGeneralPropertyItemList>();
    TGeneralPropertyItemList& list = *fGeneralProps;
    // Each pointer is null unless the document data is of that kind. The pointers select the
    // kind-specific rows below.
    const auto* icao = dynamic_cast<const TICAODocumentResultData*>(&documentData);
    const auto* eudl = dynamic_cast<const TEUDLDocumentResultData*>(&documentData);

    if (privacyShown(csPrivacyElementNames)) {
        addValue(list, documentData.getNiceFirstName(), "firstname", "Firstname");
        addValue(list, documentData.getNiceLastName(), "lastname", "Lastname");
        addValue(list, documentData.getFullName(), "fullname", "Fullname");
        std::string rest, prefix;
        // Both parts are added only when they are not blank.
        lintara::splitSurnamePrefix(documentData.getNiceLastName(), rest, prefix);
        addValue(list, rest, "parsedlastname", "Parsed Lastname");
        addValue(list, prefix, "parsednameprefix", "Parsed Infix");
    }
    if (privacyShown(csPrivacyElementBirthDate)) {
        addValue(list, getNiceDateOfBirth(), "birthdate", "Date of Birth");
        addValue(list, plat::isoLocalDateTimeText(documentData.birthDate), "birthdate-raw", "Date of Birth");
    }
    // The age text is "?" when the age is unknown, which is not blank, so the age row is always
    // present. Gender and nationality rows are not under any privacy setting.
    addValue(list, getAgeText(), "age", "Age");
    addValue(list, getDisplayGender(true), "gender", "Gender");
    // For data that is neither ICAO nor EUDL, getGender gives "*". The display row above is then
    // empty and skipped, while this code row shows "*".
    addValue(list, getGender(), "gender-code", "Gender");
    addValue(list, getDisplayNationality(true), "nationality", "Nationality");
    addValue(list, getNationality(), "nationality-code", "Nationality");
    if (privacyShown(csPrivacyElementPersonalNumber))
        addValue(list, documentData.personalNumber, "personalnumber", "Personal Number");
    if (icao) addValue(list, icao->optionalData2, "optionaldata2", "Optional Data");
    if (eudl) {
        addValue(list, eudl->placeOfBirth, "placeofbirth", "Birthplace");
        addValue(list, eudl->residence, "residence", "Residence");
        addValue(list, eudl->addICAOFirstnames, "icaonames", "ICAO Names");
        addValue(list, eudl->addICAOLastNames, "icaosurnames", "ICAO Sur-Names");
        addValue(list, eudl->addGBAFirstnames, "gbanames", "GBA Names");
        addValue(list, eudl->addGBALastNames, "gbasurnames", "GBA Sur-Names");
        std::string rest, prefix;
        lintara::splitSurnamePrefix(eudl->addICAOLastNames, rest, prefix);
        addValue(list, rest, "icaosurnamesparsed", "ICAO Sur-Names Parsed");
        addValue(list, prefix, "icaosurnamesinfix", "ICAO Sur-Names Infix");
        lintara::splitSurnamePrefix(eudl->addGBALastNames, rest, prefix);
        addValue(list, rest, "gbasurnamesparsed", "GBA Sur-Names Parsed");
        addValue(list, prefix, "gbasurnamesinfix", "GBA Sur-Names Infix");
        addValue(list, eudl->countryOfBirth, "birthcountry", "Birthcountry");
    }
    if (list.count() > 0) addHeader(list, 0, "head_person", "Person");

    // Image rows skip addValue. A null image still gets a row, with an empty title and no picture.
    if (!documentData.displayImages.empty()) {
        addHeader(list, list.count(), "head_disp_images", "Feature Images");
        for (std::size_t i = 0; i < documentData.displayImages.size(); ++i) {
            const TDisplayImageInfo* image = documentData.displayImages[i];
            list.add(std::make_unique<TGeneralPropertyItem>("disp_image_" + std::to_string(i),
                                                            image ? image->title : std::string(),
                                                            image ? image->asJpeg() : nullptr));
        }
    }
    if (eudl) {
        // Any EUDL document gets this header, even when it has no category list.
        addHeader(list, list.count(), "header_liccats", "License Categories");
        if (eudl->categories)
            for (const TLicenseCategory* cat : *eudl->categories) {
                if (!cat) continue;
                auto& row = list.add(std::make_unique<TGeneralPropertyItem>(
                    false, cat->catid, cat->getDatesCombi(), cat->getDisectedLimitDesc(), gpiIDPARAMVALUE,
                    cat->catid, cat->limitationCode, cat->sign));
                // The dates tag marks rows whose value column holds the category's combined dates.
                row.tag = kGpiTagDates;
            }
    }

    // Remembers where the document section starts, so its header can be inserted there once the
    // rows exist.
    const std::size_t documentStart = list.count();
    // getRawTypeTitle falls back to a fixed text, so this row is always added.
    addValue(list, getRawTypeTitle(), "doctype", "Type");
    // "N/A" marks a document with no refugee data; any other value adds the three refugee rows.
    if (documentData.refugeeID != "N/A") {
        addValue(list, documentData.refugeeID, "refugeedocid", "Refugee Doc ID");
        addValue(list, documentData.refugeeName, "refugeedocsubtype", "Refugee Doc Subtype");
        addValue(list, documentData.refugeeDesc, "refugeedocsubrtypedesc", "Refugee Doc Description");
    }
    if (privacyShown(csPrivacyElementDocumentNumber))
        addValue(list, documentData.documentNumber, "documentnumber", "Document Number");
    addValue(list, getNiceExpirationDate(), "expirationdate", "Expiration Date");
    // Expiry and issue dates are written as UTC, while the birth date above is written as local
    // time.
    addValue(list, plat::isoUtcDateTimeText(documentData.expirationDate), "expirationdate-raw",
             "Expiration Date");
    addValue(list, getNiceIssueDate(), "issuedate", "Issue Date");
    addValue(list, plat::isoUtcDateTimeText(documentData.issueDate), "issuedate-raw", "Issue Date");
    addValue(list, getDisplayIssuer(), "issuer", "Issuer");
    addValue(list, documentData.issuer, "issuer-code", "Issuer");
    if (eudl) {
        addValue(list, eudl->issuerMember, "division", "Division");
        addValue(list, eudl->adminNumber, "adminnumber", "Administrative Number");
        addValue(list, eudl->approvalnum, "approvalnumber", "Approval Number");
        addValue(list, eudl->sai, "sai", "SAI");
    }
    if (list.count() > documentStart) addHeader(list, documentStart, "head_document", "Document");
    return list;
}

const TCheckListItemsList& TScanSessionResultHelper::getCheckItems()
{
    if (fChecksItems) return *fChecksItems;
    fChecksItems = std::make_unique<TCheckListItemsList>();
    TCheckListItemsList& list = *fChecksItems;
    // Default status handed to rows that have no authentication status of their own.
    TAuthenticationStatus scratch;

    if (setting(csCheckExpiration)) {
        scratch = expirationStatus(documentData.expirationDate);
        list.addItem("Document Expiration", "Checks if document has not expired", "", "calendar",
                     TCheckListItemsList::authStateToCheckState(scratch.state), scratch, "doc-valid-period");
    }
    // Chip rows need a valid parsed MRZ on the session and a non-empty COM list; see hasResults.
    const bool chip = nfcResults.hasResults();
    // Check-digit rows stand in for the chip checks only when there are no chip results and the
    // MRZ parse is valid without errors. Each check digit gets a success or failed row.
    if (!chip && mrzRes && mrzRes->ValidNoErrors()) {
        for (int32_t i = 0; i < mrzRes->CDsCount(); ++i) {
            const lintara::TMrzCheckDigitItem cd = mrzRes->getCheckDigitItem(i);
            list.addItem("CheckDigit: " + cd.id, "Comparing: " + cd.read + " <=> " + cd.calc, cd.data,
                         "badge-checkmark", cd.match ? cisSUCCES : cisFAILED, scratch, "checkdigit-" + cd.id);
        }
    }
    if (chip) {
        const TAuthenticationResultData& auth = nfcResults.authenticationResults;
        list.addItem("MRZ Compare", "Checks if OCR and Chip MRZ Match", "", "", auth.mrzCompare, "mrz-comp");
        list.addItem("COM versus SOD compare", "Checks for consistend COM versus SOD Mapping", "", "",
                     auth.compareComSod, "comsid-crosscheck");
        list.addItem("DS CSCA Verification", "Checks if DS can beverified agains a CSCA certificate", "", "",
                     auth.socCSCADSStatus, "kova-cert-data-check");
        list.addItem("DS Data Integrity", "Checks if DS content is proppery signed", "", "",
                     auth.sodDataIntegrity, "kova-integrity-data-check");
        list.addItem("Passive Authentication", "Checks if calculated hashes match stored for datagroups", "",
                     "", auth.passiveAuth, "sod-dg-val-pa");
        // Warns when passive authentication passed but some group listed in COM and supported was
        // never read, so its hash was not checked.
        if (auth.passiveAuth.state == asPASSED && nfcResults.HasUnreadButSupportedDSs())
            list.addItem("Passive Authentication Extra", "Signals unread but supported DGs", "", "",
                         cisWARNING, scratch, "sod-dg-val-pa-extra");
        list.addItem("Active Authentication", "Checks for potential cloning of document", "", "",
                     auth.activeAuth, "sod-dg-val-aa");
    }
    return list;
}

const TDetailItemsList& TScanSessionResultHelper::getDetailItems()
{
    if (fDetailItems) return *fDetailItems;
    fDetailItems = std::make_unique<TDetailItemsList>();
    TDetailItemsList& list = *fDetailItems;

    if (mrzRes) {
        list.addHeader("head-mrz-info", "Mrz Info");
        // For example, a two-line MRZ of 44 characters gives the document name followed by
        // "(2x44)".
        list.addItem("mrz-type", "MRZ Type",
                     mrzRes->DocName() + "(" + std::to_string(mrzRes->LineCount()) + "x" +
                         std::to_string(mrzRes->CharsPerLine()) + ")",
                     "", -1);
        std::string info;
        // One CR LF line per check digit: its id, the quoted data, then the read and calculated
        // digits.
        for (int32_t i = 0; i < mrzRes->CDsCount(); ++i) {
            const lintara::TMrzCheckDigitItem cd = mrzRes->getCheckDigitItem(i);
            info += "- " + cd.id + " \"" + cd.data + "\", " + cd.read + " <=> " + cd.calc + "\r\n";
        }
        // The row's state comes from the parser's overall check-digit result, not from the lines
        // above.
        const TAuthenticationState cds = mrzRes->CDsOk() ? asPASSED : asFAILED;
        list.addItem("check-digits", "MRZ CheckDigits",
                     "Overview of elements, their data, and read + calculated checkdigits", info,
                     authStateText(cds), static_cast<int32_t>(cds));
    }
    // The chip section uses the same hasResults test as the check list, so both lists show chip
    // data together or not at all.
    if (nfcResults.hasResults()) {
        const TAuthenticationResultData& auth = nfcResults.authenticationResults;
        const TAccessControlMethod method = nfcResults.accessControlInfo.usedMethod;
        list.addHeader("head-nfc-info", "NFC / Chip Info");
        list.addItem("lds-version", "LDS Version", documentData.LDSVersion, "", -1);
        list.addItem("access-control", "Access Control", accessMethodShortText(method),
                     accessMethodText(method), "", -1);
        list.addItem("session-issues", "Session Issues", "Errors or issues during NFC Session",
                     nfcResults.dumpErrors(), "", -1);
        addStatusDetail(list, "ds-csca", "DS CSCA", "Document signer CSCA verification",
                        auth.socCSCADSStatus);
        addStatusDetail(list, "ds-integrity", "DS Integrity", "Document signer Data Integrity",
                        auth.sodDataIntegrity);
        addStatusDetail(list, "passive-auth", "Passive Authentication", "SOD has Compare", auth.passiveAuth);
        addStatusDetail(list, "active-auth", "Active Authentication", "Anti Clone Challenge Respsonse",
                        auth.activeAuth);
        // Each certificate's title serves as both its row id and its title, with the PEM and dump
        // texts as the value and details.
        for (std::size_t i = 0; i < auth.certList.count(); ++i) {
            const TCertDataItem& cert = auth.certList[i];
            list.addItem(cert.title, cert.title, cert.pem, cert.dump, "", -1);
        }
        std::string hashes;
        for (const auto& [dg, hash] : auth.passiveAuthHashes)
            if (hash.wasStored() && hash.wasCalculated()) hashes += hash.toString(dg) + "\r\n";
        list.addItem("passive-auth-hashes", "PA Hashes", "States on calculations of PA hashes", hashes, "",
                     -1);
    }
    return list;
}

int32_t TScanSessionResultHelper::getAge() const
{
    // An unknown birth date has no age (never 0, which would read as a
    // newborn holder).
    return lintara::AgeInYears(documentData.birthDate).value_or(-1);
}

std::string TScanSessionResultHelper::getAgeText() const
{
    const int32_t age = getAge();
    // Any negative age, not just -1, shows as "?".
    return age < 0 ? "?" : std::to_string(age);
}

std::string TScanSessionResultHelper::getGender() const
{
    // Only ICAO and EUDL data carry a gender; any other kind reports "*".
    if (const auto* icao = dynamic_cast<const TICAODocumentResultData*>(&documentData)) return icao->gender;
    if (const auto* eudl = dynamic_cast<const TEUDLDocumentResultData*>(&documentData)) return eudl->gender;
    return "*";
}

std::string TScanSessionResultHelper::getDisplayGender(bool allowEmpty) const
{
    const std::string g = getGender();
    // With allowEmpty set, "*" becomes empty so addValue drops the row. "X" and "<" both mean
    // unspecified, and any other code reads "Unknown".
    if (allowEmpty && g == "*") return "";
    if (g == "M") return "Male";
    if (g == "F") return "Female";
    if (g == "X" || g == "<") return "Unspecified";
    return "Unknown";
}

std::string TScanSessionResultHelper::getNationality() const
{
    if (const auto* icao = dynamic_cast<const TICAODocumentResultData*>(&documentData))
        return icao->nationality;
    if (const auto* eudl = dynamic_cast<const TEUDLDocumentResultData*>(&documentData))
        return eudl->nationality;
    return "";
}

std::string TScanSessionResultHelper::getDisplayNationality(bool allowEmpty) const
{
    const std::string n = getNationality();
    // A blank code with allowEmpty set gives an empty text; otherwise the code goes to countryName
    // as it is.
    if (allowEmpty && trimmed(n).empty()) return "";
    return lintara::countryName(n);
}

std::string TScanSessionResultHelper::getDisplayIssuer() const
{
    return lintara::countryName(documentData.issuer);
}

std::string TScanSessionResultHelper::getNiceDateOfBirth() const
{
    return plat::longDateText(documentData.birthDate);
}

std::string TScanSessionResultHelper::getNiceExpirationDate() const
{
    return plat::longDateText(documentData.expirationDate);
}

std::string TScanSessionResultHelper::getNiceIssueDate() const
{
    return plat::longDateText(documentData.issueDate);
}

std::string TScanSessionResultHelper::getRawTypeTitle() const
{
    const std::string name = mrzRes ? mrzRes->DocName() : std::string();
    // The fallback keeps the type row from ever being blank.
    return name.empty() ? "Unknown Document Type" : name;
}

std::string chipResultDocumentText(const TScanSessionResult* result, const TMrzParser& parser) noexcept
{
    const auto errorDocument = [] { return plat::jsonText(nlohmann::ordered_json{{"iserror", true}}); };
    // A read that left no session result gets the error document.
    if (!result) return errorDocument();
    // The host gets one document per read whatever happens while it is
    // built (memory, a parser that raises).
    try {
        // The helper is built inside the try so that exceptions from the MRZ parser in its
        // constructor are caught too. Because the function is noexcept, an exception escaping it
        // would end the program.
        TScanSessionResultHelper helper(*result, parser);
        return helper.asJSONText(false);
    } catch (...) {
        // The failure is reported before the error document is returned.
        plat::reportCaughtException("chip result document");
        return errorDocument();
    }
}

}  // namespace sorvane
