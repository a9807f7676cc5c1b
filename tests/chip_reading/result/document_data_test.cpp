// Document result data, its compilers and the card file disectors, with MRZ
// result documents written by the tests (a fake MRZ parser answers with
// them) and chip files built at test time.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "chip_reading/result/uEUDLCardFileDisector.h"
#include "chip_reading/result/uICAOCardFileDisector.h"
#include "mrz_parsing/MrzICAODate.h"
#include "platform/json_text.h"
#include "result_fixtures.h"
#include "result_scenarios.h"

using namespace sorvane;
using namespace resfix;

namespace {

// Minimal files of the classes the disectors keep (their content does not
// matter here).
using GroupMaker = std::function<std::unique_ptr<TDataGroup>()>;

// Builds a DG7 file whose body holds only an INTEGER element of value 0 and no images. The refusal
// checks offer it at every number a disector does not keep.
std::unique_ptr<TDataGroup> icaoDg7()
{
    return TICAODG7File::Create(chipfix::tlv(0x67, Bytes{0x02, 0x01, 0x00}));
}

}  // namespace

// --- Result data filled from the host's MRZ ---------------------------------

TEST(ResultData, IcaoFromOcr)
{
    // The fake parser answers only the two texts registered here. Any other text gets the error
    // document, which leaves every parsed field empty.
    const Td3 host = specimen();
    Td3 noGiven = host;
    noGiven.given = "";
    FakeMrzParser fake;
    fake.add(mrzOf(host), icaoDocument(host));
    // The document for the holder without given names carries an empty firstname. It shows that
    // the full name is built as first name, blank, last name, without trimming.
    fake.add(mrzOf(noGiven), icaoDocument(noGiven, true));

    struct Case {
        std::string name, input;
        bool withParser;
        std::string rawMRZ, kMRZ, fullName, niceFullName;
        plat::DateValue birthDate;
    };
    // Each case traces one input. Leading blanks, CR LF and line breaks are stripped before
    // parsing, so rawMRZ is the bare 88-character text. Unparsed input sets only rawMRZ, leaving
    // kMRZ empty and the dates 0.
    const std::vector<Case> cases = {
        {"lines with CR LF and blanks around", "  " + linesOf(host) + "\r\n", true, mrzOf(host), kmrzOf(host),
         "Anna Maria Eriksson", "Anna Maria Eriksson", dateValue("12-08-1974")},
        {"no given names: the full name keeps its leading blank", linesOf(noGiven), true, mrzOf(noGiven),
         kmrzOf(noGiven), " Eriksson", " Eriksson", dateValue("12-08-1974")},
        {"an MRZ no parser accepts", "P<UTO\r\nGARBAGE", true, "P<UTOGARBAGE", "", "", "", 0},
        {"no MRZ parser", linesOf(host), false, mrzOf(host), "", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default-constructed TMrzParser stands for "no parser". fromOCR must then still store
        // rawMRZ and fill nothing else.
        TICAODocumentResultData data(c.withParser ? fake.parser() : TMrzParser{});
        data.fromOCR(c.input);
        EXPECT_EQ(data.rawMRZ, c.rawMRZ);
        EXPECT_EQ(data.kMRZ, c.kMRZ);
        EXPECT_EQ(data.fullName, c.fullName);
        EXPECT_EQ(data.getFullName(), c.niceFullName);
        EXPECT_EQ(data.birthDate, c.birthDate);
        // An empty expected kMRZ marks the cases where no parse result was applied.
        if (c.kMRZ.empty()) {
            // Only rawMRZ is set.
            EXPECT_EQ(data.docCode, "");
            EXPECT_EQ(data.lastName, "");
            EXPECT_EQ(data.gender, "");
            EXPECT_EQ(data.refugeeID, "");
            EXPECT_EQ(data.expirationDate, 0);
        }
    }
    // The parser got the text without line breaks.
    ASSERT_FALSE(fake.seen().empty());
    // Index 0 is the first case's call. Its input had surrounding blanks and a CR LF between the
    // lines, yet the parser saw the joined text.
    EXPECT_EQ(fake.seen()[0], mrzOf(host));
}

TEST(ResultData, LicenceFromOcrTakesTheNumberOnlyFromDutchLicences)
{
    const std::string dutch = dutchLicenceLine();
    const std::string french = frenchLicenceLine();
    FakeMrzParser fake;
    // Both documents carry a document number. Only the Dutch one may reach the result data, which
    // is what this test pins.
    fake.add(dutch, eudlDocument(dutch, "EUDL_NLD", "1234567890"));
    fake.add(french, eudlDocument(french, "EUDL_FRA", "12AB34567"));

    struct Case {
        std::string line, issuer, documentNumber;
    };
    // The French case expects an empty number although its parser document holds "12AB34567".
    for (const Case& c : std::vector<Case>{{dutch, "NLD", "1234567890"}, {french, "FRA", ""}}) {
        SCOPED_TRACE(c.line);
        TEUDLDocumentResultData data(fake.parser());
        data.fromOCR(c.line + "\r\n");
        // Rebuilds the key the same way eudlDocument does: characters 2 to 29 with trailing '<'
        // fillers removed. For the Dutch line this starts "1NLD11234567890".
        std::string key = c.line.substr(1, 28);
        while (key.back() == '<') key.pop_back();
        EXPECT_EQ(data.rawMRZ, c.line);
        EXPECT_EQ(data.kMRZ, key);
        EXPECT_EQ(data.docCode, "D");
        EXPECT_EQ(data.docSubCode, "1");
        EXPECT_EQ(data.issuer, c.issuer);
        EXPECT_EQ(data.documentNumber, c.documentNumber);
        // The licence documents carry no name or gender fields, so these stay empty after fromOCR.
        EXPECT_EQ(data.fullName, "");
        EXPECT_EQ(data.gender, "");
    }
}

TEST(ResultData, FullName)
{
    struct Case {
        std::string fullName, firstName, lastName, result;
    };
    // Rules the cases pin. A fullName with any non-blank character is returned unchanged, leading
    // blank included. Otherwise the nice first and last names are joined by one blank, and an
    // empty part is left out. For example, "JAN<<PIETER<" and "<DE<<VRIES" give "Jan Pieter De
    // Vries".
    const std::vector<Case> cases = {
        {"", "JAN", "DE<VRIES", "Jan De Vries"},
        {"   ", "JAN<<PIETER<", "<DE<<VRIES", "Jan Pieter De Vries"},
        {"", "", "DE<VRIES", "De Vries"},
        {"", "JAN", "", "Jan"},
        {"", "", "", ""},
        {" Eriksson", "Anna", "Eriksson", " Eriksson"},
        {"Anna Maria Eriksson", "X", "Y", "Anna Maria Eriksson"},
    };
    for (const Case& c : cases) {
        TICAODocumentResultData data;
        data.fullName = c.fullName;
        data.firstName = c.firstName;
        data.lastName = c.lastName;
        EXPECT_EQ(data.getFullName(), c.result)
            << "[" << c.fullName << "] " << c.firstName << " " << c.lastName;
    }
    TICAODocumentResultData data;
    data.firstName = "ANNA<MARIA";
    // Trailing fillers are dropped, and the letter after the apostrophe is lowered because an
    // apostrophe does not start a new word. So "O'NEIL<<" becomes "O'neil".
    data.lastName = "O'NEIL<<";
    EXPECT_EQ(data.getNiceFirstName(), "Anna Maria");
    EXPECT_EQ(data.getNiceLastName(), "O'neil");
}

TEST(ResultData, NoAgeFromAnUnknownBirthDate)
{
    // A zero birth date ("000000", written 00-00-0000) and a missing one give
    // no age at all, never 0 or a count of years from year 1.
    Td3 zero = specimen();
    // dateText turns "000000" into "00-00-2000", since year 00 counts as this century for a birth
    // date. The next lines rewrite that entry to "00-00-0000" before the fake parser answers with
    // it.
    zero.birth = "000000";
    std::string document = icaoDocument(zero);
    const std::string written = "\"birthdate\": \"" + dateText("000000", true) + "\"";
    document.replace(document.find(written), written.size(), "\"birthdate\": \"00-00-0000\"");
    FakeMrzParser fake;
    fake.add(mrzOf(zero), document);
    TICAODocumentResultData fromZero(fake.parser());
    fromZero.fromOCR(mrzOf(zero));
    // The parsed zero date gets a value other than 0. holderAge must still recognise it as unknown
    // rather than count years.
    EXPECT_NE(fromZero.birthDate, 0) << "the zero date stays apart from no date";
    EXPECT_EQ(fromZero.holderAge(), std::nullopt);

    TEUDLDocumentResultData none;
    EXPECT_EQ(none.holderAge(), std::nullopt);
    // The named zero ICAO date constant is treated like no date at all.
    none.birthDate = lintara::kZeroIcaoDateValue;
    EXPECT_EQ(none.holderAge(), std::nullopt);
    // These three cases pin the day boundary of the age. A birth on the test clock's day gives 0,
    // one day short of 18 years gives 17, and the full day gives 18.
    none.birthDate = dateValue("15-06-2024");
    EXPECT_EQ(none.holderAge(), 0);
    none.birthDate = dateValue("16-06-2006");
    EXPECT_EQ(none.holderAge(), 17);
    none.birthDate = dateValue("15-06-2006");
    EXPECT_EQ(none.holderAge(), 18);
}

// --- Compilers ----------------------------------------------------------------

TEST(Compilers, IcaoSettersChainOnTheGivenObject)
{
    // The DG7 holds a count of 1 and one 8x8 JPEG under tag 0x5F43. Its first image info is the
    // display image offered below.
    const Bytes dg7 = chipfix::tlv(
        0x67, chipfix::cat({chipfix::tlv(0x02, Bytes{0x01}), chipfix::tlv(0x5F43, chipfix::makeJpeg(8, 8))}));
    const auto images = TICAODG7File::Create(dg7);
    TICAODocumentResultData data;
    {
        // A compiler given an object neither owns it nor frees it. The object is checked after the
        // compiler's scope ends.
        TICAODocumentResultDataCompiler c(&data);
        EXPECT_FALSE(c.ownsData());
        TICAODocumentResultData* compiled = c.addRefugeeID("II")
                                                .addRefugeeName("Name")
                                                .addRefugeeDesc("Desc")
                                                .addRawMrz("RAW")
                                                .addChipMrz("CHIP")
                                                .addDocCode("P")
                                                .addDocSubCode("<")
                                                .addIssuer("NLD")
                                                .addFirstName("Jan")
                                                .addLastName("Jansen")
                                                .addFullName("Jan Jansen")
                                                .addDocumentNumber("X1")
                                                .addPersonalNumber("999")
                                                .addBirthDate(10.0)
                                                .addExpirationDate(20.0)
                                                .addGender("M")
                                                .addNationality("NLD")
                                                .addOptionalData2("OPT")
                                                .addFace(nullptr)
                                                .addDisplayImage(images->imageInfos[0].get())
                                                .addDisplayImage(nullptr)
                                                .addLDSVerion("01.07")
                                                .addUnicodeVersion("04.00.00")
                                                .compile();
        EXPECT_EQ(compiled, &data);
        // A second compile returns the same object rather than a fresh one.
        EXPECT_EQ(c.compile(), &data);
    }
    // The compiler's end leaves the object it was given.
    EXPECT_EQ(data.refugeeID, "II");
    EXPECT_EQ(data.refugeeName, "Name");
    EXPECT_EQ(data.refugeeDesc, "Desc");
    EXPECT_EQ(data.rawMRZ, "RAW");
    EXPECT_EQ(data.chipMRZ, "CHIP");
    EXPECT_EQ(data.docCode, "P");
    EXPECT_EQ(data.docSubCode, "<");
    EXPECT_EQ(data.issuer, "NLD");
    EXPECT_EQ(data.firstName, "Jan");
    EXPECT_EQ(data.lastName, "Jansen");
    EXPECT_EQ(data.fullName, "Jan Jansen");
    EXPECT_EQ(data.documentNumber, "X1");
    EXPECT_EQ(data.personalNumber, "999");
    EXPECT_EQ(data.birthDate, 10.0);
    EXPECT_EQ(data.expirationDate, 20.0);
    EXPECT_EQ(data.gender, "M");
    EXPECT_EQ(data.nationality, "NLD");
    EXPECT_EQ(data.optionalData2, "OPT");
    EXPECT_TRUE(data.faceImages.empty()) << "no image is no entry";
    ASSERT_EQ(data.displayImages.size(), 1u);
    EXPECT_EQ(data.displayImages[0], images->imageInfos[0].get());
    EXPECT_EQ(data.LDSVersion, "01.07");
    EXPECT_EQ(data.UnicodeVersion, "04.00.00");
    // No setter names the document type, yet the object ends as docICAO.
    EXPECT_EQ(data.docType, docICAO);
}

TEST(Compilers, LicenceSettersChainOnTheGivenObject)
{
    std::vector<TLicenseCategory*> categories;
    TEUDLDocumentResultData data;
    {
        // The licence compiler is checked the same way. It must return the given object and leave
        // it filled after its scope ends.
        TEUDLDocumentResultDataCompiler c(&data);
        EXPECT_FALSE(c.ownsData());
        EXPECT_EQ(c.addChipMrz("D1")
                      .addIssuer("NLD")
                      .addIssuerMember("RDW")
                      .addFirstName("Jan")
                      .addLastName("Jansen")
                      .addDocumentNumber("123")
                      .addPersonalNumber("999")
                      .addApprovalNumber("TA")
                      .addAdminNumber("ADM")
                      .addBirthDate(1.0)
                      .addExpirationDate(2.0)
                      .addIssueDate(3.0)
                      .addNationality("NLD")
                      .addGender("1")
                      .addPlaceOfBirth("Utrecht")
                      .addResidence("Zeist")
                      .addICAOFirstNames("JAN")
                      .addICAOLastNames("JANSEN")
                      .addGBAFirstNames("Jan")
                      .addGBALastNames("Jansen")
                      .addCountryOfBirth("NLD")
                      .addSAI("S")
                      .addFace(nullptr)
                      .addDisplayImage(nullptr)
                      .addLDSVerion("1.0")
                      .addCategories(&categories)
                      .compile(),
                  &data);
    }
    const std::vector<std::pair<std::string, std::string>> texts = {
        {data.chipMRZ, "D1"},
        {data.issuer, "NLD"},
        {data.issuerMember, "RDW"},
        {data.firstName, "Jan"},
        {data.lastName, "Jansen"},
        {data.documentNumber, "123"},
        {data.personalNumber, "999"},
        {data.approvalnum, "TA"},
        {data.adminNumber, "ADM"},
        {data.nationality, "NLD"},
        {data.gender, "1"},
        {data.placeOfBirth, "Utrecht"},
        {data.residence, "Zeist"},
        {data.addICAOFirstnames, "JAN"},
        {data.addICAOLastNames, "JANSEN"},
        {data.addGBAFirstnames, "Jan"},
        {data.addGBALastNames, "Jansen"},
        {data.countryOfBirth, "NLD"},
        {data.sai, "S"},
        {data.LDSVersion, "1.0"},
    };
    for (const auto& [value, expected] : texts) EXPECT_EQ(value, expected);
    EXPECT_EQ(data.birthDate, 1.0);
    EXPECT_EQ(data.expirationDate, 2.0);
    EXPECT_EQ(data.issueDate, 3.0);
    // The categories are kept by pointer: the data points at the caller's vector, so that vector
    // must outlive the data.
    EXPECT_EQ(data.categories, &categories);
    EXPECT_TRUE(data.faceImages.empty());
    EXPECT_TRUE(data.displayImages.empty());
    // As with the passport compiler, the type comes out as docEUEDL without a setter for it.
    EXPECT_EQ(data.docType, docEUEDL);
}

TEST(Compilers, WithoutAnObjectTheCompilerOwnsItsOwn)
{
    // The sanitizer's leak check fails the program if a compiler's own
    // object is not freed.
    {
        // Without an object the compiler creates one and owns it. The pointer compile returns is
        // valid only while the compiler lives.
        TICAODocumentResultDataCompiler c;
        EXPECT_TRUE(c.ownsData());
        TICAODocumentResultData* data = c.addLastName("Jansen").compile();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(c.compile(), data) << "the same object on every call";
        EXPECT_EQ(data->lastName, "Jansen");
        EXPECT_EQ(data->docType, docICAO);
    }
    {
        TEUDLDocumentResultDataCompiler c;
        EXPECT_TRUE(c.ownsData());
        ASSERT_NE(c.compile(), nullptr);
        // Setters called after a first compile still reach the same owned object.
        EXPECT_EQ(c.addSAI("S").compile()->sai, "S");
        EXPECT_EQ(c.compile()->docType, docEUEDL);
    }
}

// --- Disectors ------------------------------------------------------------------

TEST(Disectors, WhichDataGroupsTheyKeep)
{
    const ChipFiles passport = passportFiles(mrzOf(specimen()));
    const ChipFiles licence = licenceFiles(Licence{});
    // Hand-written minimal DG11, DG12 and DG14 bodies. Their content is irrelevant, since only
    // acceptance by number is checked.
    const Bytes emptyList11 = {0x6B, 0x02, 0x5C, 0x00};
    const Bytes emptyList12 = {0x6C, 0x02, 0x5C, 0x00};
    const Bytes emptySet14 = {0x6E, 0x02, 0x31, 0x00};
    // The same DG15 bytes are used to build the licence's DG13 file.
    const Bytes& key = passport.at("DG15");

    struct Case {
        int32_t number;
        GroupMaker make;
    };
    const std::vector<Case> icao = {
        {1, [&] { return TICAODG1File::Create(passport.at("DG1")); }},
        {2, [&] { return TICAODG2File::Create(passport.at("DG2")); }},
        {7, [&] { return TICAODG7File::Create(passport.at("DG7")); }},
        {11, [&] { return TICAODG11File::Create(emptyList11); }},
        {12, [&] { return TICAODG12File::Create(emptyList12); }},
        {14, [&] { return TICAODG14File::Create(emptySet14); }},
        {15, [&] { return TICAODG15File::Create(key); }},
    };
    const std::vector<Case> eudl = {
        {1, [&] { return TEUDLDG1File::Create(licence.at("DG1")); }},
        {5, [&] { return TEUDLDG5File::Create(licence.at("DG5")); }},
        {6, [&] { return TEUDLDG6File::Create(licence.at("DG6")); }},
        {11, [&] { return TEUDLDG11File::Create(licence.at("DG11")); }},
        {12, [&] { return TEUDLDG12File::Create(licence.at("DG12")); }},
        {13, [&] { return TEUDLDG13File::Create(key); }},
        {14, [&] { return TEUDLDG14File::Create(emptySet14); }},
    };
    TICAOCardFileDisector icaoDisector(nullptr);
    TEUDLCardFileDisector eudlDisector(nullptr);
    // Both disectors run the same checks, each against its own list of kept numbers.
    for (const auto& [disector, kept] : std::vector<std::pair<TCardFileDisector*, const std::vector<Case>*>>{
             {&icaoDisector, &icao}, {&eudlDisector, &eudl}}) {
        for (const Case& c : *kept) {
            std::unique_ptr<TDataGroup> file = c.make();
            const TDataGroup* raw = file.get();
            // On acceptance the disector takes the file out of the caller's unique_ptr.
            // getDataGroup then returns the very object that was moved in.
            EXPECT_TRUE(disector->addDataGroup(c.number, file)) << c.number;
            EXPECT_EQ(file, nullptr);
            EXPECT_EQ(disector->getDataGroup(c.number), raw);
        }
        // Every other number is refused and the file stays with the caller.
        for (int32_t number = -1; number <= 17; ++number) {
            bool isKept = false;
            for (const Case& c : *kept) isKept = isKept || c.number == number;
            if (isKept) continue;
            std::unique_ptr<TDataGroup> file = icaoDg7();
            // A refused number returns false rather than throwing, even though a DG7 file is
            // offered at, say, number 3. So the number is checked before the file's class.
            EXPECT_FALSE(disector->addDataGroup(number, file)) << number;
            EXPECT_NE(file, nullptr) << number;
            EXPECT_EQ(disector->getDataGroup(number), nullptr) << number;
        }
        // No file: refused, nothing kept.
        std::unique_ptr<TDataGroup> none;
        // An empty unique_ptr at a kept number is refused as well.
        EXPECT_FALSE(disector->addDataGroup(1, none));
    }
}

TEST(Disectors, FilesOfTheWrongClassAreRefusedWithAnError)
{
    const ChipFiles passport = passportFiles(mrzOf(specimen()));
    const ChipFiles licence = licenceFiles(Licence{});
    const auto icaoCom = TICAOCOMFile::Create(passport.at("COM"));
    const auto icaoSod = TICAOSODFile::Create(passport.at("SOD"));
    const auto eudlCom = TEUDLCOMFile::Create(licence.at("COM"));
    const auto eudlSod = TEUDLSodFile::Create(licence.at("SOD"));

    TICAOCardFileDisector icao(nullptr);
    TEUDLCardFileDisector eudl(nullptr);
    // Each disector accepts only its own kind of EF.COM and EF.SOD. The other kind throws
    // EInvalidCast.
    EXPECT_THROW(icao.addCom(eudlCom.get()), EInvalidCast);
    EXPECT_THROW(icao.addSod(eudlSod.get()), EInvalidCast);
    EXPECT_THROW(eudl.addCom(icaoCom.get()), EInvalidCast);
    EXPECT_THROW(eudl.addSod(icaoSod.get()), EInvalidCast);
    // A throwing add stores nothing.
    EXPECT_EQ(icao.getCom(), nullptr);
    EXPECT_EQ(eudl.getSod(), nullptr);

    // None is kept as none.
    icao.addCom(icaoCom.get());
    // A null EF.COM replaces the one stored before, so getCom returns null again.
    icao.addCom(nullptr);
    EXPECT_EQ(icao.getCom(), nullptr);

    // A data group of another class than its number's: an error, and the
    // file stays with the caller.
    std::unique_ptr<TDataGroup> dg7 = icaoDg7();
    try {
        // A kept number with a file of another class throws instead of returning false. The
        // exception text names both classes.
        icao.addDataGroup(1, dg7);
        ADD_FAILURE() << "a DG7 file taken as DG1";
    } catch (const EInvalidCast& e) {
        EXPECT_STREQ(e.what(), "Invalid class typecast: TICAODG7File is no TICAODG1File");
    }
    EXPECT_NE(dg7, nullptr);
    std::unique_ptr<TDataGroup> icaoFace = TICAODG2File::Create(passport.at("DG2"));
    // The licence disector refuses an ICAO DG2 at its face number 6. The reverse direction is
    // accepted further down.
    EXPECT_THROW(eudl.addDataGroup(6, icaoFace), EInvalidCast);
    EXPECT_NE(icaoFace, nullptr);
    // The licence's face group is an ICAO face group too.
    std::unique_ptr<TDataGroup> licenceFace = TEUDLDG6File::Create(licence.at("DG6"));
    // The licence's DG6 class is accepted where ICAO DG2 is expected, so it passes the ICAO
    // disector's class check.
    EXPECT_TRUE(icao.addDataGroup(2, licenceFace));
}

TEST(Disectors, ASecondGroupOfANumberReplacesTheFirstWithoutFreeingWhatTheDataShows)
{
    const ChipFiles passport = passportFiles(mrzOf(specimen()));
    TICAODocumentResultData data;
    TICAOCardFileDisector disector(&data);
    std::unique_ptr<TDataGroup> first = TICAODG2File::Create(passport.at("DG2"));
    ASSERT_TRUE(disector.addDataGroup(2, first));
    disector.disect();
    // The passport DG2 holds two biometric templates, so disect gives two face images: 64x48, then
    // 32x24.
    ASSERT_EQ(data.faceImages.size(), 2u);

    std::unique_ptr<TDataGroup> second = TICAODG2File::Create(passport.at("DG2"));
    const TDataGroup* secondRaw = second.get();
    // Replacing number 2 must not free the first group while the data still points at its images.
    ASSERT_TRUE(disector.addDataGroup(2, second));
    EXPECT_EQ(disector.getDataGroup(2), secondRaw);
    // The images the data got from the first group are still there (the
    // sanitizer would report a read of freed memory).
    EXPECT_EQ(data.faceImages[0]->width, 64u);
    EXPECT_EQ(data.faceImages[1]->imageBytes.size(), data.faceImages[1]->imageLen);
}

TEST(Disectors, PassportDataStaysTheHostsWithoutAValidDG1)
{
    const Td3 host = specimen();
    FakeMrzParser fake;
    fake.add(mrzOf(host), icaoDocument(host));
    // 88 characters is the length of a two-line TD3 MRZ. The fake parser has no document for this
    // text and answers with its error document.
    const std::string garbage(88, 'X');

    struct Case {
        std::string name;
        bool withDG1;
        std::string dg1Mrz;
        TMrzParser dg1Parser;
        std::string chipMrz;  // DG1's text, parsed or not
    };
    // The three cases differ only in DG1: absent, present but unparsed, or read without a parser.
    // Each time the host's OCR values must survive disect. chipMRZ only records DG1's text split
    // into lines.
    const std::vector<Case> cases = {
        {"no DG1", false, "", {}, ""},
        {"DG1 whose MRZ does not parse", true, garbage, fake.parser(), TICAODG1File::splitMrzLines(garbage)},
        {"DG1 read without an MRZ parser", true, mrzOf(chipHolder()), {}, linesOf(chipHolder())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TICAODocumentResultData data(fake.parser());
        data.fromOCR(linesOf(host));
        TICAOCardFileDisector disector(&data);
        if (c.withDG1) {
            std::unique_ptr<TDataGroup> dg1 = TICAODG1File::Create(
                chipfix::tlv(0x61, chipfix::tlv(0x5F1F, chipfix::text(c.dg1Mrz))), c.dg1Parser);
            ASSERT_TRUE(disector.addDataGroup(1, dg1));
        }
        disector.disect();
        EXPECT_EQ(data.rawMRZ, mrzOf(host));
        EXPECT_EQ(data.chipMRZ, c.chipMrz);
        EXPECT_EQ(data.kMRZ, kmrzOf(host));
        EXPECT_EQ(data.lastName, "Eriksson");
        EXPECT_EQ(data.fullName, "Anna Maria Eriksson");
        EXPECT_EQ(data.documentNumber, "L898902C3");
        EXPECT_EQ(data.birthDate, dateValue("12-08-1974"));
        EXPECT_EQ(data.gender, "F");
        // The host's data has no LDS version of its own, and no EF.COM is added here.
        EXPECT_EQ(data.LDSVersion, "") << "no EF.COM";
    }
}

TEST(Disectors, ChipFullNameIsTrimmedUnlikeTheHosts)
{
    Td3 noGiven = specimen();
    noGiven.given = "";
    FakeMrzParser fake;
    fake.add(mrzOf(noGiven), icaoDocument(noGiven, true));
    TICAODocumentResultData data(fake.parser());
    data.fromOCR(mrzOf(noGiven));
    // fromOCR keeps the leading blank of an empty first name. The parsed chip DG1 below gives the
    // trimmed form.
    EXPECT_EQ(data.fullName, " Eriksson");

    TICAOCardFileDisector disector(&data);
    std::unique_ptr<TDataGroup> dg1 = TICAODG1File::Create(
        chipfix::tlv(0x61, chipfix::tlv(0x5F1F, chipfix::text(mrzOf(noGiven)))), fake.parser());
    ASSERT_TRUE(disector.addDataGroup(1, dg1));
    disector.disect();
    // After disect the full name comes from DG1 and is trimmed, so the host's " Eriksson" becomes
    // "Eriksson".
    EXPECT_EQ(data.fullName, "Eriksson");
    EXPECT_EQ(data.firstName, "");
    EXPECT_EQ(data.chipMRZ, linesOf(noGiven));
}

TEST(Disectors, LicenceNationalDataReplacesOnlyWithValues)
{
    struct Case {
        std::string name;
        Licence licence;
        std::string gender, nationality, placeOfBirth, personalNumber, gbaLast;
    };
    Licence blankGender;  // the defaults: DG11 gender " ", place of birth "  "
    Licence withGender;
    withGender.dg11Gender = "2";
    withGender.dg11Nationality = " NLD ";
    withGender.dg11PlaceOfBirth = "Amersfoort";
    Licence noBsn;
    // An empty value makes licenceFiles leave the DG11 element out entirely.
    noBsn.bsn = "";
    noBsn.gbaLast = "\t";

    // The rule these cases pin: a blank DG11 value leaves DG1's value in place, while a DG11 value
    // with any other character replaces it as stored, surrounding blanks included. An omitted
    // personal number gives an empty one, and a GBA name of only a tab is stored empty.
    const std::vector<Case> cases = {
        {"blank gender, a personal number", blankGender, "1", "NLD", "Utrecht", "999999990", "Jansen"},
        {"values given: stored untrimmed", withGender, "2", " NLD ", "Amersfoort", "999999990", "Jansen"},
        {"no personal number, a blank name", noBsn, "1", "NLD", "Utrecht", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChipFiles files = licenceFiles(c.licence);
        TEUDLDocumentResultData data;
        TEUDLCardFileDisector disector(&data);
        for (const auto& [number, name] :
             std::vector<std::pair<int32_t, std::string>>{{1, "DG1"}, {11, "DG11"}}) {
            // DG1's result is wrapped explicitly so both branches of the conditional share one
            // unique_ptr type.
            std::unique_ptr<TDataGroup> file =
                number == 1 ? std::unique_ptr<TDataGroup>(TEUDLDG1File::Create(files.at(name)))
                            : TEUDLDG11File::Create(files.at(name));
            ASSERT_TRUE(disector.addDataGroup(number, file));
        }
        disector.disect();
        EXPECT_EQ(data.gender, c.gender);
        EXPECT_EQ(data.nationality, c.nationality);
        EXPECT_EQ(data.placeOfBirth, c.placeOfBirth);
        EXPECT_EQ(data.personalNumber, c.personalNumber);
        EXPECT_EQ(data.addGBALastNames, c.gbaLast);
        // The surname always comes from DG1, whatever DG11 holds.
        EXPECT_EQ(data.lastName, "Jansen");
    }
}

TEST(Disectors, LicenceChipMrzFromTheSai)
{
    const std::string negative(30, 'z');  // sums to 91 - 110: digit -9, written as its byte
    // chipMRZ is "D", the SAI and the MRZ check digit over "D" plus the SAI, with weights 7, 3, 1
    // in turn. For "S": 13 * 7 + 28 * 3 = 175, giving digit 5.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"S", "DS5"},  // 91 + 28 * 3 = 175
        {"", "D1"},    // 13 * 7 = 91
        {"NLD5123456789", "DNLD51234567898"},
        {negative, "D" + negative + "247"},
    };
    for (const auto& [sai, chipMrz] : cases) {
        Licence licence;
        licence.sai = sai;
        const ChipFiles files = licenceFiles(licence);
        TEUDLDocumentResultData data;
        TEUDLCardFileDisector disector(&data);
        std::unique_ptr<TDataGroup> dg12 = TEUDLDG12File::Create(files.at("DG12"));
        ASSERT_TRUE(disector.addDataGroup(12, dg12));
        disector.disect();
        EXPECT_EQ(data.sai, sai);
        EXPECT_EQ(data.chipMRZ, chipMrz) << sai;
        // DG12 alone sets no rawMRZ; that value belongs to the host's OCR only.
        EXPECT_EQ(data.rawMRZ, "");
    }
}

TEST(Disectors, ChipTextsThatAreNoUtf8AreKeptAndWrittenSafely)
{
    Licence licence;
    licence.surname = "M\xFCller";  // Latin-1, not UTF-8
    licence.gbaFirst = "Jos\xE9\xC3";
    const ChipFiles files = licenceFiles(licence);
    // A disector built without data makes its own; disect returns it.
    TEUDLCardFileDisector disector(nullptr);
    for (const auto& [number, name] :
         std::vector<std::pair<int32_t, std::string>>{{1, "DG1"}, {11, "DG11"}}) {
        std::unique_ptr<TDataGroup> file =
            number == 1 ? std::unique_ptr<TDataGroup>(TEUDLDG1File::Create(files.at(name)))
                        : TEUDLDG11File::Create(files.at(name));
        ASSERT_TRUE(disector.addDataGroup(number, file));
    }
    const TDocumentResultData* data = disector.disect();
    ASSERT_NE(data, nullptr);
    const auto& licenceData = dynamic_cast<const TEUDLDocumentResultData&>(*data);
    // The bytes are kept as read, with no conversion to UTF-8.
    EXPECT_EQ(licenceData.lastName, "M\xFCller");
    EXPECT_EQ(licenceData.addGBAFirstnames, "Jos\xE9\xC3");
    // Bytes outside 'A' to 'Z' pass through the nice-name rules unchanged, so the Latin-1 byte
    // stays.
    EXPECT_EQ(licenceData.getNiceLastName(), "M\xFCller");

    nlohmann::ordered_json doc;
    doc["lastname"] = licenceData.getNiceLastName();
    doc["gbanames"] = licenceData.addGBAFirstnames;
    std::string text;
    ASSERT_NO_THROW(text = plat::jsonText(doc));
    // The JSON text holds U+FFFD for the invalid byte instead of throwing. This is the only form
    // in which the byte reaches the output.
    EXPECT_NE(text.find("M\\ufffdller"), std::string::npos) << text;
}

// --- Whole reads --------------------------------------------------------------

TEST(WholeRead, Passport)
{
    FakeMrzParser fake;
    // The scenario parses both the host's MRZ and the chip holder's DG1 MRZ, so both texts need a
    // registered document.
    fake.add(mrzOf(specimen()), icaoDocument(specimen()));
    fake.add(mrzOf(chipHolder()), icaoDocument(chipHolder()));
    passportRead(fake.parser());
}

TEST(WholeRead, Licence)
{
    const std::string line = dutchLicenceLine();
    FakeMrzParser fake;
    // Only the Dutch line is registered; it is the one the licence scenario scans.
    fake.add(line, eudlDocument(line, "EUDL_NLD", "1234567890"));
    licenceRead(fake.parser(), line);
}
