// In-process parsing for the ICAO parser tests: the registry chooses, the
// chosen parser answers its document. "Today" is fixed and the parameters
// are back at their defaults for every test.
#pragma once

#include "tests/mrz_parsing/parser_test_support.h"

namespace icao {

using json = nlohmann::ordered_json;

using parser_test::checkDigitIds;
using parser_test::checkItem;
using parser_test::failedCheckDigits;
using parser_test::fixToday;
using parser_test::memberNames;
using parser_test::Parsed;
using parser_test::parseText;
using IcaoTest = parser_test::ParserTest;

}  // namespace icao
