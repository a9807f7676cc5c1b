// The MRZ result document as data objects. Each field is filled from the JSON
// member of the same name (Line_0..Line_2 from "line-0".."line-2"); members
// without a field are skipped, and fields whose member is missing (or has a
// type that does not fit) keep "", 0 or false. The document's own spellings
// are the keys: the Australian visa writes "numerofpersons" and
// "dateofbirth", which these classes do not read (read them from the JSON).
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lintara {

struct TLintaraResultDataCheckdigits {
    bool match = false;
    std::string id, read, name, data, calc;

    void readFrom(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
};

struct TLintaraResultDataRawparts {
    std::string val;
    int32_t pos = 0;
    int32_t len = 0;
    std::string id;
    int32_t line = 0;

    void readFrom(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
};

struct TLintaraResultDataStatus {
    bool kmrzok = false;
    std::string kmrz;
    bool cdsok = false;
    std::string kmrzfixed;

    void readFrom(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
};

struct TLintaraResultDataData {
    std::string composite, firstname, pin, bsn;
    int32_t age = 0;
    std::string birthdate, versionid, issuedate, nationalityname, nationalitycode;
    int32_t numberofpersons = 0;
    std::string documentnumber, gendername, gendercode, classes, lastname, personalnumber, parsedlastname,
        expirationdate, documentcode, passportnumber, version, optional2, optional1, parsednameprefix,
        compositesmall, issuedepartment, issuername, issuercode, visanumber, documentsubcode, initials;

    void readFrom(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
};

struct TLintaraResultDataChecks {
    std::string uid, title, subtitle, info, reason, state;
    int32_t stateint = 0;

    void readFrom(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
};

struct TLintaraResultDataDetails {
    bool isheader = false;
    std::string uid, title, subtitle, info, icon, stateid;
    int32_t stateint = 0;

    void readFrom(const nlohmann::ordered_json& o);
    nlohmann::ordered_json toJson() const;
};

// The whole document. Owns everything below it; "status" and "data" are
// absent when the document has no such object (the MRZ error document).
class TLintaraResultData {
public:
    std::string overallstateid;
    int32_t overallstateint = 0;
    std::string nfctypeid, docidname, docidcode;
    int32_t charperline = 0;
    std::vector<std::string> notes;
    std::string Line_2, Line_1, Line_0;
    std::vector<TLintaraResultDataCheckdigits> checkdigits;
    std::vector<TLintaraResultDataRawparts> rawparts;
    int32_t lines = 0;
    std::string correctedinput;
    std::optional<TLintaraResultDataStatus> status;
    bool wascorrected = false, parserexperimental = false, valid = false;
    int32_t typeid_ = 0;  // "typeid" (a C++ keyword)
    std::string rawinput, parsertype, refugeedocname, refugeedocdesc, refugeedoccode;
    int32_t nfctype = 0;
    std::optional<TLintaraResultDataData> data;
    int32_t charcount = 0;
    std::vector<TLintaraResultDataChecks> checks;
    std::vector<TLintaraResultDataDetails> details;

    // A JSON object read into data objects.
    static TLintaraResultData fromJson(const nlohmann::ordered_json& document);
    // The document text read into data objects; none when it is no JSON object.
    static std::unique_ptr<TLintaraResultData> fromJsonText(const std::string& text);

    // Back to JSON with the same names (every field, "status" and "data"
    // null when absent).
    nlohmann::ordered_json toJson() const;
    // toJson as indented text with everything outside ASCII escaped.
    std::string asjson() const;
};

}  // namespace lintara
