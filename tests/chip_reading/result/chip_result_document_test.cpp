// The chip result document over whole reads: a passport (host MRZ, chip
// DG1 of another holder, faces, display images, EF.SOD) and an EU licence,
// each taken through the card file disector into its result data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "chip_reading/result/uEUDLCardFileDisector.h"
#include "chip_reading/result/uICAOCardFileDisector.h"
#include "chip_reading/result/uIMGBase64.h"
#include "chip_reading/result/uScanSessionResultDataHelper.h"
#include "mrz_client/uLintaraHandler.h"
#include "result_fixtures.h"

using namespace sorvane;
using json = nlohmann::ordered_json;

namespace {

// One finished read with everything the session result refers to.
struct Read {
    // Fake parser that maps each registered MRZ text to a document string; its parser() is what
    // parser() falls back to when no external parser is set.
    resfix::FakeMrzParser fake;
    // Session record that chipSession, passport and licence fill. Tests still change rs, data and
    // cfg after finish and expect the document to follow, so these members must keep their
    // addresses; handing Read out through unique_ptr keeps them fixed.
    TReadSessionResult rs;
    TScanSessionConfig cfg;
    // ICAO or EUDL result data; the disector writes into it through a downcast pointer, and
    // fromOCR fills it from the host MRZ beforehand.
    std::unique_ptr<TDocumentResultData> data;
    resfix::ChipFiles files;
    // The disector gets com and sod as raw pointers through addCom and addSod, so both must live
    // at least as long as disector.
    std::unique_ptr<TCOMFileBase> com;
    std::unique_ptr<TSodFileBase> sod;
    std::unique_ptr<TCardFileDisector> disector;
    // Null until finish runs; document() dereferences it.
    std::unique_ptr<TScanSessionResult> result;
    // The real MRZ client's parser; the fake's when none.
    TMrzParser external;

    // Chooses the parser on every call, so external must be set before the first call. passport
    // assigns it before setMrzParser and the result data take their copy.
    TMrzParser parser() { return external ? external : fake.parser(); }
    json document(bool full = false)
    {
        // A new helper per call, so cfg changes made between calls show in the next document. The
        // text is parsed back so tests compare JSON values rather than formatting.
        TScanSessionResultHelper helper(*result, parser());
        return json::parse(helper.asJSONText(full));
    }
    template <class T, class... Args>
    void addGroup(int32_t dg, Args&&... args)
    {
        // Builds the group file from its fixture bytes plus any extra arguments (DG1 takes the
        // parser). files.at throws std::out_of_range when the fixture has no such group.
        std::unique_ptr<TDataGroup> file = T::Create(files.at("DG" + std::to_string(dg)), args...);
        // ASSERT_TRUE in a void helper returns only from addGroup, so the caller keeps going after
        // a rejected group while the test is marked failed.
        ASSERT_TRUE(disector->addDataGroup(dg, file));
        // The raw bytes go on the session as well; the "readdgs" list and the raw EF section of
        // the document are expected to follow these.
        rs.setRawDG(dg, files.at("DG" + std::to_string(dg)));
    }
    // The session's side of a read that reached the chip's files.
    void chipSession()
    {
        // COM and SOD bytes plus their group lists come from the parsed fixtures, so "comdgs" and
        // "soddgs" in the document equal rs.comDGs and rs.sodDGs.
        rs.setCOMBytes(files.at("COM"));
        rs.setSODBytes(files.at("SOD"));
        rs.comDGs = com->getComDgList();
        rs.sodDGs = sod->getSodDgList();
        // licence overrides this with BAP after chipSession returns.
        rs.accessControlInfo.usedMethod = TAccessControlMethod::BAC;
        auto& auth = rs.authenticationResults;
        // Five statuses set to PASSED give the all-success check rows; active authentication alone
        // stays not executed, which yields the NOTPERFORMED row without lowering the overall
        // state.
        for (TAuthenticationStatus* s : {&auth.mrzCompare, &auth.compareComSod, &auth.socCSCADSStatus,
                                         &auth.sodDataIntegrity, &auth.passiveAuth})
            s->change(asPASSED, TAuthenticationReason::arUNKNOWN);
        auth.activeAuth.change(asNOT_EXECUTED, TAuthenticationReason::DISABLED_BY_USER);
        // The certificate title becomes the "Document Signing" detail row and the second argument
        // its subtitle.
        auth.certList.addItem("Document Signing", "-----BEGIN CERTIFICATE-----", "dump");
        // One response error with status bytes 0x6A 0x82, added with false; it appears as the
        // single issue with type 1 and "breaks" false.
        rs.addError(newTagError(tetResponseError, "File not found", 0x6A, 0x82), false);
        // encodeDateTime returns an optional, dereferenced here; this stamp also serves as the
        // reference day for age and expiry, for example 2024-06-15 against birth 1985-03-15 gives
        // age 39.
        rs.startStamp = *plat::encodeDateTime({2024, 6, 15, 10, 20, 30, 456});
        rs.durationInSeconds = 1.5f;
    }
    // Must come last: the result is built from rs, data and cfg, which have to be filled by then.
    void finish() { result = std::make_unique<TScanSessionResult>(rs, *data, cfg); }
};

// A passport read: host MRZ the specimen, chip DG1 another holder. With
// `chip` false the session stopped before the files.
std::unique_ptr<Read> passport(bool chip = true, TMrzParser external = {})
{
    auto r = std::make_unique<Read>();
    // Moved in before parser() is first used, so with a real client both the session and the
    // result data see that parser.
    r->external = std::move(external);
    const auto host = resfix::specimen();
    const auto holder = resfix::chipHolder();
    // Both MRZs are registered so that parsing either the host text or the chip's DG1 text finds a
    // document.
    r->fake.add(resfix::mrzOf(host), resfix::icaoDocument(host));
    r->fake.add(resfix::mrzOf(holder), resfix::icaoDocument(holder));
    r->rs.setMrzParser(r->parser());
    r->rs.setMRZ(resfix::linesOf(host), true);
    r->data = std::make_unique<TICAODocumentResultData>(r->parser());
    r->data->fromOCR(resfix::linesOf(host));
    if (chip) {
        // The chip files carry the holder's MRZ, not the host's, so the chip MRZ and the best
        // parsed MRZ in the document come from another person than the input MRZ.
        r->files = resfix::passportFiles(resfix::mrzOf(holder));
        r->com = TICAOCOMFile::Create(r->files.at("COM"));
        r->sod = TICAOSODFile::Create(r->files.at("SOD"));
        // The downcast matches because data was created as TICAODocumentResultData above.
        r->disector =
            std::make_unique<TICAOCardFileDisector>(static_cast<TICAODocumentResultData*>(r->data.get()));
        r->disector->addCom(r->com.get());
        r->disector->addSod(r->sod.get());
        r->addGroup<TICAODG1File>(1, r->parser());
        r->addGroup<TICAODG2File>(2);
        r->addGroup<TICAODG7File>(7);
        r->addGroup<TICAODG15File>(15);
        // disect runs after COM, SOD and every group are added; chipSession follows so the session
        // lists come from the same parsed files.
        r->disector->disect();
        r->chipSession();
    }
    // Reached with or without chip files. Without them rs has no access method, COM, SOD or
    // groups, which the MRZ-only tests see as access method "Unknown".
    r->finish();
    return r;
}

std::unique_ptr<Read> licence()
{
    auto r = std::make_unique<Read>();
    const std::string line = resfix::dutchLicenceLine();
    // The fake maps the licence line to a document whose parser type is "EUDL_NLD"; the last
    // argument is passed to that fixture as it stands.
    r->fake.add(line, resfix::eudlDocument(line, "EUDL_NLD", "1234567890"));
    r->rs.setMrzParser(r->parser());
    r->rs.setMRZ(line, true);
    r->data = std::make_unique<TEUDLDocumentResultData>(r->parser());
    r->data->fromOCR(line);
    // Default Licence fixture values; the test expects issue date 2015-02-01 and division
    // "Gemeente Utrecht" from it.
    r->files = resfix::licenceFiles(resfix::Licence{});
    r->com = TEUDLCOMFile::Create(r->files.at("COM"));
    r->sod = TEUDLSodFile::Create(r->files.at("SOD"));
    r->disector =
        std::make_unique<TEUDLCardFileDisector>(static_cast<TEUDLDocumentResultData*>(r->data.get()));
    r->disector->addCom(r->com.get());
    r->disector->addSod(r->sod.get());
    r->addGroup<TEUDLDG1File>(1);
    r->addGroup<TEUDLDG5File>(5);
    r->addGroup<TEUDLDG6File>(6);
    r->addGroup<TEUDLDG11File>(11);
    r->addGroup<TEUDLDG12File>(12);
    r->disector->disect();
    r->chipSession();
    // Set after chipSession because chipSession always writes BAC.
    r->rs.accessControlInfo.usedMethod = TAccessControlMethod::BAP;
    r->finish();
    return r;
}

// ordered_json keeps members in insertion order, so this vector shows the order the helper wrote
// them in, which the member-order tests check.
std::vector<std::string> keysOf(const json& o)
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : o.items()) keys.push_back(k);
    return keys;
}

std::vector<std::string> column(const json& rows, const char* key)
{
    std::vector<std::string> values;
    // at throws when a row lacks the key, and get<std::string> throws when the value is no string,
    // so a malformed row ends the test with an exception.
    for (const auto& row : rows) values.push_back(row.at(key).get<std::string>());
    return values;
}

const json* rowWithId(const json& rows, const std::string& id)
{
    // First row whose "id" equals the given text; nullptr when none matches.
    for (const auto& row : rows)
        if (row.at("id") == id) return &row;
    return nullptr;
}

// Sets TZ for one test and puts the old zone back.
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone)
    {
        // When TZ was unset, fOld keeps "UTC", so the destructor leaves TZ=UTC set instead of
        // unsetting it.
        if (const char* old = std::getenv("TZ")) fOld = old;
        setenv("TZ", zone, 1);
        // tzset makes the C time functions read the new TZ; without it the old zone may stay in
        // effect for local time conversion.
        tzset();
    }
    ~ZoneGuard()
    {
        setenv("TZ", fOld.c_str(), 1);
        tzset();
    }

private:
    std::string fOld = "UTC";
};

}  // namespace

TEST(ChipResultDocument, PassportMembersAndOrder)
{
    auto r = passport();
    const json doc = r->document();
    // All seven sections appear, in this order, when every setting is on.
    EXPECT_EQ(keysOf(doc), (std::vector<std::string>{"scan", "issues", "photos", "rawinfo",
                                                     "generalproperties", "checksitems", "detailsitems"}));

    const json& scan = doc["scan"];
    EXPECT_EQ(keysOf(scan),
              (std::vector<std::string>{"startat", "durationsec", "accessmethod", "overallcheckstate",
                                        "overallcheckstateid", "inputmrz", "chipmrz", "mrzparsed", "comdgs",
                                        "soddgs", "supporteddgs", "readdgs", "pastates"}));
    EXPECT_EQ(scan["startat"], "2024-06-15T10:20:30.456Z");
    EXPECT_EQ(scan["durationsec"], 1.5);
    EXPECT_EQ(scan["accessmethod"], "BAC");
    EXPECT_EQ(scan["inputmrz"], resfix::mrzOf(resfix::specimen()));
    EXPECT_EQ(scan["chipmrz"], resfix::linesOf(resfix::chipHolder()));
    // The best MRZ of a passport is the chip's.
    EXPECT_EQ(scan["mrzparsed"], json::parse(resfix::icaoDocument(resfix::chipHolder())));
    EXPECT_EQ(scan["comdgs"], r->rs.comDGs);
    EXPECT_EQ(scan["soddgs"], r->rs.sodDGs);
    // The order of the addGroup calls (1, 2, 7, 15), with no group missing.
    EXPECT_EQ(scan["readdgs"], (std::vector<int32_t>{1, 2, 7, 15}));
    // Sixteen zeros, one per group 1 to 16, because no passive authentication hashes were
    // recorded.
    EXPECT_EQ(scan["pastates"], std::vector<int32_t>(16, 0));

    ASSERT_EQ(doc["issues"].size(), 1u);
    EXPECT_EQ(doc["issues"][0], (json{{"p1", 0x6A},
                                      {"p2", 0x82},
                                      {"type", 1},
                                      {"desc", r->rs.internalErrorList[0].description()},
                                      {"breaks", false}}));

    // One photo per face, the JPEG as the chip gave it.
    ASSERT_EQ(doc["photos"].size(), 2u);
    EXPECT_EQ(doc["photos"][0]["width"], 64);
    EXPECT_EQ(doc["photos"][0]["height"], 48);
    EXPECT_EQ(doc["photos"][1]["width"], 32);
    // The photo is the base64 of the face JPEG exactly as stored; the CRLF check shows the base64
    // text is wrapped into lines.
    EXPECT_EQ(doc["photos"][0]["data"], jpegToBase64(*r->data->faceImages[0]->asJpeg()));
    EXPECT_NE(doc["photos"][0]["data"].get<std::string>().find("\r\n"), std::string::npos);

    const json& ef = doc["rawinfo"]["EF"];
    // COM and SOD first, then the groups in ascending number.
    EXPECT_EQ(keysOf(ef), (std::vector<std::string>{"COM", "SOD", "DG1", "DG2", "DG7", "DG15"}));
    EXPECT_EQ(ef["COM"], hexDump(r->files.at("COM")));
    const std::string com = ef["COM"];
    EXPECT_EQ(com.size(), r->files.at("COM").size() * 2);
    // Lowercase hex, two characters per byte.
    EXPECT_EQ(com.find_first_not_of("0123456789abcdef"), std::string::npos);

    EXPECT_EQ(column(doc["generalproperties"], "id"),
              (std::vector<std::string>{
                  "firstname",        "lastname",           "fullname",      "parsedlastname",
                  "parsednameprefix", "birthdate",          "birthdate-raw", "age",
                  "gender",           "gender-code",        "nationality",   "nationality-code",
                  "disp_image_0",     "disp_image_1",       "doctype",       "documentnumber",
                  "expirationdate",   "expirationdate-raw", "issuedate",     "issuedate-raw",
                  "issuer",           "issuer-code"}));
    const json& props = doc["generalproperties"];
    // The parsed last name splits the prefix "van der" off "Berg".
    EXPECT_EQ((*rowWithId(props, "parsedlastname"))["value"], "Berg");
    EXPECT_EQ((*rowWithId(props, "parsednameprefix"))["value"], "van der");
    EXPECT_EQ((*rowWithId(props, "age"))["value"], "39");
    EXPECT_EQ((*rowWithId(props, "gender"))["value"], "Male");
    EXPECT_EQ((*rowWithId(props, "gender-code"))["value"], "M");
    EXPECT_EQ((*rowWithId(props, "birthdate-raw"))["value"], "1985-03-15T00:00:00.000Z");
    EXPECT_EQ((*rowWithId(props, "expirationdate-raw"))["value"], "2030-01-01T00:00:00.000Z");
    // A passport has no issue date: the zero date.
    EXPECT_EQ((*rowWithId(props, "issuedate-raw"))["value"], "1899-12-30T00:00:00.000Z");
    EXPECT_EQ((*rowWithId(props, "issuedate"))["value"], "Saturday 30 December 1899");
    EXPECT_EQ((*rowWithId(props, "disp_image_0"))["imageid"], "feat_img_portrait");
    EXPECT_EQ((*rowWithId(props, "disp_image_1"))["imageid"], "feat_img_signature");
    EXPECT_EQ((*rowWithId(props, "disp_image_1"))["type"], 2);
    EXPECT_TRUE(rowWithId(props, "disp_image_1")->contains("image"));

    EXPECT_EQ(
        column(doc["checksitems"], "uid"),
        (std::vector<std::string>{"doc-valid-period", "mrz-comp", "comsid-crosscheck", "kova-cert-data-check",
                                  "kova-integrity-data-check", "sod-dg-val-pa", "sod-dg-val-aa"}));
    // Expiry 2030-01-01 lies after the 2024-06-15 start, so the validity row succeeds; the overall
    // state stays SUCCES despite the not-performed active authentication row.
    EXPECT_EQ(doc["checksitems"][0]["stateid"], "SUCCES");
    EXPECT_EQ(doc["checksitems"][6]["stateid"], "NOTPERFORMED");
    EXPECT_EQ(scan["overallcheckstate"], "SUCCES");
    EXPECT_EQ(scan["overallcheckstateid"], 1);

    EXPECT_EQ(
        column(doc["detailsitems"], "uid"),
        (std::vector<std::string>{"head-mrz-info", "mrz-type", "check-digits", "head-nfc-info", "lds-version",
                                  "access-control", "session-issues", "ds-csca", "ds-integrity",
                                  "passive-auth", "active-auth", "Document Signing", "passive-auth-hashes"}));
    const json& details = doc["detailsitems"];
    // The check-digit detail reports PASSED with the number 3, while check rows use the spelling
    // "SUCCES".
    EXPECT_EQ(details[2]["stateid"], "PASSED");
    EXPECT_EQ(details[2]["stateint"], 3);
    // LDS version from the COM fixture.
    EXPECT_EQ(details[4]["subtitle"], "01.07");
    EXPECT_EQ(details[5]["subtitle"], "BAC");
    EXPECT_EQ(details[6]["info"], r->rs.dumpErrors());
    EXPECT_EQ(details[7]["stateid"], "PASSED");
    EXPECT_EQ(details[11]["subtitle"], "-----BEGIN CERTIFICATE-----");

    // The full document is the same with every setting on.
    EXPECT_EQ(r->document(true), doc);
}

TEST(ChipResultDocument, EachSectionFollowsItsSetting)
{
    const std::pair<TConfigSetting, const char*> members[] = {
        {csJsonScanInfo, "scan"},
        {csJsonIssueInfo, "issues"},
        {csJsonPhotos, "photos"},
        {csJsonRawInfo, "rawinfo"},
        {csJsonGeneralItems, "generalproperties"},
        {csJsonChecksItems, "checksitems"},
        {csJsonDetailsItems, "detailsitems"},
    };
    auto r = passport();
    // Each pass turns exactly one section off and back on at the end, so every iteration starts
    // from the all-on config; the full document ignores the setting.
    for (const auto& [setting, member] : members) {
        r->cfg.setBool(setting, false);
        const json doc = r->document();
        EXPECT_FALSE(doc.contains(member)) << member;
        EXPECT_EQ(doc.size(), 6u) << member;
        EXPECT_TRUE(r->document(true).contains(member)) << member;
        r->cfg.setBool(setting, true);
    }
    // The overall state comes from the check rows also when they are not written.
    r->rs.authenticationResults.passiveAuth.change(asWARNING, TAuthenticationReason::arUNKNOWN);
    r->cfg.setBool(csJsonChecksItems, false);
    const json doc = r->document();
    EXPECT_EQ(doc["scan"]["overallcheckstate"], "WARNING");
    EXPECT_EQ(doc["scan"]["overallcheckstateid"], 2);
}

TEST(ChipResultDocument, PrivacySwitchesHidePersonalRows)
{
    auto r = passport();
    for (auto s : {csPrivacyElementPersonalNumber, csPrivacyElementDocumentNumber, csPrivacyElementPhoto,
                   csPrivacyElementBirthDate, csPrivacyElementNames, csPrivacyElementMrz})
        r->cfg.setBool(s, false);
    const json doc = r->document();
    // The MRZ switch removes the raw input and chip MRZ texts, yet the parsed MRZ stays and both
    // photos remain.
    EXPECT_FALSE(doc["scan"].contains("inputmrz"));
    EXPECT_FALSE(doc["scan"].contains("chipmrz"));
    EXPECT_TRUE(doc["scan"].contains("mrzparsed"));
    EXPECT_EQ(doc["photos"].size(), 2u);
    // Names, birth date and document number rows are gone; age, which is derived from the birth
    // date, remains.
    EXPECT_EQ(column(doc["generalproperties"], "id"),
              (std::vector<std::string>{"age", "gender", "gender-code", "nationality", "nationality-code",
                                        "disp_image_0", "disp_image_1", "doctype", "expirationdate",
                                        "expirationdate-raw", "issuedate", "issuedate-raw", "issuer",
                                        "issuer-code"}));

    // The master switch alone hides them too; with everything on the rows return.
    auto shown = passport();
    // A fresh read with only the master switch off gives the same row list.
    shown->cfg.setBool(csShowPrivacyItems, false);
    EXPECT_EQ(column(shown->document()["generalproperties"], "id"), column(doc["generalproperties"], "id"));
}

TEST(ChipResultDocument, LicenceRowsAndCategories)
{
    auto r = licence();
    const json doc = r->document();
    EXPECT_EQ(doc["scan"]["accessmethod"], "BAP");
    // A licence's best MRZ is the host's.
    EXPECT_EQ(doc["scan"]["mrzparsed"]["parsertype"], "EUDL_NLD");
    EXPECT_EQ(doc["photos"].size(), 1u);
    EXPECT_EQ(keysOf(doc["rawinfo"]["EF"]),
              (std::vector<std::string>{"COM", "SOD", "DG1", "DG5", "DG6", "DG11", "DG12"}));

    const json& props = doc["generalproperties"];
    // The category rows "B" and "AM" sit between the display image and the document type.
    EXPECT_EQ(column(props, "id"), (std::vector<std::string>{"firstname",
                                                             "lastname",
                                                             "fullname",
                                                             "parsedlastname",
                                                             "birthdate",
                                                             "birthdate-raw",
                                                             "age",
                                                             "gender",
                                                             "gender-code",
                                                             "nationality",
                                                             "nationality-code",
                                                             "personalnumber",
                                                             "placeofbirth",
                                                             "residence",
                                                             "icaonames",
                                                             "icaosurnames",
                                                             "gbanames",
                                                             "gbasurnames",
                                                             "icaosurnamesparsed",
                                                             "gbasurnamesparsed",
                                                             "birthcountry",
                                                             "disp_image_0",
                                                             "B",
                                                             "AM",
                                                             "doctype",
                                                             "documentnumber",
                                                             "expirationdate",
                                                             "expirationdate-raw",
                                                             "issuedate",
                                                             "issuedate-raw",
                                                             "issuer",
                                                             "issuer-code",
                                                             "division",
                                                             "adminnumber",
                                                             "approvalnumber",
                                                             "sai"}));
    EXPECT_EQ((*rowWithId(props, "age"))["value"], "39");
    EXPECT_EQ((*rowWithId(props, "issuedate-raw"))["value"], "2015-02-01T00:00:00.000Z");
    EXPECT_EQ((*rowWithId(props, "division"))["value"], "Gemeente Utrecht");
    const json& b = *rowWithId(props, "B");
    // dynamic_cast to a reference throws std::bad_cast if data is not EUDL; category 0 is the one
    // expected behind row "B".
    const TLicenseCategory& cat = *(*dynamic_cast<TEUDLDocumentResultData&>(*r->data).categories)[0];
    EXPECT_EQ(b["type"], 1);
    EXPECT_EQ(b["tag"], 1);
    EXPECT_EQ(b["dates"], cat.getDatesCombi());
    EXPECT_EQ(b["value"], cat.getDisectedLimitDesc());
    EXPECT_EQ(b["code"], cat.limitationCode);
    // "sign" is written only when the category has a non-empty sign.
    EXPECT_EQ(b.contains("sign"), !cat.sign.empty());
}

TEST(ChipResultDocument, MrzOnlyReadChecksItsDigits)
{
    // The host's MRZ document with two check digits, the second one wrong.
    json mrzDoc = json::parse(resfix::icaoDocument(resfix::specimen()));
    // The checkdigits array is replaced: docnr matches (6 and 6), dob does not (read 3, calculated
    // 2).
    mrzDoc["checkdigits"] = json::array({{{"id", "docnr"},
                                          {"name", "Document Number"},
                                          {"data", "L898902C3"},
                                          {"read", "6"},
                                          {"calc", "6"},
                                          {"match", true}},
                                         {{"id", "dob"},
                                          {"name", "Date of Birth"},
                                          {"data", "740812"},
                                          {"read", "3"},
                                          {"calc", "2"},
                                          {"match", false}}});
    for (bool expiration : {true, false}) {
        auto r = passport(false);
        // Registered after passport() and finish, yet the test expects mrzDoc as "mrzparsed", so
        // the MRZ is parsed when the document is built and the later mapping is the one used.
        r->fake.add(resfix::mrzOf(resfix::specimen()), mrzDoc.dump());
        r->cfg.setBool(csCheckExpiration, expiration);
        const json doc = r->document();
        const json& rows = doc["checksitems"];
        std::vector<std::string> expected{"checkdigit-docnr", "checkdigit-dob"};
        // The validity row is present only with expiration checking on, and then comes first,
        // shifting the digit rows by one.
        if (expiration) expected.insert(expected.begin(), "doc-valid-period");
        ASSERT_EQ(column(rows, "uid"), expected) << expiration;
        const json& digit = rows[expiration ? 1 : 0];
        EXPECT_EQ(digit["title"], "CheckDigit: docnr");
        // Subtitle format is the read digit, " <=> ", then the calculated one.
        EXPECT_EQ(digit["subtitle"], "Comparing: 6 <=> 6");
        EXPECT_EQ(digit["secinfo"], "L898902C3");
        EXPECT_EQ(digit["stateid"], "SUCCES");
        EXPECT_EQ(rows[expiration ? 2 : 1]["stateid"], "FAILED");
        // The digit rows carry the expiration row's status (the specimen
        // expired in 2012).
        EXPECT_EQ(digit.contains("performed"), expiration);
        if (expiration) {
            EXPECT_EQ(rows[0]["stateid"], "FAILED");
            EXPECT_EQ(digit["ostateid"], "FAILED");
            EXPECT_EQ(digit.size(), 11u);
        } else {
            EXPECT_EQ(digit.size(), 6u);
        }
        // No chip: no chip rows and no chip details.
        EXPECT_EQ(column(doc["detailsitems"], "uid"),
                  (std::vector<std::string>{"head-mrz-info", "mrz-type", "check-digits"}));
        // One line per digit: "- id", the data in quotes, read <=> calc, then CRLF.
        EXPECT_EQ(doc["detailsitems"][2]["info"],
                  "- docnr \"L898902C3\", 6 <=> 6\r\n- dob \"740812\", 3 <=> 2\r\n");
        EXPECT_EQ(doc["scan"]["accessmethod"], "Unknown");
        EXPECT_EQ(doc["scan"]["mrzparsed"], mrzDoc);
    }
}

TEST(ChipResultDocument, ExpiryDayAndMissingExpiry)
{
    const struct {
        const char* what;
        std::optional<plat::DateValue> expiry;
        const char* state;
        const char* overall;
    } cases[] = {
        {"expires today", plat::encodeDate(2024, 6, 15), "FAILED", "FAILED"},
        {"expires tomorrow", plat::encodeDate(2024, 6, 16), "SUCCES", "SUCCES"},
        // No expiry date cannot be checked: not a failure.
        {"no expiry date", 0.0, "NOTPERFORMED", "SUCCES"},
    };
    for (const auto& c : cases) {
        auto r = passport();
        // Expiry equal to the start day 2024-06-15 already fails; the next day passes.
        r->data->expirationDate = *c.expiry;
        const json doc = r->document();
        EXPECT_EQ(doc["checksitems"][0]["uid"], "doc-valid-period") << c.what;
        EXPECT_EQ(doc["checksitems"][0]["stateid"], c.state) << c.what;
        EXPECT_EQ(doc["scan"]["overallcheckstate"], c.overall) << c.what;
    }
}

TEST(ChipResultDocument, DataGroupStatesAndAges)
{
    auto r = passport();
    auto& hashes = r->rs.authenticationResults.passiveAuthHashes;
    // Group 2 with equal hashes gives state 1 at index 1. Group 3 with an empty computed hash
    // keeps 0. Group 11 with differing hashes gives 2 at index 10. Group 17 falls outside the
    // sixteen slots.
    hashes[2] = THashResult{{1, 2, 3}, {1, 2, 3}};
    hashes[3] = THashResult{{}, {4, 5}};
    hashes[11] = THashResult{{1}, {2}};
    hashes[17] = THashResult{{1}, {1}};
    // Raw groups re-set as 3 then 1 come out as readdgs {1, 3}, sorted ascending.
    r->rs.rawDGS.clear();
    r->rs.setRawDG(3, {0x63});
    r->rs.setRawDG(1, {0x61});
    // Groups 2 and 15 are supported but not read, which adds the "sod-dg-val-pa-extra" warning row
    // at index 6, where the all-read passport had "sod-dg-val-aa".
    r->rs.suppDGs = {1, 2, 3, 15};
    const json scan = r->document()["scan"];
    std::vector<int32_t> pa(16, 0);
    pa[1] = 1;
    pa[10] = 2;
    EXPECT_EQ(scan["pastates"], pa);
    EXPECT_EQ(scan["readdgs"], (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(scan["supporteddgs"], (std::vector<int32_t>{1, 2, 3, 15}));
    // Passive authentication passed with supported groups left unread.
    const json rows = r->document()["checksitems"];
    EXPECT_EQ(rows[6]["uid"], "sod-dg-val-pa-extra");
    EXPECT_EQ(rows[6]["stateid"], "WARNING");
    // The hash details list every group with both hashes, ascending.
    const json details = r->document()["detailsitems"];
    EXPECT_EQ(details.back()["uid"], "passive-auth-hashes");
    // Groups 2, 11 and 17 are listed but not 3, whose computed hash is empty; each line ends in
    // CRLF, and toString takes the group number.
    EXPECT_EQ(details.back()["info"], hashes[2].toString(2) + "\r\n" + hashes[11].toString(11) + "\r\n" +
                                          hashes[17].toString(17) + "\r\n");

    const struct {
        std::optional<plat::DateValue> birth;
        const char* age;
    } ages[] = {
        {plat::encodeDate(2030, 1, 1), "?"},
        {0.0, "?"},
        {plat::encodeDate(2006, 6, 15), "18"},
        {plat::encodeDate(2006, 6, 16), "17"},
    };
    // Birth dates are changed after finish with a new helper each pass. Against the 2024-06-15
    // start, 2006-06-15 is the eighteenth birthday and gives 18, the next day gives 17, and a
    // future or zero birth date gives "?".
    for (const auto& a : ages) {
        r->data->birthDate = *a.birth;
        TScanSessionResultHelper helper(*r->result, r->parser());
        EXPECT_EQ(helper.getAgeText(), a.age);
        EXPECT_EQ((*rowWithId(helper.asJSON(false)["generalproperties"], "age"))["value"], a.age);
    }
}

TEST(ChipResultDocument, StartTimeCarriesTheLocalOffsetOfItsDate)
{
    ZoneGuard zone("Europe/Amsterdam");
    auto r = passport();
    r->rs.startStamp = *plat::encodeDateTime({2024, 1, 10, 9, 5, 7, 8});
    // The offset is that of the stamp's own date: +01:00 in January, +02:00 in July under summer
    // time.
    EXPECT_EQ(r->document()["scan"]["startat"], "2024-01-10T09:05:07.008+01:00");
    r->rs.startStamp = *plat::encodeDateTime({2024, 7, 10, 9, 5, 7, 8});
    const json doc = r->document();
    EXPECT_EQ(doc["scan"]["startat"], "2024-07-10T09:05:07.008+02:00");
    // The raw expiry date stays UTC as it is.
    EXPECT_EQ((*rowWithId(doc["generalproperties"], "expirationdate-raw"))["value"],
              "2030-01-01T00:00:00.000Z");
    // Unlike the expiry, the raw birth date is written with the local offset of its day, +01:00
    // for 1985-03-15.
    EXPECT_EQ((*rowWithId(doc["generalproperties"], "birthdate-raw"))["value"],
              "1985-03-15T00:00:00.000+01:00");
}

TEST(ChipResultDocument, ChipTextsAndBrokenFacesNeverBreakTheDocument)
{
    auto r = passport();
    // Bytes 0xE9 and 0xFF are not valid UTF-8; the document is expected to replace each with
    // U+FFFD rather than throw.
    r->data->firstName = "Jos\xE9\xFF";
    r->data->chipMRZ = std::string("P<\x80\xC3", 4);
    // A face whose bytes are no JPEG gives no picture but keeps its place.
    auto* broken = const_cast<TFaceImageInfo*>(r->data->faceImages[1]);
    // The bytes open like a JPEG (FF D8) but hold no image; the photo keeps its 32x24 size and an
    // empty data string.
    broken->imageBytes = {0xFF, 0xD8, 0x00, 0x01};
    broken->imageLen = 4;

    TScanSessionResultHelper helper(*r->result, r->parser());
    std::string text;
    ASSERT_NO_THROW(text = helper.asJSONText(false));
    // The text is pure ASCII, so anything outside ASCII is written as JSON escapes.
    for (unsigned char c : text) EXPECT_LT(c, 0x80);
    const json doc = json::parse(text);
    EXPECT_EQ((*rowWithId(doc["generalproperties"], "firstname"))["value"], "Jos\xEF\xBF\xBD\xEF\xBF\xBD");
    ASSERT_EQ(doc["photos"].size(), 2u);
    EXPECT_EQ(doc["photos"][1], (json{{"width", 32}, {"height", 24}, {"data", ""}}));
}

TEST(ChipResultDocument, ErrorDocumentWithoutASessionResult)
{
    // No session result gives just {"iserror": true}.
    EXPECT_EQ(json::parse(chipResultDocumentText(nullptr, {})), (json{{"iserror", true}}));
    auto r = passport();
    EXPECT_EQ(json::parse(chipResultDocumentText(r->result.get(), r->parser())), r->document());
    // A parser that raises still gives the host one document.
    const TMrzParser raising = [](const std::string&) -> std::unique_ptr<lintara::TLintaraResult> {
        throw std::runtime_error("parser failed");
    };
    // An exception from the parser is caught inside chipResultDocumentText and turned into the
    // same error document.
    EXPECT_EQ(json::parse(chipResultDocumentText(r->result.get(), raising)), (json{{"iserror", true}}));
}

TEST(ChipResultDocument, ListsAreBuiltOnceAndWithoutAnMrz)
{
    auto r = passport();
    TScanSessionResultHelper helper(*r->result, r->parser());
    const auto& checks = helper.getCheckItems();
    // The same reference twice: check rows are built once per helper, and a second asJSON neither
    // rebuilds nor duplicates them.
    EXPECT_EQ(&helper.getCheckItems(), &checks);
    EXPECT_EQ(helper.asJSON(false), helper.asJSON(false));

    // No parser: no MRZ result, so no "mrzparsed", no MRZ details and an
    // unknown document type.
    TScanSessionResultHelper bare(*r->result, {});
    const json doc = bare.asJSON(false);
    EXPECT_FALSE(doc["scan"].contains("mrzparsed"));
    EXPECT_EQ((*rowWithId(doc["generalproperties"], "doctype"))["value"], "Unknown Document Type");
    EXPECT_EQ(doc["detailsitems"][0]["uid"], "head-nfc-info");
}

TEST(ChipResultDocument, MrzOnlyReadThroughTheMrzLibrary)
{
    // Static so the real client is built once for all runs of this test.
    static lintara::TLintaraHandler client;
    const std::string mrz = resfix::mrzOf(resfix::specimen());
    const auto parsed = client.ParseMRZ(mrz);
    // The specimen must parse cleanly as TD3, or the expectations below do not hold.
    ASSERT_TRUE(parsed && parsed->ValidNoErrors());
    ASSERT_EQ(parsed->ParserType(), "TD3");

    // With no chip files, the MRZ comes only from the library through mrzParserOf.
    auto r = passport(false, mrzParserOf(client));
    const json doc = r->document();
    // The library's own document, nested as it gave it.
    EXPECT_EQ(doc["scan"]["mrzparsed"], parsed->asJsonObject());
    EXPECT_EQ(doc["scan"]["mrzparsed"]["data"]["age"], 49);

    std::vector<std::string> expected{"doc-valid-period"};
    // After the validity row, one check row per library check digit, in the library's order, all
    // expected to succeed.
    for (int32_t i = 0; i < parsed->CDsCount(); ++i)
        expected.push_back("checkdigit-" + parsed->getCheckDigitItem(i).id);
    ASSERT_GT(expected.size(), 1u);
    EXPECT_EQ(column(doc["checksitems"], "uid"), expected);
    for (std::size_t i = 1; i < expected.size(); ++i)
        EXPECT_EQ(doc["checksitems"][i]["stateid"], "SUCCES") << i;

    const json& details = doc["detailsitems"];
    ASSERT_EQ(details.size(), 3u);
    // The MRZ type subtitle is the library's document name followed by "(2x44)", two lines of 44
    // characters.
    EXPECT_EQ(details[1]["subtitle"], parsed->DocName() + "(2x44)");
    EXPECT_EQ(details[2]["stateid"], "PASSED");
    EXPECT_EQ((*rowWithId(doc["generalproperties"], "doctype"))["value"], parsed->DocName());
}
