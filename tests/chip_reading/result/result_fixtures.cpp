/*
 * Test fixtures that build every input the result tests need. They cover TD3 MRZ texts with their
 * check digits and key part, the JSON documents an MRZ parser answers with, and driving-licence
 * MRZ lines. FakeMrzParser hands out a parser closure that records each text it sees and answers
 * from its registered documents, or with an error document. passportFiles and licenceFiles
 * assemble chip files as nested TLVs. They end with an EF.SOD that hashes the named data groups
 * with SHA-256 and is signed by one test CSCA and document-signer pair, created on first use and
 * shared by the whole program.
 */
#include "result_fixtures.h"

#include <openssl/x509.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "chip_reading/result/uDataUtils.h"
#include "tests/chip_reading/support/test_pki.h"

namespace resfix {

using chipfix::cat;
using chipfix::text;
using chipfix::tlv;
using nlohmann::ordered_json;

namespace {

std::string padded(const std::string& field, std::size_t width)
{
    // Truncates to width, then fills with '<'. For example, ("", 14) gives 14 fillers and
    // ("L898902C3", 9) is unchanged.
    std::string out = field.substr(0, width);
    out.resize(width, '<');
    return out;
}

std::string digit(const std::string& text)
{
    return std::to_string(sorvane::calcMrzCheckDigit(text));
}

std::string withoutFillers(const std::string& field)
{
    std::string out;
    for (char c : field)
        if (c != '<') out += c;
    return out;
}

// One EC key pair, CSCA and document signer for the whole test program.
struct Signer {
    // The members initialise in declaration order, so the CSCA's key and certificate exist before
    // the document signer's certificate is signed with them.
    testpki::KeyPtr cscaKey = testpki::makeEcKey();
    testpki::CertPtr csca = testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test CSCA").ca(),
                                                     cscaKey.get(), nullptr, nullptr);
    testpki::KeyPtr dsKey = testpki::makeEcKey();
    testpki::CertPtr ds =
        testpki::makeCertificate(testpki::CertTemplate("C=UT,O=Test,CN=Test DS").withSerial(2), dsKey.get(),
                                 csca.get(), cscaKey.get());
};

Signer& signer()
{
    // A function-local static: the keys and certificates are made once, on first use, and every
    // EF.SOD in the program is signed by the same signer.
    static Signer s;
    return s;
}

// EF.SOD over the named data groups of the set.
Bytes efSod(const ChipFiles& files, const std::map<std::string, int>& groups)
{
    // The map goes from file name to data group number; the hashes are keyed by number for the LDS
    // security object.
    std::map<int, Bytes> hashes;
    for (const auto& [name, number] : groups) hashes[number] = testpki::sha256(files.at(name));
    const Bytes lds = testpki::ldsSecurityObject(testpki::kSha256Oid, hashes);
    return testpki::efSodFile(testpki::signedData(lds, signer().ds.get(), signer().dsKey.get()));
}

Bytes spkiOf(EVP_PKEY* key)
{
    unsigned char* der = nullptr;
    // With a null output pointer, i2d_PUBKEY allocates the DER buffer itself. It is copied into
    // Bytes and then released with OPENSSL_free.
    const int len = i2d_PUBKEY(key, &der);
    if (len <= 0) throw std::runtime_error("i2d_PUBKEY failed");
    Bytes out(der, der + len);
    OPENSSL_free(der);
    return out;
}

chipfix::FaceSpec face(uint16_t width, uint16_t height)
{
    chipfix::FaceSpec f;
    f.width = width;
    f.height = height;
    // The JPEG is generated at the stated size, so a test can check the decoded face's width
    // against it.
    f.imageData = chipfix::makeJpeg(width, height);
    return f;
}

}  // namespace

Td3 specimen()
{
    Td3 t;
    t.surname = "ERIKSSON";
    t.given = "ANNA<MARIA";
    t.number = "L898902C3";
    t.birth = "740812";
    t.sex = "F";
    t.expiry = "120415";
    t.personal = "ZE184226B";
    return t;
}

Td3 chipHolder()
{
    Td3 t;
    t.issuer = "NLD";
    t.surname = "VAN<DER<BERG";
    t.given = "JAN<PIETER";
    t.number = "NX1234567";
    t.nationality = "NLD";
    t.birth = "850315";
    t.sex = "M";
    t.expiry = "300101";
    t.personal = "";
    return t;
}

std::string mrzOf(const Td3& t)
{
    const std::string line0 = padded(t.code, 2) + t.issuer + padded(t.surname + "<<" + t.given, 39);
    const std::string number = padded(t.number, 9);
    const std::string personal = padded(t.personal, 14);
    // The composite covers number, birth, expiry and personal number with their digits, but not
    // nationality or sex.
    const std::string composite = number + digit(number) + t.birth + digit(t.birth) + t.expiry +
                                  digit(t.expiry) + personal + digit(personal);
    // 9 + 1 + 3 + 6 + 1 + 1 + 6 + 1 + 14 + 1 + 1 = 44 characters, the second TD3 line.
    const std::string line1 = number + digit(number) + t.nationality + t.birth + digit(t.birth) + t.sex +
                              t.expiry + digit(t.expiry) + personal + digit(personal) + digit(composite);
    return line0 + line1;
}

std::string linesOf(const Td3& t)
{
    const std::string mrz = mrzOf(t);
    // The two 44-character lines are joined by CR LF, the form OCR input arrives in.
    return mrz.substr(0, 44) + "\r\n" + mrz.substr(44);
}

std::string kmrzOf(const Td3& t)
{
    const std::string number = padded(t.number, 9);
    // The key part is number, birth and expiry, each followed by its check digit: 9 + 1 + 6 + 1 +
    // 6 + 1 = 24 characters.
    return number + digit(number) + t.birth + digit(t.birth) + t.expiry + digit(t.expiry);
}

std::string dateText(const std::string& yymmdd, bool birth)
{
    const int yy = std::stoi(yymmdd.substr(0, 2));
    // Today is fixed in 2024: birth dates up to 24 and other dates below 44
    // lie in this century.
    const int year = (birth ? yy <= 24 : yy < 44) ? 2000 + yy : 1900 + yy;
    return yymmdd.substr(4, 2) + "-" + yymmdd.substr(2, 2) + "-" + std::to_string(year);
}

plat::DateValue dateValue(const std::string& ddmmyyyy)
{
    // Reads "dd-mm-yyyy" by fixed positions and passes year, month and day to encodeDate. A date
    // encodeDate refuses throws here, so a test cannot compare against a silent value.
    const auto value = plat::encodeDate(std::stoi(ddmmyyyy.substr(6)), std::stoi(ddmmyyyy.substr(3, 2)),
                                        std::stoi(ddmmyyyy.substr(0, 2)));
    if (!value) throw std::runtime_error("no date: " + ddmmyyyy);
    return *value;
}

std::string niceName(const std::string& field)
{
    std::string out;
    bool wordStart = true;
    for (char c : field) {
        if (c == '<' || c == ' ') {
            // A run of '<' or blanks becomes one blank, and separators at the start add nothing.
            // So "<DE<<VRIES" becomes "De Vries".
            if (!out.empty() && out.back() != ' ') out += ' ';
            wordStart = true;
            continue;
        }
        // Only A to Z letters after a word's first character are lowered; any other byte passes
        // unchanged.
        if (c >= 'A' && c <= 'Z' && !wordStart) c = static_cast<char>(c - 'A' + 'a');
        out += c;
        wordStart = false;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string icaoDocument(const Td3& t, bool blankGiven)
{
    const std::string mrz = mrzOf(t);
    const std::string kmrz = kmrzOf(t);
    ordered_json doc;
    doc["valid"] = true;
    doc["parserexperimental"] = false;
    doc["typeid"] = 4;
    doc["parsertype"] = "TD3";
    doc["nfctype"] = 1;
    doc["nfctypeid"] = "NFC_ICAO";
    doc["lines"] = 2;
    doc["line-0"] = mrz.substr(0, 44);
    doc["line-1"] = mrz.substr(44);
    doc["charperline"] = 44;
    doc["charcount"] = 44;
    doc["rawinput"] = mrz.substr(0, 44) + "\n" + mrz.substr(44) + "\n";
    doc["wascorrected"] = false;
    doc["correctedinput"] = "";
    doc["docidcode"] = "P-<-TD3";
    doc["docidname"] = "Passport";
    doc["refugeedoccode"] = "N/A";
    doc["refugeedocname"] = "N/A";
    doc["refugeedocdesc"] = "N/A";
    doc["rawparts"] = ordered_json::array(
        {{{"id", "code"}, {"val", t.code.substr(0, 1)}, {"line", 1}, {"pos", 1}, {"len", 1}},
         {{"id", "docnum"}, {"val", padded(t.number, 9)}, {"line", 2}, {"pos", 1}, {"len", 9}},
         {{"id", "sex"}, {"val", t.sex}, {"line", 2}, {"pos", 21}, {"len", 1}}});
    doc["checkdigits"] = ordered_json::array();
    doc["status"] = {{"cdsok", true}, {"kmrzok", true}, {"kmrz", kmrz}, {"kmrzfixed", kmrz}};
    // The age field is 2024 minus the birth year.
    const std::string birth = dateText(t.birth, true);
    doc["data"] = {
        {"documentcode", t.code.substr(0, 1)},
        {"documentsubcode", t.code.substr(1, 1)},
        {"issuercode", t.issuer},
        {"issuername", t.issuer},
        {"documentnumber", withoutFillers(t.number)},
        {"optional1", padded(t.personal, 14) + digit(padded(t.personal, 14))},
        {"optional2", ""},
        {"nationalitycode", t.nationality},
        {"nationalityname", t.nationality},
        {"gendercode", t.sex},
        {"gendername", t.sex == "F" ? "Female" : "Male"},
        {"personalnumber", withoutFillers(t.personal)},
        {"firstname", blankGiven ? "" : niceName(t.given)},
        {"lastname", niceName(t.surname)},
        {"expirationdate", dateText(t.expiry, false)},
        {"birthdate", birth},
        {"age", 2024 - std::stoi(birth.substr(6))},
    };
    doc["notes"] = ordered_json::array();
    doc["checks"] = ordered_json::array();
    doc["overallstateid"] = "SUCCESS";
    doc["overallstateint"] = 1;
    doc["details"] = ordered_json::array();
    return doc.dump(2);
}

std::string eudlDocument(const std::string& line, const std::string& parserType,
                         const std::string& documentNumber)
{
    // The key part: characters 2 to 29 without trailing fillers.
    std::string key = line.substr(1, 28);
    while (!key.empty() && key.back() == '<') key.pop_back();
    ordered_json doc;
    doc["valid"] = true;
    doc["parserexperimental"] = false;
    // Typeid 6 goes to the Dutch parser type and 7 to any other.
    doc["typeid"] = parserType == "EUDL_NLD" ? 6 : 7;
    doc["parsertype"] = parserType;
    doc["nfctype"] = 2;
    doc["nfctypeid"] = "NFC_EDL";
    doc["lines"] = 1;
    doc["line-0"] = line;
    doc["charperline"] = 30;
    doc["charcount"] = 30;
    doc["docidcode"] = "D-1-" + parserType;
    doc["docidname"] = "Driving Licence";
    doc["refugeedoccode"] = "N/A";
    doc["refugeedocname"] = "N/A";
    doc["refugeedocdesc"] = "N/A";
    doc["rawparts"] = ordered_json::array();
    doc["checkdigits"] = ordered_json::array();
    doc["status"] = {{"cdsok", true}, {"kmrzok", true}, {"kmrz", key}, {"kmrzfixed", key}};
    ordered_json data;
    data["documentcode"] = line.substr(0, 1);
    data["documentsubcode"] = line.substr(1, 1);
    data["composite"] = line.substr(0, 29);
    data["issuercode"] = line.substr(2, 3);
    data["issuername"] = line.substr(2, 3);
    data["documentnumber"] = documentNumber;
    // Only the Dutch document gets a version field, taken from the sixth character of the line.
    if (parserType == "EUDL_NLD") data["versionid"] = line.substr(5, 1);
    doc["data"] = data;
    doc["notes"] = ordered_json::array();
    doc["checks"] = ordered_json::array();
    doc["overallstateid"] = "SUCCESS";
    doc["overallstateint"] = 1;
    doc["details"] = ordered_json::array();
    return doc.dump(2);
}

std::string errorDocument()
{
    // The answer for any text no document was registered for. It is marked not valid and has no
    // data.
    return R"({"valid": false, "errorcode": 400, "errormsg": "No suitable parser available", "data": null})";
}

std::string dutchLicenceLine(const std::string& number)
{
    // "D1NLD1" and the number, padded to 29, then the check digit over those 29 characters: 30 in
    // all.
    const std::string body = padded("D1NLD1" + number, 29);
    return body + digit(body);
}

std::string frenchLicenceLine()
{
    const std::string small = "D1FRA12AB34567";
    // The French body embeds its own check digit after the number, then "300101" and a surname,
    // before the whole body's digit.
    const std::string body = padded(small + digit(small) + "300101" + "DUPONT", 29);
    return body + digit(body);
}

sorvane::TMrzParser FakeMrzParser::parser()
{
    // The closure captures this, so the FakeMrzParser must outlive every parser it hands out. Each
    // call appends its text to fSeen, even when no document matches.
    return [this](const std::string& mrz) {
        fSeen.push_back(mrz);
        const auto found = fDocuments.find(mrz);
        return std::make_unique<lintara::TLintaraResult>(found == fDocuments.end() ? errorDocument()
                                                                                   : found->second);
    };
}

ChipFiles passportFiles(const std::string& dg1Mrz)
{
    ChipFiles f;
    f["COM"] = tlv(0x60, cat({tlv(0x5F01, text("0107")), tlv(0x5F36, text("040000")),
                              tlv(0x5C, Bytes{0x61, 0x75, 0x67, 0x6F})}));
    f["DG1"] = tlv(0x61, tlv(0x5F1F, text(dg1Mrz)));
    // Two biometric templates give two faces, 64x48 first and 32x24 second. The replacement test
    // checks the first one's width.
    f["DG2"] = chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face(64, 48)})),
                                       chipfix::bioTemplate(chipfix::facialRecord({face(32, 24)}))});
    f["DG7"] = tlv(0x67, cat({tlv(0x02, Bytes{0x02}), tlv(0x5F40, chipfix::makeJpeg(20, 16)),
                              tlv(0x5F43, chipfix::makeJpeg(40, 16))}));
    // A fresh key on every call, so two calls give different DG15 and EF.SOD bytes.
    const auto aaKey = testpki::makeEcKey();
    f["DG15"] = tlv(0x6F, spkiOf(aaKey.get()));
    // EF.COM is not hashed. Only these four groups appear in the security object, under the
    // numbers given.
    f["SOD"] = efSod(f, {{"DG1", 1}, {"DG2", 2}, {"DG7", 7}, {"DG15", 15}});
    return f;
}

ChipFiles licenceFiles(const Licence& l)
{
    ChipFiles f;
    f["COM"] =
        tlv(0x60, cat({tlv(0x5F01, Bytes{0x01, 0x00}), tlv(0x5C, Bytes{0x61, 0x67, 0x75, 0x6D, 0x71})}));

    const Bytes holder = cat({
        tlv(0x5F03, text("NLD")),
        tlv(0x5F04, text(l.surname)),
        tlv(0x5F05, text(l.otherNames)),
        tlv(0x5F06, Bytes{0x15, 0x03, 0x19, 0x85}),
        tlv(0x5F07, text(l.placeOfBirth)),
        tlv(0x5F08, text(l.nationality)),
        tlv(0x5F09, text(l.gender)),
        tlv(0x5F0A, Bytes{0x01, 0x02, 0x20, 0x15}),
        tlv(0x5F0B, Bytes{0x01, 0x02, 0x20, 0x25}),
        tlv(0x5F0C, text("Gemeente Utrecht")),
        tlv(0x5F0D, text("ADM-1")),
        tlv(0x5F0E, text(l.documentNumber)),
        tlv(0x5F0F, text("Utrecht")),
        tlv(0x5F01, text("TA-9")),
    });
    // B (dated, 01.06), its undated restriction 78, then AM (dated).
    const Bytes dates = cat({Bytes{0x01, 0x02, 0x20, 0x15}, text(";"), Bytes{0x01, 0x02, 0x20, 0x25}});
    // The count of 3 matches the three category entries that follow, the middle one an undated
    // restriction.
    const Bytes categories = cat({
        tlv(0x02, Bytes{0x03}),
        tlv(0x87, cat({text("B;"), dates, text(";01.06;;;")})),
        tlv(0x87, text("B;;;78;;;")),
        tlv(0x87, cat({text("AM;"), dates, text(";;;;")})),
    });
    f["DG1"] = tlv(
        0x61, cat({tlv(0x5F01, text("e1*2006/126*383/2012")), tlv(0x5F02, holder), tlv(0x7F63, categories)}));
    f["DG5"] = tlv(0x67, cat({tlv(0x89, Bytes{0x03}), tlv(0x5F43, chipfix::makeJpeg(48, 16))}));
    f["DG6"] = chipfix::faceDataGroup({chipfix::bioTemplate(chipfix::facialRecord({face(40, 30)}))});

    Bytes national;
    const std::pair<uint32_t, const std::string*> elements[] = {
        {0x80, &l.bsn},      {0x81, &l.dg11Nationality},  {0x82, &l.dg11Gender},
        {0x83, &l.icaoLast}, {0x84, &l.icaoFirst},        {0x85, &l.gbaLast},
        {0x86, &l.gbaFirst}, {0x87, &l.dg11PlaceOfBirth}, {0x88, &l.countryOfBirth},
    };
    // Empty values are left out rather than written as empty elements. This is how a licence
    // without a personal number is built.
    for (const auto& [tag, value] : elements)
        if (!value->empty()) national = cat({national, tlv(tag, text(*value))});
    f["DG11"] = tlv(0x6D, cat({tlv(0x02, Bytes{0x01}), tlv(0x7F70, national)}));
    // DG12 holds one 0x82 element: a leading 0x01 byte followed by the SAI text.
    f["DG12"] = tlv(0x71, tlv(0x82, cat({Bytes{0x01}, text(l.sai)})));
    // The SOD hashes the five data groups under their licence numbers; EF.COM is left out.
    f["SOD"] = efSod(f, {{"DG1", 1}, {"DG5", 5}, {"DG6", 6}, {"DG11", 11}, {"DG12", 12}});
    return f;
}

}  // namespace resfix
