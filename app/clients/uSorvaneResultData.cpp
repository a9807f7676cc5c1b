#include "app/clients/uSorvaneResultData.h"

#include <QByteArray>
#include <QDate>
#include <QLocale>
#include <QString>
#include <stdexcept>

#include "mrz_client/json_members.h"
#include "platform/console.h"
#include "platform/json_text.h"

namespace velmora {

using lintara::memberOf;
using lintara::readArray;
using lintara::readBool;
using lintara::readDouble;
using lintara::readInt;
using lintara::readIntArray;
using lintara::readObject;
using lintara::readText;
using lintara::textValue;
using nlohmann::ordered_json;

void TSorvaneResultRawinfoEf::readFrom(const ordered_json& o)
{
    readText(o, "SOD", SOD);
    readText(o, "COM", COM);
    readText(o, "CardAccess", CardAccess);
    readText(o, "CVCA", CVCA);
    for (int i = 0; i < 16; ++i) readText(o, ("DG" + std::to_string(i + 1)).c_str(), DG[i]);
}

void TSorvaneResultRawinfo::readFrom(const ordered_json& o)
{
    readObject(o, "EF", EF);
}

void TSorvaneResultGeneralproperties::readFrom(const ordered_json& o)
{
    readInt(o, "tag", tag);
    readText(o, "value", value);
    readText(o, "id", id);
    readText(o, "dates", dates);
    readInt(o, "type", type);
    readText(o, "image", image);
    readText(o, "imageid", imageid);
    readText(o, "code", code);
    readText(o, "sign", sign);
}

void TSorvaneResultChecksitems::readFrom(const ordered_json& o)
{
    readText(o, "uid", uid);
    readInt(o, "ostateint", ostateint);
    readInt(o, "oreasonint", oreasonint);
    readBool(o, "performed", performed);
    readText(o, "secinfo", secinfo);
    readText(o, "subtitle", subtitle);
    readText(o, "ostateid", ostateid);
    readText(o, "title", title);
    readText(o, "stateid", stateid);
    readInt(o, "stateint", stateint);
    readText(o, "oreason", oreason);
}

void TSorvaneResultDetailsitems::readFrom(const ordered_json& o)
{
    readBool(o, "isheader", isheader);
    readText(o, "uid", uid);
    readText(o, "subtitle", subtitle);
    readText(o, "title", title);
    readText(o, "info", info);
    readText(o, "icon", icon);
    readText(o, "stateid", stateid);
    readInt(o, "stateint", stateint);
}

void TSorvaneResultIssues::readFrom(const ordered_json& o)
{
    readInt(o, "p2", p2);
    readInt(o, "p1", p1);
    readInt(o, "type", type);
    readText(o, "desc", desc);
    readBool(o, "breaks", breaks);
}

void TSorvaneResultPhotos::readFrom(const ordered_json& o)
{
    readInt(o, "width", width);
    readInt(o, "height", height);
    readText(o, "data", data);
}

QByteArray TSorvaneResultPhotos::jpegBytes() const
{
    QByteArray text = QByteArray::fromStdString(data);
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return decoded.decoded;
}

void TSorvaneResultScan::readFrom(const ordered_json& o)
{
    readText(o, "accessmethod", accessmethod);
    readText(o, "overallcheckstate", overallcheckstate);
    readInt(o, "overallcheckstateint", overallcheckstateint);
    readText(o, "chipmrz", chipmrz);
    readIntArray(o, "supporteddgs", supporteddgs);
    readIntArray(o, "readdgs", readdgs);
    readIntArray(o, "soddgs", soddgs);
    readIntArray(o, "comdgs", comdgs);
    readIntArray(o, "pastates", pastates);
    readText(o, "inputmrz", inputmrz);
    readText(o, "startat", startat);
    readDouble(o, "durationsec", durationsec);
    if (const ordered_json* m = memberOf(o, "mrzparsed"); m && m->is_object())
        mrzparsed = lintara::TLintaraResultData::fromJson(*m);
}

TSorvaneResultData TSorvaneResultData::fromJson(const ordered_json& document)
{
    TSorvaneResultData d;
    readArray(document, "detailsitems", d.detailsitems);
    readArray(document, "generalproperties", d.generalproperties);
    readObject(document, "rawinfo", d.rawinfo);
    readArray(document, "checksitems", d.checksitems);
    readArray(document, "issues", d.issues);
    readObject(document, "scan", d.scan);
    readArray(document, "photos", d.photos);
    return d;
}

namespace {

// The check rows (by their stable keys) that must have passed.
constexpr const char* kPassiveAuthentication = "sod-dg-val-pa";
constexpr const char* kSignerIntegrity = "kova-integrity-data-check";
constexpr const char* kComSodCompare = "comsid-crosscheck";
constexpr const char* kSignerToCsca = "kova-cert-data-check";
constexpr int32_t kStatePassed = 3;

bool rowPassed(const TSorvaneResultData& d, const char* uid)
{
    for (const auto& row : d.checksitems)
        if (row.uid == uid) return row.performed && row.ostateint == kStatePassed;
    return false;  // a check that compared nothing does not pass
}

// The general properties carry the gender's code under a key of their own;
// "gender" there is the display text ("Male", ...).
std::string generalPropertyId(const std::string& key)
{
    return key == "gendercode" ? std::string("gender-code") : key;
}

}  // namespace

TSorvaneResult::TSorvaneResult(const std::string& document, TChipChecksRequired required)
    : fRequired(required)
{
    fResult = ordered_json::parse(document);  // raises on bad text
    if (!fResult.is_object()) throw std::runtime_error("chip result is no JSON object");
    fResultData = std::make_unique<TSorvaneResultData>(TSorvaneResultData::fromJson(fResult));
    const auto& d = *fResultData;
    fValid = d.rawinfo && d.rawinfo->EF && !d.rawinfo->EF->SOD.empty() && !d.rawinfo->EF->COM.empty() &&
             d.scan && d.scan->accessmethod != "Unknown";
    fChecksPassed = rowPassed(d, kPassiveAuthentication) && rowPassed(d, kSignerIntegrity) &&
                    rowPassed(d, kComSodCompare);
    fCscaPassed = rowPassed(d, kSignerToCsca);
    if (!d.photos.empty()) fFirstPhoto = d.photos.front().jpegBytes();
}

TSorvaneResult::~TSorvaneResult() = default;

std::string TSorvaneResult::lookup(const std::string& aKey, const std::string& aSecKey,
                                   bool mrzDataOnly) const
{
    const ordered_json* scan = memberOf(fResult, "scan");
    const ordered_json* parsed = scan ? memberOf(*scan, "mrzparsed") : nullptr;
    const bool hasParsed = fResultData->scan && fResultData->scan->mrzparsed;
    std::string answer;
    if (hasParsed && parsed) {
        if (const ordered_json* data = memberOf(*parsed, "data")) {
            answer = textValue(memberOf(*data, aKey));
            if (answer.empty() && !aSecKey.empty()) answer = textValue(memberOf(*data, aSecKey));
        }
    }
    if (!answer.empty() || mrzDataOnly) return answer;

    if (hasParsed && !fResultData->scan->mrzparsed->rawparts.empty()) {
        std::string fallBack;
        for (const auto& part : fResultData->scan->mrzparsed->rawparts) {
            if (part.id == aKey) {
                answer = part.val;
                break;
            }
            if (!aSecKey.empty() && part.id == aSecKey) fallBack = part.val;
        }
        if (answer.empty()) answer = fallBack;
    }
    if (!answer.empty()) return answer;

    std::string fallBack;
    const std::string key = generalPropertyId(aKey);
    const std::string secKey = aSecKey.empty() ? std::string() : generalPropertyId(aSecKey);
    for (const auto& prop : fResultData->generalproperties) {
        if (prop.id == key) {
            answer = prop.value;
            break;
        }
        if (!secKey.empty() && prop.id == secKey) fallBack = prop.value;
    }
    if (answer.empty()) answer = fallBack;
    if (answer.empty()) plat::consoleLine(" * * * NFC Still Looking for " + aKey + " - " + aSecKey);
    return answer;
}

std::string TSorvaneResult::findValue(const std::string& aKey, const std::string& aSecKey) const
{
    return lookup(aKey, aSecKey, false);
}

std::string TSorvaneResult::findDateValue(const std::string& aKey, const std::string& aSecKey) const
{
    std::string answer = lookup(aKey, aSecKey, true);
    if (!answer.empty()) return answer;
    const std::string raw = findValue(aKey + "-raw");
    if (raw.empty()) return {};
    QDate date;
    if (const auto t = raw.find('T'); t != std::string::npos) {
        const QString day = QString::fromStdString(raw.substr(0, t));
        auto number = [&](int from, int len) {
            bool ok = false;
            const int n = day.mid(from, len).toInt(&ok);
            return ok ? n : 0;
        };
        date = QDate(number(0, 4), number(5, 2), number(8, 2));
    } else {
        date = QLocale::system().toDate(QString::fromStdString(raw), QLocale::ShortFormat);
    }
    if (!date.isValid() || date.year() < 1900) return {};
    return date.toString(QStringLiteral("dd-MM-yyyy")).toStdString();
}

bool TSorvaneResult::hasPhoto() const
{
    return !fResultData->photos.empty();
}

bool TSorvaneResult::HasCom() const
{
    const auto& r = fResultData->rawinfo;
    return r && r->EF && !r->EF->COM.empty();
}

bool TSorvaneResult::HasSod() const
{
    const auto& r = fResultData->rawinfo;
    return r && r->EF && !r->EF->SOD.empty();
}

bool TSorvaneResult::HasError() const
{
    return !fResultData->issues.empty();
}

bool TSorvaneResult::HasBreakingError() const
{
    for (const auto& issue : fResultData->issues)
        if (issue.breaks) return true;
    return false;
}

std::string TSorvaneResult::issuedump(bool breakingonly) const
{
    std::string text;
    for (const auto& issue : fResultData->issues)
        if (!breakingonly || issue.breaks) text += issue.desc + "\r\n";
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string TSorvaneResult::asJson(bool indent) const
{
    if (indent) return plat::jsonText(fResult);
    return fResult.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
}

}  // namespace velmora
