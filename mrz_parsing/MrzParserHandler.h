// Parser choice: the providers in a fixed order; the first that accepts a
// text builds its parser. Experimental providers take part only while the
// parameter enableexperimental is on.
#pragma once

#include <memory>
#include <vector>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/ParserProvider.h"

class TMrzParserHandler {
public:
    // Registers the document providers in their order of precedence.
    TMrzParserHandler();

    void addProvider(std::unique_ptr<TParserProvider> provider, bool experimental);

    // The parser of the first accepting provider, with its experimental flag
    // set and postParse run; none when no provider accepts. The data must
    // outlive the parser.
    std::unique_ptr<TMrzBaseParser> parseData(TMrzData& data);

private:
    std::vector<std::unique_ptr<TParserProvider>> fAvailableParsers;
};
