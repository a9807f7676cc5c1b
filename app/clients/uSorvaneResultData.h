// The chip result document as data objects, and the chip result the program
// holds: the parsed document with its validity and typed lookups.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/clients/chip_read_client.h"
#include "mrz_client/uLintaraResultData.h"

namespace velmora {

struct TSorvaneResultRawinfoEf {
    std::string SOD, COM, CardAccess, CVCA;
    std::string DG[16];  // "DG1" to "DG16"
    void readFrom(const nlohmann::ordered_json& o);
};

struct TSorvaneResultRawinfo {
    std::optional<TSorvaneResultRawinfoEf> EF;
    void readFrom(const nlohmann::ordered_json& o);
};

struct TSorvaneResultGeneralproperties {
    int32_t tag = 0, type = 0;
    std::string value, id, dates, image, imageid, code, sign;
    void readFrom(const nlohmann::ordered_json& o);
};

struct TSorvaneResultChecksitems {
    std::string uid, secinfo, subtitle, ostateid, title, stateid, oreason;
    int32_t ostateint = 0, oreasonint = 0, stateint = 0;
    bool performed = false;
    void readFrom(const nlohmann::ordered_json& o);
};

struct TSorvaneResultDetailsitems {
    bool isheader = false;
    std::string uid, subtitle, title, info, icon, stateid;
    int32_t stateint = 0;
    void readFrom(const nlohmann::ordered_json& o);
};

struct TSorvaneResultIssues {
    int32_t p2 = 0, p1 = 0, type = 0;
    std::string desc;
    bool breaks = false;
    void readFrom(const nlohmann::ordered_json& o);
};

struct TSorvaneResultPhotos {
    int32_t width = 0, height = 0;
    std::string data;  // Base64 of a JPEG image
    void readFrom(const nlohmann::ordered_json& o);
    // The photo's bytes (line breaks in the Base64 dropped); empty when the
    // text is no Base64.
    QByteArray jpegBytes() const;
};

struct TSorvaneResultScan {
    std::string accessmethod, overallcheckstate, chipmrz, inputmrz, startat;
    int32_t overallcheckstateint = 0;
    std::vector<int32_t> supporteddgs, readdgs, soddgs, comdgs, pastates;
    double durationsec = 0;
    std::optional<lintara::TLintaraResultData> mrzparsed;
    void readFrom(const nlohmann::ordered_json& o);
};

struct TSorvaneResultData {
    std::vector<TSorvaneResultDetailsitems> detailsitems;
    std::vector<TSorvaneResultGeneralproperties> generalproperties;
    std::optional<TSorvaneResultRawinfo> rawinfo;
    std::vector<TSorvaneResultChecksitems> checksitems;
    std::vector<TSorvaneResultIssues> issues;
    std::optional<TSorvaneResultScan> scan;
    std::vector<TSorvaneResultPhotos> photos;

    static TSorvaneResultData fromJson(const nlohmann::ordered_json& document);
};

// The checks of a read that cost no card time: passive authentication of the
// data groups, the document signer's signature over EF.SOD and EF.COM against
// EF.SOD, plus the document signer against a CSCA when a trust store is
// configured. A chip result counts for a verdict only when they all passed.
struct TChipChecksRequired {
    bool csca = false;
};

class TSorvaneResult : public IChipReadResult {
public:
    // Parses the document (8-bit text); raises std::exception when it is no
    // JSON object. Any thread: the chip client parses on the thread that
    // received the document, and hands the result to the main thread.
    explicit TSorvaneResult(const std::string& document, TChipChecksRequired required = {});
    ~TSorvaneResult() override;
    TSorvaneResult(const TSorvaneResult&) = delete;
    TSorvaneResult& operator=(const TSorvaneResult&) = delete;

    // The document names EF.COM and EF.SOD and an access method other than
    // "Unknown", and its integrity checks passed.
    bool IsValid() const override { return fValid && fChecksPassed && (!fRequired.csca || fCscaPassed); }
    // EF.COM, EF.SOD and a known access method, whatever the checks say.
    bool hasChipData() const { return fValid; }
    // The checks the read was made with (a read's result is judged by them).
    void setChecksRequired(TChipChecksRequired required) { fRequired = required; }

    std::string findValue(const std::string& aKey, const std::string& aSecKey = {}) const override;
    std::string findDateValue(const std::string& aKey, const std::string& aSecKey = {}) const;
    bool hasPhoto() const override;
    // The first photo's bytes, taken from the document when it was parsed.
    QByteArray firstPhotoJpeg() const override { return fFirstPhoto; }

    bool HasCom() const;
    bool HasSod() const;
    bool HasError() const;
    bool HasBreakingError() const;
    // Every issue's "desc" (only the breaking ones when asked), each followed
    // by CR LF, the whole trimmed.
    std::string issuedump(bool breakingonly) const;

    std::string asJson(bool indent) const;
    const nlohmann::ordered_json& asJsonObject() const { return fResult; }
    const TSorvaneResultData& ResultData() const { return *fResultData; }

private:
    std::string lookup(const std::string& aKey, const std::string& aSecKey, bool mrzDataOnly) const;

    nlohmann::ordered_json fResult;
    std::unique_ptr<TSorvaneResultData> fResultData;
    bool fValid = false;
    bool fChecksPassed = false;  // those every read is made with
    bool fCscaPassed = false;
    TChipChecksRequired fRequired;
    QByteArray fFirstPhoto;
};

}  // namespace velmora
