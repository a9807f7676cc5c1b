#include "app/clients/uScanEIDResultHandler.h"

#include <QString>
#include <array>
#include <cstdio>
#include <optional>
#include <utility>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "mrz_parsing/MrzICAODate.h"
#include "platform/console.h"

namespace velmora {

namespace {

struct TMonthName {
    const char* text;  // upper case, UTF-8
    int month;
};

// First match wins. Dutch, French and German abbreviations; the last two
// rows are the French February and the German March, which the card forms
// use and the older rows ("JEV", "M" U+04D2 "R") were meant to match.
constexpr std::array<TMonthName, 25> kMonths = {
    {{"JAN", 1},  {"FEB", 2},        {"MARS", 3}, {"MAAR", 3},      {"AVR", 4},  {"APR", 4},  {"MAI", 5},
     {"MEI", 5},  {"JUIN", 6},       {"JUN", 6},  {"JUIL", 7},      {"JUL", 7},  {"AOUT", 8}, {"AUG", 8},
     {"SEPT", 9}, {"SEP", 9},        {"OCT", 10}, {"OKT", 10},      {"NOV", 11}, {"DEC", 12}, {"DEZ", 12},
     {"JEV", 2},  {"M\xD3\x92R", 3}, {"FEV", 2},  {"M\xC3\x84R", 3}}};

struct TCardType {
    int32_t type;
    const char* text;
};

constexpr std::array<TCardType, 17> kCardTypes = {{{1, "Belgisch staatsburger"},
                                                   {6, "Kinder kaart (<12)"},
                                                   {7, "Bootstrap Kaart"},
                                                   {8, "Habilitatie / Machtigings- Kaart"},
                                                   {11, "Vreemdelingen kaart type A"},
                                                   {12, "Vreemdelingen kaart type B"},
                                                   {13, "Vreemdelingen kaart type C"},
                                                   {14, "Vreemdelingen kaart type D"},
                                                   {15, "Vreemdelingen kaart type E"},
                                                   {16, "Vreemdelingen kaart type E+"},
                                                   {17, "Vreemdelingen kaart type F"},
                                                   {18, "Vreemdelingen kaart type F+"},
                                                   {19, "Vreemdelingen kaart type H"},
                                                   {20, "Vreemdelingen kaart type I"},
                                                   {21, "Vreemdelingen kaart type J"},
                                                   {22, "Vreemdelingen kaart type M"},
                                                   {23, "Vreemdelingen kaart type N"}}};

// A whole decimal number of digits only; -1 when the text is not one.
int decimalOrMinusOne(const QString& text)
{
    if (text.isEmpty() || text.size() > 9) return -1;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

int decimalOrZero(const QString& text)
{
    return std::max(decimalOrMinusOne(text), 0);
}

int monthNumber(const QString& text)
{
    if (const int number = decimalOrMinusOne(text); number >= 0) return number;
    const std::string upper = text.toUpper().toStdString();
    for (const TMonthName& m : kMonths)
        if (upper == m.text) return m.month;
    return 0;
}

std::string dateText(plat::DateValue value)
{
    const plat::DateParts p = plat::decodeDateTime(value);
    char text[16];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", p.day, p.month, p.year);
    return text;
}

}  // namespace

const std::vector<TEIDNameTrans>& EIDLabelTable()
{
    static const std::vector<TEIDNameTrans> table = {
        {"firstnames", "firstname"},          {"surname", "lastname"},
        {"nationality", "nationalityname"},   {"national_number", "personalnumber"},
        {"date_of_birth", "birthdate"},       {"validity_end_date", "expirationdate"},
        {"validity_begin_date", "issuedate"}, {"issuing_municipality", "issuername"},
        {"card_number", "documentnumber"}};
    return table;
}

TScanEIDResultHandler::TScanEIDResultHandler(TBrelmEIDReader* aReader) : scanner(aReader) {}

void TScanEIDResultHandler::process()
{
    convvals.clear();
    const bool console = plat::consoleEnabled();
    if (console) plat::consoleLine("eid cd : " + std::to_string(scanner ? scanner->ElementCount() : 0));
    if (scanner) {
        for (const TBrelmEIDDataELement& e : scanner->elements()) {
            std::string key = e.sLabel;
            for (const TEIDNameTrans& t : EIDLabelTable()) {
                if (e.sLabel == t.eidname) {
                    key = t.intname;
                    break;
                }
            }
            // A label met twice: the later value holds.
            if (!e.isRaw) convvals[key] = e.sValue;
            if (console) {
                // Names and flags only; the values are personal data.
                plat::consoleLine(e.sCategory + " - " + e.sLabel + " - " + (e.isRaw ? "raw" : "-") + " - " +
                                  (e.isHex ? "hex" : "-") + (e.isRaw ? "" : " : " + key));
            }
        }
    }
}

const std::string* TScanEIDResultHandler::value(const std::string& key) const
{
    auto it = convvals.find(key);
    return it == convvals.end() ? nullptr : &it->second;
}

std::string TScanEIDResultHandler::findValue(const std::string& aKey, const std::string& aSecKey,
                                             const std::string& current) const
{
    if (aKey == "gendercode") {
        const std::string* gender = value("gender");
        return convertGenderCode(gender ? *gender : std::string());
    }
    if (aKey == "age") {
        // No birth date, or one that makes no date, gives no age at all
        // (never 0, which would read as a child).
        const std::optional<int32_t> age = lintara::AgeInYears(dob());
        return age ? std::to_string(*age) : std::string("?");
    }
    if (aKey == "code") return "eid";
    if (const std::string* v = value(aKey)) return *v;
    if (const std::string* v = value(aSecKey)) return *v;
    return current;
}

std::string TScanEIDResultHandler::findDateValue(const std::string& aKey, const std::string& aSecKey,
                                                 const std::string& current) const
{
    std::string text = current;
    if (const std::string* v = value(aKey))
        text = *v;
    else if (const std::string* w = value(aSecKey))
        text = *w;
    if (text.empty()) return text;
    const plat::DateValue date = parseEIDDate(text);
    return lintara::isNoDate(date) ? std::string() : dateText(date);
}

plat::DateValue TScanEIDResultHandler::dob() const
{
    const std::string* birth = value("birthdate");
    return birth ? parseEIDDate(*birth) : lintara::kNoDate;
}

bool TScanEIDResultHandler::isvalid() const
{
    return scanner && scanner->ElementCount() > 0;
}

std::string TScanEIDResultHandler::convertGenderCode(const std::string& aCode)
{
    std::string code = aCode;
    for (char& c : code)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (code == "M") return "M";
    if (code == "F" || code == "V" || code == "W") return "F";
    return "X";
}

plat::DateValue TScanEIDResultHandler::parseEIDDate(const std::string& aDateStr)
{
    const QString s = QString::fromStdString(aDateStr);
    const qsizetype n = s.size();
    const int day = decimalOrZero(s.left(2));
    const QString monthText = n > 8 ? s.mid(3, n - 8) : QString();
    const int month = monthNumber(monthText);
    const int year = decimalOrZero(s.right(4));
    return plat::encodeDate(year, month, day).value_or(lintara::kNoDate);
}

std::string TScanEIDResultHandler::cardTypeString(int32_t aType)
{
    const std::string key = "eid_doctype_" + std::to_string(aType);
    std::string builtIn = "Unknown Type: " + key;
    for (const TCardType& t : kCardTypes)
        if (t.type == aType) builtIn = t.text;
    return GetLangTextUtf8(key, "eid", builtIn);
}

std::string TScanEIDResultHandler::asJSON() const
{
    return scanner ? scanner->asJSON() : std::string("[]");
}

void TScanEIDResultHandler::fromJSON(const std::string& aJson)
{
    if (scanner) scanner->fromJSON(aJson);
    process();
}

}  // namespace velmora
