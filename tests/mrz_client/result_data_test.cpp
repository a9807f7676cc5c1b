// The data classes of the result document, and how a result hands them out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "mrz_client/uLintaraHandler.h"
#include "mrz_client/uLintaraResultData.h"
#include "test_docs.h"

using nlohmann::ordered_json;

namespace {

TEST(LintaraResultData, TypedMembersOfAPassport)
{
    // fromJsonText reads a whole result document into typed members. Members absent from the
    // document keep their defaults, as Line_2 does for this two-line passport.
    const auto d = lintara::TLintaraResultData::fromJsonText(readDoc("td3_icao_example.json"));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->valid);
    EXPECT_FALSE(d->parserexperimental);
    EXPECT_EQ(d->typeid_, 4);
    EXPECT_EQ(d->parsertype, "TD3");
    EXPECT_EQ(d->nfctype, 1);
    EXPECT_EQ(d->nfctypeid, "NFC_ICAO");
    EXPECT_EQ(d->lines, 2);
    EXPECT_EQ(d->Line_0, "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<");
    EXPECT_EQ(d->Line_1, "L898902C36UTO7408122F1204159ZE184226B<<<<<10");
    EXPECT_EQ(d->Line_2, "");
    EXPECT_EQ(d->charperline, 44);
    EXPECT_EQ(d->charcount, 44);
    // rawinput keeps the input as it was given, line break included. Line_0 and Line_1 hold the
    // lines without it.
    EXPECT_EQ(d->rawinput.back(), '\n');
    EXPECT_FALSE(d->wascorrected);
    EXPECT_EQ(d->refugeedoccode, "N/A");
    // overallstateid is FAILED although cdsok and kmrzok are true below. The doc-valid-period
    // check in checks is FAILED too.
    EXPECT_EQ(d->overallstateid, "FAILED");
    EXPECT_EQ(d->overallstateint, 0);

    // Array members keep the document's order, so the index picks the same element the document
    // lists at that place.
    ASSERT_EQ(d->rawparts.size(), 14u);
    EXPECT_EQ(d->rawparts[9].id, "sex");
    EXPECT_EQ(d->rawparts[9].val, "F");
    EXPECT_EQ(d->rawparts[9].line, 2);
    EXPECT_EQ(d->rawparts[9].pos, 21);
    EXPECT_EQ(d->rawparts[9].len, 1);

    // Each check digit item keeps both the digit read from the text and the one calculated, and
    // match tells whether they agree.
    ASSERT_EQ(d->checkdigits.size(), 5u);
    EXPECT_EQ(d->checkdigits[1].id, "dob");
    EXPECT_EQ(d->checkdigits[1].name, "Date of Birth");
    EXPECT_EQ(d->checkdigits[1].data, "740812");
    EXPECT_EQ(d->checkdigits[1].read, "2");
    EXPECT_EQ(d->checkdigits[1].calc, "2");
    EXPECT_TRUE(d->checkdigits[1].match);

    ASSERT_TRUE(d->status.has_value());
    EXPECT_TRUE(d->status->cdsok);
    EXPECT_TRUE(d->status->kmrzok);
    EXPECT_EQ(d->status->kmrz, "L898902C3674081221204159");

    ASSERT_TRUE(d->data.has_value());
    EXPECT_EQ(d->data->age, 49);
    EXPECT_EQ(d->data->birthdate, "12-08-1974");
    EXPECT_EQ(d->data->gendercode, "F");
    EXPECT_EQ(d->data->initials, "A.M.");
    EXPECT_EQ(d->data->documentsubcode, "<");
    EXPECT_EQ(d->data->pin, "");  // not in this document

    ASSERT_EQ(d->checks.size(), 2u);
    EXPECT_EQ(d->checks[1].uid, "doc-valid-period");
    EXPECT_EQ(d->checks[1].state, "FAILED");
    EXPECT_EQ(d->checks[1].stateint, 0);
    ASSERT_EQ(d->details.size(), 7u);
    // A header row in details carries stateint -1 and no state of its own.
    EXPECT_TRUE(d->details[0].isheader);
    EXPECT_EQ(d->details[0].stateint, -1);
    EXPECT_EQ(d->details[1].subtitle, "Passport (2x44)");
    EXPECT_EQ(d->details[6].info, "Read: 1, Calc: 1");
    EXPECT_EQ(d->details[6].stateid, "SUCCESS");
    EXPECT_TRUE(d->notes.empty());
}

TEST(LintaraResultData, MembersTheDocumentSpellsOtherwise)
{
    // The visa writes "numerofpersons" and "dateofbirth": the data classes
    // leave their fields empty, the JSON look-ups still find them.
    lintara::TLintaraResult r(readDoc("aus_visa.json"));
    const lintara::TLintaraResultData* d = r.ResultData();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->data.has_value());
    EXPECT_EQ(d->data->numberofpersons, 0);
    EXPECT_EQ(d->data->birthdate, "");
    // Members spelt as the data class expects are still filled from the same object.
    EXPECT_EQ(d->data->visanumber, "123456789");
    EXPECT_EQ(d->data->classes, "TU");
    EXPECT_EQ(d->data->passportnumber, "L898902C3");
    EXPECT_EQ(d->notes, std::vector<std::string>{"Visa class TU"});
    EXPECT_TRUE(d->parserexperimental);

    // findValue and dataValue read the document's JSON, not the data classes. So any member name
    // the document actually holds is found, misspelt or not.
    EXPECT_EQ(r.findValue("numerofpersons"), "2");
    EXPECT_EQ(r.dataValue("dateofbirth"), "12-08-1974");
    EXPECT_EQ(r.findValue("birthdate", "dateofbirth"), "12-08-1974");
    EXPECT_EQ(r.DateOfBirth(), 0);  // reads "birthdate" only
}

TEST(LintaraResultData, AnErrorDocumentHasNoStatusOrData)
{
    // ResultData builds data objects even from an error document. Only valid, the absent optionals
    // and the empty arrays set it apart.
    lintara::TLintaraResult r(readDoc("error_200.json"));
    const lintara::TLintaraResultData* d = r.ResultData();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->valid);
    EXPECT_FALSE(d->status.has_value());
    EXPECT_FALSE(d->data.has_value());  // "data" is an array here
    EXPECT_TRUE(d->rawparts.empty());
    // With no "lines" member in an error document, lines keeps its default of 0.
    EXPECT_EQ(d->lines, 0);
    // Made once, then the same object.
    EXPECT_EQ(r.ResultData(), d);
}

TEST(LintaraResultData, MembersOfAnotherTypeKeepTheirDefaults)
{
    // Each member given the wrong JSON type keeps its default. valid given 1 stays false, lines
    // given "2" stays 0, and status given a string stays absent.
    const ordered_json doc = {
        {"valid", 1},
        {"lines", "2"},
        {"docidname", 12},
        {"wascorrected", "true"},
        {"notes", {"a", 5, true}},
        {"checkdigits", {1, "x", {{"id", "docnum"}, {"match", "yes"}}}},
        {"rawparts", "none"},
        {"status", "ok"},
        {"data", {{"age", "abc"}, {"numberofpersons", 1e12}, {"lastname", nullptr}, {"firstname", {1, 2}}}},
        {"charcount", 4294967296LL},
        {"typeid", -3},
        {"nfctype", 2.5},
    };
    // fromJson takes an already parsed object and returns a value. fromJsonText returns a pointer,
    // which is null for unusable text.
    const lintara::TLintaraResultData d = lintara::TLintaraResultData::fromJson(doc);
    EXPECT_FALSE(d.valid);
    EXPECT_EQ(d.lines, 0);
    // A text member takes the text of a number: 12 becomes "12".
    EXPECT_EQ(d.docidname, "12");
    EXPECT_FALSE(d.wascorrected);
    // Each element of notes becomes text: 5 becomes "5" and true becomes "true".
    EXPECT_EQ(d.notes, (std::vector<std::string>{"a", "5", "true"}));
    // Of the three checkdigits elements, only the object is kept, and the number and the text are
    // dropped. Its match, given as the text "yes", stays false.
    ASSERT_EQ(d.checkdigits.size(), 1u);
    EXPECT_EQ(d.checkdigits[0].id, "docnum");
    EXPECT_FALSE(d.checkdigits[0].match);
    EXPECT_TRUE(d.rawparts.empty());
    EXPECT_FALSE(d.status.has_value());
    ASSERT_TRUE(d.data.has_value());
    // The same rules hold inside data. "abc" leaves age at 0 and the floating 1e12 leaves
    // numberofpersons at 0. A null or an array leaves a text member empty.
    EXPECT_EQ(d.data->age, 0);
    EXPECT_EQ(d.data->numberofpersons, 0);
    EXPECT_EQ(d.data->lastname, "");
    EXPECT_EQ(d.data->firstname, "");
    EXPECT_EQ(d.charcount, 0);  // does not fit 32 bits
    EXPECT_EQ(d.typeid_, -3);
    // Integer members take only integers: -3 is kept, but 2.5 is not.
    EXPECT_EQ(d.nfctype, 0);
}

TEST(LintaraResultData, AsjsonWritesTheSameNamesBack)
{
    const auto d = lintara::TLintaraResultData::fromJsonText(readDoc("td3_icao_example.json"));
    ASSERT_NE(d, nullptr);
    const std::string text = d->asjson();
    const ordered_json j = ordered_json::parse(text);
    // asjson writes fields under the document's spellings, so Line_0 goes out as "line-0" and
    // typeid_ as "typeid".
    EXPECT_EQ(j["line-0"], d->Line_0);
    EXPECT_EQ(j["typeid"], 4);
    EXPECT_EQ(j["data"]["age"], 49);
    // Every data member is written, including those the passport lacked, so numberofpersons
    // appears as 0.
    EXPECT_EQ(j["data"]["numberofpersons"], 0);
    EXPECT_EQ(j["status"]["kmrz"], "L898902C3674081221204159");
    EXPECT_EQ(j["rawparts"][5]["len"], 15);
    EXPECT_EQ(j["details"][0]["isheader"], true);

    // Read back, the data objects are the same.
    const auto again = lintara::TLintaraResultData::fromJsonText(text);
    ASSERT_NE(again, nullptr);
    // Comparing the toJson forms checks every member at once, not only the few probed above.
    EXPECT_EQ(again->toJson(), d->toJson());

    // Absent objects are written as null and read back as absent.
    const auto error = lintara::TLintaraResultData::fromJsonText(readDoc("error_200.json"));
    const ordered_json e = error->toJson();
    EXPECT_TRUE(e["status"].is_null());
    EXPECT_TRUE(e["data"].is_null());
    EXPECT_FALSE(lintara::TLintaraResultData::fromJsonText(error->asjson())->data.has_value());

    // Non-ASCII comes out escaped.
    lintara::TLintaraResultData named;
    named.data.emplace();
    named.data->issuername = "C\xc3\xb4te d'Ivoire";
    EXPECT_NE(named.asjson().find("C\\u00f4te"), std::string::npos);

    // Text that is not a JSON object gives null, never an object full of defaults. An array and
    // empty text are two such cases.
    EXPECT_EQ(lintara::TLintaraResultData::fromJsonText("[]"), nullptr);
    EXPECT_EQ(lintara::TLintaraResultData::fromJsonText(""), nullptr);
}

TEST(LintaraResultData, CreateByRefAndKillref)
{
    auto data = lintara::TLintaraResultData::fromJsonText(readDoc("td3_icao_example.json"));
    ASSERT_NE(data, nullptr);
    lintara::TLintaraResultData* const objects = data.get();

    // The result takes ownership of the objects and hands back that very object from ResultData.
    auto result = lintara::TLintaraResult::CreateByRef(std::move(data));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->IsValid());
    EXPECT_EQ(result->ResultData(), objects);
    // The document is read from the objects' JSON text.
    EXPECT_EQ(result->ParserType(), "TD3");
    EXPECT_EQ(result->KMRZ(), "L898902C3674081221204159");
    EXPECT_EQ(result->CDsCount(), 5);
    EXPECT_EQ(result->findValue("gendercode", "sex"), "F");
    EXPECT_EQ(result->dataValue("age"), "49");

    // Detached, the objects outlive the result; the result makes new ones.
    std::unique_ptr<lintara::TLintaraResultData> kept = result->killref();
    EXPECT_EQ(kept.get(), objects);
    // After killref, ResultData builds a new object from the result's own document. Its content
    // equals the detached one's.
    lintara::TLintaraResultData* fresh = result->ResultData();
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, objects);
    EXPECT_EQ(fresh->toJson(), kept->toJson());
    result.reset();
    // kept is still usable after the result is gone, because killref handed ownership back to the
    // caller.
    EXPECT_EQ(kept->data->age, 49);

    // Nothing to take: an invalid result.
    EXPECT_FALSE(lintara::TLintaraResult::CreateByRef(nullptr)->IsValid());
}

}  // namespace
