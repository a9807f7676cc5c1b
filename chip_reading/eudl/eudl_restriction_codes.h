// The driving-licence restriction-code table: 175 fixed rows of a key
// ("code_" + the code in lower case with "." as "_") and its Dutch
// description (the EU harmonised codes with their sub-codes, the national
// codes 100 to 105). The rows are generated (eudl_restriction_codes.cpp).
#pragma once

#include <span>
#include <string_view>

namespace sorvane {

struct TLimitCodeDescs {
    std::string_view code;
    std::string_view desc;
};

// All rows, in the table's order ("code_unknown" first).
std::span<const TLimitCodeDescs> limitCodeDescs();

}  // namespace sorvane
