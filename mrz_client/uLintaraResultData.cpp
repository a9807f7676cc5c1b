/*
 * Converts the MRZ result document between nlohmann ordered_json and the TLintaraResultData tree,
 * in both directions. fromJson reads the top-level members and passes nested objects and arrays to
 * each struct's readFrom. toJson walks the same tree back out through each struct's toJson, using
 * the two helpers below for vectors and optionals. ordered_json keeps insertion order, so the
 * order of the writes in each toJson is the member order of the emitted text.
 */
#include "mrz_client/uLintaraResultData.h"

#include <limits>

#include "mrz_client/json_members.h"
#include "platform/json_text.h"

namespace lintara {

using nlohmann::ordered_json;

namespace {

// Builds the array from each element's own toJson in vector order; an empty vector gives [] rather
// than null, so the member is still written.
template <typename T>
ordered_json arrayJson(const std::vector<T>& items)
{
    ordered_json a = ordered_json::array();
    for (const auto& item : items) a.push_back(item.toJson());
    return a;
}

// An absent optional becomes JSON null, so toJson writes the "status" and "data" keys even for a
// document that has neither object.
template <typename T>
ordered_json objectJson(const std::optional<T>& item)
{
    return item ? item->toJson() : ordered_json(nullptr);
}

}  // namespace

// Each member is read on its own, so a missing or mistyped one leaves only that field at its
// default while the others still fill.
void TLintaraResultDataCheckdigits::readFrom(const ordered_json& o)
{
    readBool(o, "match", match);
    readText(o, "id", id);
    readText(o, "read", read);
    readText(o, "name", name);
    readText(o, "data", data);
    readText(o, "calc", calc);
}

ordered_json TLintaraResultDataCheckdigits::toJson() const
{
    // The braced list of key/value pairs forms a JSON object whose keys keep the order written
    // here, which is the order readFrom reads them.
    return {{"match", match}, {"id", id}, {"read", read}, {"name", name}, {"data", data}, {"calc", calc}};
}

void TLintaraResultDataRawparts::readFrom(const ordered_json& o)
{
    readText(o, "val", val);
    readInt(o, "pos", pos);
    readInt(o, "len", len);
    readText(o, "id", id);
    readInt(o, "line", line);
}

ordered_json TLintaraResultDataRawparts::toJson() const
{
    return {{"val", val}, {"pos", pos}, {"len", len}, {"id", id}, {"line", line}};
}

void TLintaraResultDataStatus::readFrom(const ordered_json& o)
{
    readBool(o, "kmrzok", kmrzok);
    readText(o, "kmrz", kmrz);
    readBool(o, "cdsok", cdsok);
    readText(o, "kmrzfixed", kmrzfixed);
}

ordered_json TLintaraResultDataStatus::toJson() const
{
    return {{"kmrzok", kmrzok}, {"kmrz", kmrz}, {"cdsok", cdsok}, {"kmrzfixed", kmrzfixed}};
}

// The text members of "data" in declaration order, with "age" and
// "numberofpersons" (integers) at their places.
#define LINTARA_DATA_MEMBERS(TEXT, INT) \
    TEXT(composite)                     \
    TEXT(firstname)                     \
    TEXT(pin)                           \
    TEXT(bsn)                           \
    INT(age)                            \
    TEXT(birthdate)                     \
    TEXT(versionid)                     \
    TEXT(issuedate)                     \
    TEXT(nationalityname)               \
    TEXT(nationalitycode)               \
    INT(numberofpersons)                \
    TEXT(documentnumber)                \
    TEXT(gendername)                    \
    TEXT(gendercode)                    \
    TEXT(classes)                       \
    TEXT(lastname)                      \
    TEXT(personalnumber)                \
    TEXT(parsedlastname)                \
    TEXT(expirationdate)                \
    TEXT(documentcode)                  \
    TEXT(passportnumber)                \
    TEXT(version)                       \
    TEXT(optional2)                     \
    TEXT(optional1)                     \
    TEXT(parsednameprefix)              \
    TEXT(compositesmall)                \
    TEXT(issuedepartment)               \
    TEXT(issuername)                    \
    TEXT(issuercode)                    \
    TEXT(visanumber)                    \
    TEXT(documentsubcode)               \
    TEXT(initials)

// The member list expands once per member, reading text with readText and "age" and
// "numberofpersons" with readInt; the # operator makes each JSON key the field's own name.
void TLintaraResultDataData::readFrom(const ordered_json& o)
{
#define READ_TEXT(name) readText(o, #name, name);
#define READ_INT(name) readInt(o, #name, name);
    LINTARA_DATA_MEMBERS(READ_TEXT, READ_INT)
#undef READ_TEXT
#undef READ_INT
}

ordered_json TLintaraResultDataData::toJson() const
{
    ordered_json o = ordered_json::object();
// One writer serves both kinds of member, since assigning to an ordered_json element accepts a
// string or an int32_t alike. The macro list therefore fixes the key order of the output, and a
// new field must be added to both the struct and the list.
#define WRITE_MEMBER(name) o[#name] = name;
    LINTARA_DATA_MEMBERS(WRITE_MEMBER, WRITE_MEMBER)
#undef WRITE_MEMBER
    return o;
}

#undef LINTARA_DATA_MEMBERS

void TLintaraResultDataChecks::readFrom(const ordered_json& o)
{
    readText(o, "uid", uid);
    readText(o, "title", title);
    readText(o, "subtitle", subtitle);
    readText(o, "info", info);
    readText(o, "reason", reason);
    readText(o, "state", state);
    readInt(o, "stateint", stateint);
}

ordered_json TLintaraResultDataChecks::toJson() const
{
    return {{"uid", uid},       {"title", title}, {"subtitle", subtitle}, {"info", info},
            {"reason", reason}, {"state", state}, {"stateint", stateint}};
}

void TLintaraResultDataDetails::readFrom(const ordered_json& o)
{
    readBool(o, "isheader", isheader);
    readText(o, "uid", uid);
    readText(o, "title", title);
    readText(o, "subtitle", subtitle);
    readText(o, "info", info);
    readText(o, "icon", icon);
    readText(o, "stateid", stateid);
    readInt(o, "stateint", stateint);
}

ordered_json TLintaraResultDataDetails::toJson() const
{
    return {{"isheader", isheader}, {"uid", uid},   {"title", title},     {"subtitle", subtitle},
            {"info", info},         {"icon", icon}, {"stateid", stateid}, {"stateint", stateint}};
}

TLintaraResultData TLintaraResultData::fromJson(const ordered_json& o)
{
    TLintaraResultData d;
    readText(o, "overallstateid", d.overallstateid);
    readInt(o, "overallstateint", d.overallstateint);
    readText(o, "nfctypeid", d.nfctypeid);
    readText(o, "docidname", d.docidname);
    readText(o, "docidcode", d.docidcode);
    readInt(o, "charperline", d.charperline);
    // "notes" is read only when it is an array; a missing member or any other type leaves the
    // vector empty. Each element adds exactly one entry, so the count matches the JSON array.
    if (const ordered_json* notes = memberOf(o, "notes"); notes && notes->is_array()) {
        for (const auto& n : *notes) {
            d.notes.push_back(textValue(&n));
        }
    }
    readText(o, "line-2", d.Line_2);
    readText(o, "line-1", d.Line_1);
    readText(o, "line-0", d.Line_0);
    // Nested arrays and objects are filled through the element types' readFrom.
    readArray(o, "checkdigits", d.checkdigits);
    readArray(o, "rawparts", d.rawparts);
    readInt(o, "lines", d.lines);
    readText(o, "correctedinput", d.correctedinput);
    readObject(o, "status", d.status);
    readBool(o, "wascorrected", d.wascorrected);
    readBool(o, "parserexperimental", d.parserexperimental);
    readBool(o, "valid", d.valid);
    readInt(o, "typeid", d.typeid_);
    readText(o, "rawinput", d.rawinput);
    readText(o, "parsertype", d.parsertype);
    readText(o, "refugeedocname", d.refugeedocname);
    readText(o, "refugeedocdesc", d.refugeedocdesc);
    readText(o, "refugeedoccode", d.refugeedoccode);
    readInt(o, "nfctype", d.nfctype);
    readObject(o, "data", d.data);
    readInt(o, "charcount", d.charcount);
    readArray(o, "checks", d.checks);
    readArray(o, "details", d.details);
    return d;
}

std::unique_ptr<TLintaraResultData> TLintaraResultData::fromJsonText(const std::string& text)
{
    // With no callback and exceptions off, parse returns a discarded value instead of throwing on
    // bad text. That value fails is_object, as does valid JSON that is not an object, such as
    // "[1,2]" or "42", so both yield nullptr.
    const ordered_json o = ordered_json::parse(text, nullptr, false);
    if (!o.is_object()) return nullptr;
    return std::make_unique<TLintaraResultData>(fromJson(o));
}

ordered_json TLintaraResultData::toJson() const
{
    ordered_json o = ordered_json::object();
    o["overallstateid"] = overallstateid;
    o["overallstateint"] = overallstateint;
    o["nfctypeid"] = nfctypeid;
    o["docidname"] = docidname;
    o["docidcode"] = docidcode;
    o["charperline"] = charperline;
    o["notes"] = notes;
    o["line-2"] = Line_2;
    o["line-1"] = Line_1;
    o["line-0"] = Line_0;
    o["checkdigits"] = arrayJson(checkdigits);
    o["rawparts"] = arrayJson(rawparts);
    o["lines"] = lines;
    o["correctedinput"] = correctedinput;
    o["status"] = objectJson(status);
    o["wascorrected"] = wascorrected;
    o["parserexperimental"] = parserexperimental;
    o["valid"] = valid;
    o["typeid"] = typeid_;
    o["rawinput"] = rawinput;
    o["parsertype"] = parsertype;
    o["refugeedocname"] = refugeedocname;
    o["refugeedocdesc"] = refugeedocdesc;
    o["refugeedoccode"] = refugeedoccode;
    o["nfctype"] = nfctype;
    o["data"] = objectJson(data);
    o["charcount"] = charcount;
    o["checks"] = arrayJson(checks);
    o["details"] = arrayJson(details);
    return o;
}

std::string TLintaraResultData::asjson() const
{
    // Serialises the whole tree first, so the text holds every field, including a null "status" or
    // "data".
    return plat::jsonText(toJson());
}

}  // namespace lintara
