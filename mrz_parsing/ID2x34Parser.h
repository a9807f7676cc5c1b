// Identity cards with a zone of two lines of 34 characters, a size ICAO does
// not define. This class reads what such cards share (document code, sub
// code, issuer); each national layout derives from it. It has no type of its
// own and is never built by itself.
#pragma once

#include <string>

#include "mrz_parsing/TDParser.h"

namespace lintara {

class TID2x34Parser : public TTDParser {
protected:
    explicit TID2x34Parser(TMrzData& data);

    // verifyCheckDigit, except that check data holding a character outside
    // the MRZ alphabet (a corrected sex code "7" becomes ">") fails the check
    // instead of ending the parse.
    bool verifyOrFail(const std::string& id, const std::string& title, const std::string& data,
                      const std::string& read);
};

}  // namespace lintara
