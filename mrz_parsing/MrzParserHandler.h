// Parser choice: the providers in a fixed order; the first that accepts a
// text builds its parser. Experimental providers take part only while the
// parameter enableexperimental is on. The exported parse makes one handler
// per parse.
#pragma once

#include <memory>
#include <vector>

#include "mrz_parsing/MrzBaseParser.h"
#include "mrz_parsing/MrzData.h"
#include "mrz_parsing/ParserProvider.h"

namespace lintara {

class TMrzParserHandler {
public:
    // Registers the document providers of parserProviderTable, in its order.
    TMrzParserHandler();
    // An empty registry that only addProvider fills.
    struct TEmpty {};
    explicit TMrzParserHandler(TEmpty);

    void addProvider(std::unique_ptr<TParserProvider> provider, bool experimental);

    // The parser of the first accepting provider, with its experimental flag
    // set and postParse run; none when no provider accepts. The data must
    // outlive the parser. The text is taken as it is: two lines of 30 that
    // no provider accepts have no parser (they are never padded).
    std::unique_ptr<TMrzBaseParser> parseData(TMrzData& data);

    const std::vector<std::unique_ptr<TParserProvider>>& providers() const { return fAvailableParsers; }

private:
    std::unique_ptr<TMrzBaseParser> choose(TMrzData& data);

    std::vector<std::unique_ptr<TParserProvider>> fAvailableParsers;
};

}  // namespace lintara
