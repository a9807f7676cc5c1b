// Any bytes as an eID card data document, then everything the program makes
// of the card's values: the renamed values, the age, the gender code, the
// dates in the eID's own form. Nothing may crash; a date that is given is a
// calendar date; the gender code is M, F or X; and the values written as
// JSON and read back give the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uScanEIDResultHandler.h"
#include "fuzz/fuzz_checks.h"
#include "platform/clock.h"

using namespace velmora;

using namespace fuzzcheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fixToday();
    // Kept for the whole run and never destroyed: a reader loads the eID
    // library from its folder when one lies there (a build of every target
    // puts it beside this program), and its destructor ends that library,
    // whose own statics may already be gone when the process exits.
    static TBrelmEIDReader& reader = *std::make_unique<TBrelmEIDReader>().release();
    static TBrelmEIDReader& copy = *std::make_unique<TBrelmEIDReader>().release();
    const std::string text(reinterpret_cast<const char*>(data), size);

    requireDateOrNone(TScanEIDResultHandler::parseEIDDate(text));
    const std::string gender = TScanEIDResultHandler::convertGenderCode(text);
    require(gender == "M" || gender == "F" || gender == "X");

    reader.parseCardData(text);
    TScanEIDResultHandler values(&reader);
    values.process();
    for (const auto& [key, value] : values.values()) {
        (void)values.findValue(key);
        const std::string date = values.findDateValue(key, "birthdate");
        require(date.empty() || date.size() == 10);
    }
    for (const char* key : {"age", "gendercode", "code", "birthdate", "expirydate", "cardtype"})
        (void)values.findValue(key, "firstname", "current");
    requireDateOrNone(values.dob());
    const std::string age = values.findValue("age");
    require(age == "?" || (!age.empty() && age.find_first_not_of("-0123456789") == std::string::npos));

    const std::string json = values.asJSON();
    TScanEIDResultHandler again(&copy);
    again.fromJSON(json);
    // The JSON writer replaces invalid UTF-8, so the first writing may
    // change a value; from then on the values stay as they are.
    require(again.asJSON() == json);
    return 0;
}
