// A provider answers whether it accepts an MRZ text (judging only by its
// shape and a few fixed characters) and builds the parser for it.
#pragma once

#include <memory>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"

class TParserProvider {
public:
    virtual ~TParserProvider() = default;
    virtual bool canParse(const TMrzData& data) = 0;
    // A new parser, owned by the caller; it keeps reading (and correcting) data.
    virtual std::unique_ptr<TMrzBaseParser> performParse(TMrzData& data) = 0;

    bool isExperimental = false;
};
