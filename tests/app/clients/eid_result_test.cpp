// The eID card data, from the document to the values the main window reads:
// parsing (bad documents included), the label table, dates, genders, ages,
// card type names and the photo. No library thread is involved here: the
// elements are filled the way the data event fills them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QImage>
#include <QImageWriter>
#include <optional>
#include <string>
#include <vector>

#include "app/clients/bounded_photo.h"
#include "app/clients/uScanEIDResultHandler.h"
#include "clients_test_util.h"
#include "eid_test_docs.h"
#include "mrz_parsing/MrzICAODate.h"
#include "platform/clock.h"

using namespace lintara;
using namespace velmora;

using namespace clients_test;
using eid_docs::El;
using eid_docs::Person;

namespace {

class EidValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No library is needed to read documents.
        velmora::SetDremlinLibraryFolder("/nonexistent-folder");
        reader = std::make_unique<velmora::TBrelmEIDReader>();
        plat::setFixedNow(plat::encodeDate(2024, 6, 1));
    }
    void TearDown() override
    {
        reader.reset();
        velmora::SetDremlinLibraryFolder("");
        plat::setFixedNow(std::nullopt);
    }
    // The values of one card document, as the main window evaluates it.
    velmora::TScanEIDResultHandler handlerFor(const std::string& doc)
    {
        reader->parseCardData(doc);
        velmora::TScanEIDResultHandler h(reader.get());
        h.process();
        return h;
    }

    std::unique_ptr<velmora::TBrelmEIDReader> reader;
};

std::string ymd(plat::DateValue v)
{
    if (lintara::isNoDate(v)) return "none";
    const plat::DateParts p = plat::decodeDateTime(v);
    return std::to_string(p.year) + "-" + std::to_string(p.month) + "-" + std::to_string(p.day);
}

TEST(EidDates, CardDateFormsAndMonthNames)
{
    struct Case {
        const char* text;
        const char* date;
    };
    const Case cases[] = {
        {"15 MAAR 1980", "1980-3-15"},
        {"15 maar 1980", "1980-3-15"},
        {"15 Mars 1980", "1980-3-15"},
        {"15 MAR 1980", "none"},  // equality, not a prefix
        {"21 JUIL 2001", "2001-7-21"},
        {"03 DEZ 1975", "1975-12-3"},
        {"01 AOUT 1999", "1999-8-1"},
        {"30 SEPT 1999", "1999-9-30"},
        {"30 SEP 1999", "1999-9-30"},
        {"09 OKT 1999", "1999-10-9"},
        {"01 FEB 2000", "2000-2-1"},
        {"01 FEV 2000", "2000-2-1"},
        {"01 JEV 2000", "2000-2-1"},
        {"15 M\xC3\x84R 1980", "1980-3-15"},  // German, upper case
        {"15 m\xC3\xA4r 1980", "1980-3-15"},  // and lower case
        {"15 M\xD3\x92R 1980", "1980-3-15"},
        {"09.11.1989", "1989-11-9"},
        {"09 11 1989", "1989-11-9"},  // a month number between blanks
        {"29 FEB 2000", "2000-2-29"},
        {"29 FEB 2001", "none"},
        {"31 FEB 2000", "none"},
        {"15 13 1980", "none"},
        {"15 MAAR 19x0", "none"},
        {"x5 MAAR 1980", "none"},
        {"15 MAAR", "none"},
        {"", "none"},
        {"5", "none"},
        {"ab", "none"},
        {"15.03", "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ymd(velmora::TScanEIDResultHandler::parseEIDDate(c.text)), c.date) << c.text;
}

TEST(EidGender, CodesMapToMFOrX)
{
    const std::pair<const char*, const char*> cases[] = {{"M", "M"}, {"m", "M"}, {"F", "F"}, {"f", "F"},
                                                         {"V", "F"}, {"v", "F"}, {"W", "F"}, {"w", "F"},
                                                         {"", "X"},  {"<", "X"}, {"X", "X"}, {"MM", "X"}};
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(velmora::TScanEIDResultHandler::convertGenderCode(code), expected) << code;
}

TEST(EidNames, CardTypesAndEventTexts)
{
    const std::pair<int32_t, const char*> types[] = {{1, "Belgisch staatsburger"},
                                                     {6, "Kinder kaart (<12)"},
                                                     {8, "Habilitatie / Machtigings- Kaart"},
                                                     {16, "Vreemdelingen kaart type E+"},
                                                     {23, "Vreemdelingen kaart type N"},
                                                     {2, "Unknown Type: eid_doctype_2"},
                                                     {99, "Unknown Type: eid_doctype_99"},
                                                     {-1, "Unknown Type: eid_doctype_-1"}};
    for (const auto& [type, text] : types)
        EXPECT_EQ(velmora::TScanEIDResultHandler::cardTypeString(type), text) << type;

    const std::pair<uint32_t, const char*> events[] = {{1, "Card Inserted"},
                                                       {2, "Card Removed"},
                                                       {3, "Reading started"},
                                                       {4, "Reading done"},
                                                       {5, "Data read from card"},
                                                       {20, "Read Progress"},
                                                       {100, "Connected to EID watcher"},
                                                       {101, "Watcher Connection failed"},
                                                       {102, "Disconnected from EID watcher"},
                                                       {0, "Unknown (0)"},
                                                       {6, "Unknown (6)"},
                                                       {4294967295u, "Unknown (4294967295)"}};
    for (const auto& [id, text] : events)
        EXPECT_EQ(velmora::TBrelmEIDReader::eventIDToString(id), text) << id;
}

TEST(EidDocument, ArraysInTheirFixedOrderAndElementsAsGiven)
{
    // Arrays out of order, an unknown array, a member that is no array,
    // elements that are no objects, missing and mistyped members.
    const std::string doc = R"({
        "photo": [{"label": "PHOTO_FILE", "value": "AAAA", "raw": true}],
        "unknown": [{"label": "x", "value": "y"}],
        "address": {"label": "not", "value": "an array"},
        "certificates": [{"label": "cert", "value": "3082", "hex": true, "raw": true}],
        "id": [{"label": "surname", "value": "Voorbeeld"}, 17, "text", null,
               {"label": "gender", "value": 5, "hex": "yes", "raw": 1},
               {"value": "no label"}],
        "carddata": [{"label": "document_type", "value": "06", "hex": false, "raw": false}]
    })";
    const std::vector<velmora::TBrelmEIDDataELement> e = velmora::ParseEIDCardData(doc);
    ASSERT_EQ(e.size(), 6u);
    const char* order[][2] = {
        {"id", "surname"},       {"id", "gender"},        {"id", ""}, {"carddata", "document_type"},
        {"photo", "PHOTO_FILE"}, {"certificates", "cert"}};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].sCategory, order[i][0]) << i;
        EXPECT_EQ(e[i].sLabel, order[i][1]) << i;
    }
    EXPECT_EQ(e[0].sValue, "Voorbeeld");
    EXPECT_FALSE(e[0].isRaw || e[0].isHex) << "missing flags read as false";
    EXPECT_EQ(e[1].sValue, "") << "a value that is no text is empty";
    EXPECT_FALSE(e[1].isRaw || e[1].isHex) << "flags that are no booleans read as false";
    EXPECT_EQ(e[2].sValue, "no label");
    EXPECT_TRUE(e[4].isRaw);
    EXPECT_TRUE(e[5].isRaw && e[5].isHex);
}

TEST(EidDocument, InvalidUtf8EmptiesOnlyThatValue)
{
    const std::string doc =
        "{\"id\": [{\"label\": \"surname\", \"value\": \"Vo\xFF"
        "rbeeld\"},"
        "{\"label\": \"firstnames\", \"value\": \"Ren\xC3\xA9\"},"
        "{\"label\": \"la\xC0\xAF"
        "bel\", \"value\": \"kept\"},"
        "{\"label\": \"nationality\", \"value\": \"\xED\xA0\x80\"}]}";
    const std::vector<velmora::TBrelmEIDDataELement> e = velmora::ParseEIDCardData(doc);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].sValue, "");
    EXPECT_EQ(e[1].sValue, "Ren\xC3\xA9");
    EXPECT_EQ(e[2].sLabel,
              "la\xEF\xBF\xBD\xEF\xBF\xBD"
              "bel");
    EXPECT_EQ(e[2].sValue, "kept");
    EXPECT_EQ(e[3].sValue, "") << "an encoded surrogate is not UTF-8";

    for (const std::string& bad :
         {std::string("not json"), std::string("[1,2]"), std::string("\"text\""),
          std::string("{\"id\": [{\"label\": \"a\""), std::string(""), std::string("\xFF\xFE{}")})
        EXPECT_TRUE(velmora::ParseEIDCardData(bad).empty()) << bad;
}

TEST_F(EidValues, LabelsBecomeTheProgramsKeysAndRawElementsStayOut)
{
    velmora::TScanEIDResultHandler h = handlerFor(eid_docs::card(Person{}));
    EXPECT_TRUE(h.isvalid());
    const std::pair<const char*, const char*> expected[] = {
        {"firstname", "Anna Maria"},
        {"lastname", "Voorbeeld"},
        {"nationalityname", "Belg"},
        {"personalnumber", "80031512361"},
        {"birthdate", "15 MAAR 1980"},
        {"expirationdate", "12.06.2029"},
        {"issuedate", "12.06.2019"},
        {"issuername", "Gent"},
        {"documentnumber", "591000123456"},
        {"location_of_birth", "Gent"},
        {"address_zip", "9000"},
        {"chip_number", "A0B1C2D30001A1B2C3D4E5F601020304"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(h.findValue(key), value) << key;
    EXPECT_EQ(h.values().count("PHOTO_FILE"), 0u) << "raw elements are kept but not named";
    EXPECT_EQ(h.values().count("date_of_birth"), 0u);
    EXPECT_NE(reader->getElementByLabel("PHOTO_FILE"), nullptr);

    // Other keys: the second key, else what the caller held.
    EXPECT_EQ(h.findValue("nosuch", "lastname"), "Voorbeeld");
    EXPECT_EQ(h.findValue("nosuch", "nosuch2", "held"), "held");
    EXPECT_EQ(h.findValue("code", "", "held"), "eid");
    EXPECT_EQ(h.findDateValue("birthdate"), "15-03-1980");
    EXPECT_EQ(h.findDateValue("nosuch", "expirationdate"), "12-06-2029");
    EXPECT_EQ(h.findDateValue("nosuch", "", "01.02.2003"), "01-02-2003");
    EXPECT_EQ(h.findDateValue("lastname"), "") << "not a date";
    EXPECT_EQ(ymd(h.dob()), "1980-3-15");
}

TEST_F(EidValues, AgeAndGenderOfCardsInEveryForm)
{
    struct Case {
        const char* birth;
        const char* gender;
        const char* age;
        const char* code;
    };
    // Today is 1 June 2024.
    const Case cases[] = {
        {"15 MAAR 1980", "M", "44", "M"},
        {"15 mars 1980", "V", "44", "F"},
        {"21 JUIL 2001", "W", "22", "F"},
        {"03 DEZ 1975", "F", "48", "F"},
        {"09.11.1989", "m", "34", "M"},
        {"01 JUIN 2006", "v", "18", "F"},
        {"02 JUN 2006", "M", "17", "M"},
        {"01 JAN 2015", "F", "9", "F"},
        {"15 MAR 1980", "M", "?", "M"},
        {"31 FEB 2000", "X", "?", "X"},
        {"", "", "?", "X"},
        {"garbage", "?", "?", "X"},
    };
    for (const Case& c : cases) {
        Person p;
        p.birth = c.birth;
        p.gender = c.gender;
        velmora::TScanEIDResultHandler h = handlerFor(eid_docs::card(p));
        EXPECT_EQ(h.findValue("age"), c.age) << c.birth;
        EXPECT_EQ(h.findValue("gendercode", "sex"), c.code) << c.gender;
    }
}

TEST_F(EidValues, BadCardsGiveNoAgeAndNothingOfAnEarlierCard)
{
    // An earlier card with every value.
    velmora::TScanEIDResultHandler good = handlerFor(eid_docs::card(Person{}));
    ASSERT_EQ(good.findValue("age"), "44");

    Person noBirth;
    noBirth.first = "Piet";
    noBirth.withBirth = false;
    Person noGender;
    noGender.withGender = false;
    noGender.birth = "07 OKT 1990";

    struct Case {
        std::string name, doc, age, gender, firstname;
        int32_t elements;
    };
    const std::string twice = R"({"id": [{"label": "date_of_birth", "value": "01 JAN 1950"},
        {"label": "firstnames", "value": "Eerste"}, {"label": "date_of_birth", "value": "01 JAN 2010"},
        {"label": "firstnames", "value": "Tweede"}, {"label": "gender", "value": "M"}]})";
    const Case cases[] = {
        {"no birth date", eid_docs::card(noBirth), "?", "F", "Piet", -1},
        {"no gender", eid_docs::card(noGender), "33", "X", "Anna Maria", -1},
        {"not JSON", "this is no JSON {", "?", "X", "", 0},
        {"empty data", "", "?", "X", "", 0},
        {"a label twice: the later holds", twice, "14", "M", "Tweede", 5},
    };
    for (const Case& c : cases) {
        // Each document follows the good card without a "reading started"
        // event in between: none of the good card's values may survive.
        handlerFor(eid_docs::card(Person{}));
        velmora::TScanEIDResultHandler h = [&]() -> TScanEIDResultHandler {
            try {
                return handlerFor(c.doc);
            } catch (...) {
                ADD_FAILURE() << c.name << ": threw";
                return TScanEIDResultHandler(reader.get());
            }
        }();
        EXPECT_EQ(h.findValue("age"), c.age) << c.name;
        EXPECT_EQ(h.findValue("gendercode", "sex"), c.gender) << c.name;
        EXPECT_EQ(h.findValue("firstname"), c.firstname) << c.name;
        EXPECT_EQ(h.isvalid(), c.elements != 0) << c.name;
        if (c.elements >= 0) {
            EXPECT_EQ(reader->ElementCount(), c.elements) << c.name;
        }
    }
    // Not JSON leaves nothing at all of the earlier card.
    handlerFor(eid_docs::card(Person{}));
    velmora::TScanEIDResultHandler none = handlerFor("<xml/>");
    EXPECT_TRUE(none.values().empty());
    EXPECT_TRUE(reader->getPhotoData().isEmpty());
}

TEST_F(EidValues, PhotoDecodesWithOrWithoutLineBreaks)
{
    const QByteArray jpeg = eid_docs::jpegBytes(40, 50);
    QByteArray seen;
    for (bool lines : {false, true}) {
        Person p;
        p.photo = "  " + eid_docs::base64(jpeg, lines) + "\r\n ";
        velmora::TScanEIDResultHandler h = handlerFor(eid_docs::card(p));
        EXPECT_EQ(reader->getPhotoData(), jpeg) << lines;
        const QImage photo = velmora::decodeBoundedJpeg(reader->getPhotoData(), velmora::kEidPhotoBounds);
        EXPECT_EQ(photo.size(), QSize(40, 50)) << lines;
    }

    // No photo: no element, an empty value, fewer than 11 bytes, bytes that
    // are no JPEG (a PNG is not taken for one).
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    }
    struct Case {
        const char* name;
        std::string photo;
        bool bytes;
    };
    // A progressive JPEG of thousands of scans: each a pass over the
    // picture, seconds of work; refused from its headers.
    QByteArray manyScans;
    {
        QBuffer buffer(&manyScans);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(QImage(64, 64, QImage::Format_RGB32));
    }
    const qsizetype lastScan = manyScans.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const QByteArray scan = manyScans.mid(lastScan, manyScans.size() - 2 - lastScan);
    manyScans.chop(2);
    for (int i = 0; i < 5000; ++i) manyScans += scan;
    manyScans += QByteArray("\xFF\xD9", 2);
    const Case cases[] = {{"none", "", false},
                          {"5000 scans", manyScans.toBase64().toStdString(), true},
                          {"blank", " \r\n ", false},
                          {"ten bytes", QByteArray(10, 'x').toBase64().toStdString(), false},
                          {"png", png.toBase64().toStdString(), true},
                          {"garbage", "!!!!not base64 at all!!!!", false}};
    for (const Case& c : cases) {
        Person p;
        p.photo = c.photo;
        velmora::TScanEIDResultHandler h = handlerFor(eid_docs::card(p));
        EXPECT_EQ(!reader->getPhotoData().isEmpty(), c.bytes) << c.name;
        EXPECT_TRUE(velmora::decodeBoundedJpeg(reader->getPhotoData(), velmora::kEidPhotoBounds).isNull())
            << c.name;
    }
}

TEST_F(EidValues, ElementsSurviveTheirJsonForm)
{
    reader->parseCardData(eid_docs::card(Person{}));
    const std::string json = reader->asJSON();
    const int32_t count = reader->ElementCount();
    ASSERT_GT(count, 10);
    EXPECT_NE(json.find("\"cat\": \"id\""), std::string::npos) << json.substr(0, 200);

    velmora::TBrelmEIDReader other;
    velmora::TScanEIDResultHandler h(&other);
    h.fromJSON(json);
    ASSERT_EQ(other.ElementCount(), count);
    for (int32_t i = 0; i < count; ++i) {
        const velmora::TBrelmEIDDataELement* a = reader->getDataElement(i);
        const velmora::TBrelmEIDDataELement* b = other.getDataElement(i);
        EXPECT_EQ(a->sCategory, b->sCategory);
        EXPECT_EQ(a->sLabel, b->sLabel);
        EXPECT_EQ(a->sValue, b->sValue);
        EXPECT_EQ(a->isRaw, b->isRaw);
        EXPECT_EQ(a->isHex, b->isHex);
    }
    EXPECT_EQ(h.findValue("age"), "44");
    EXPECT_EQ(other.getDataElement(count), nullptr);
    EXPECT_EQ(other.getDataElement(-1), nullptr);

    other.fromJSON("{not an array");
    EXPECT_EQ(other.ElementCount(), 0);
}

TEST_F(EidValues, ConsoleLinesCarryNoPersonalData)
{
    ::setenv("BRELM_CONSOLE", "1", 1);
    reader->SetLogEnabled(true);
    const std::string out = captureStdout([&] {
        reader->parseCardData(eid_docs::card(Person{}));
        velmora::TScanEIDResultHandler h(reader.get());
        h.process();
    });
    ::unsetenv("BRELM_CONSOLE");
    EXPECT_NE(out.find("eid cd : "), std::string::npos) << out;
    EXPECT_NE(out.find("firstnames"), std::string::npos) << "labels are fine";
    for (const char* personal :
         {"Anna", "Voorbeeld", "80031512361", "1980", "MAAR", "591000123456", "Kerkstraat"})
        EXPECT_EQ(out.find(personal), std::string::npos) << personal << " in:\n" << out;
}

}  // namespace
