#include "mrz_parsing/MrzParserHandler.h"

#include "mrz_parsing/MrzSettings.h"

TMrzParserHandler::TMrzParserHandler()
{
    // No document parser is registered yet: every valid text finds none.
}

void TMrzParserHandler::addProvider(std::unique_ptr<TParserProvider> provider, bool experimental)
{
    if (!provider) return;
    provider->isExperimental = experimental;
    fAvailableParsers.push_back(std::move(provider));
}

std::unique_ptr<TMrzBaseParser> TMrzParserHandler::parseData(TMrzData& data)
{
    const bool experimentalAllowed = mrzParams().enableexperimental;
    for (const auto& provider : fAvailableParsers) {
        if (provider->isExperimental && !experimentalAllowed) continue;
        if (!provider->canParse(data)) continue;
        std::unique_ptr<TMrzBaseParser> parser = provider->performParse(data);
        if (parser) {
            parser->setExperimental(provider->isExperimental);
            parser->postParse();
        }
        return parser;
    }
    return nullptr;
}
