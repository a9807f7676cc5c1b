#include "mrz_parsing/MrzParserHandler.h"

#include <string>

#include "mrz_parsing/MrzSettings.h"

namespace lintara {

TMrzParserHandler::TMrzParserHandler()
{
    const auto table = parserProviderTable();
    fAvailableParsers.reserve(table.size());
    for (const auto& entry : table)
        if (entry.make) addProvider(entry.make(), entry.experimental);
}

TMrzParserHandler::TMrzParserHandler(TEmpty) {}

void TMrzParserHandler::addProvider(std::unique_ptr<TParserProvider> provider, bool experimental)
{
    if (!provider) return;
    provider->isExperimental = experimental;
    fAvailableParsers.push_back(std::move(provider));
}

std::unique_ptr<TMrzBaseParser> TMrzParserHandler::choose(TMrzData& data)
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

std::unique_ptr<TMrzBaseParser> TMrzParserHandler::parseData(TMrzData& data)
{
    std::unique_ptr<TMrzBaseParser> parser = choose(data);
    if (parser || !mrzHasShape(data, 2, 30)) return parser;

    // The text is parsed as it is first, so a document of two lines of 30
    // (the Swiss licence) reaches its own parser; only a text that none
    // takes is read as a two-line zone whose lines were cut short.
    const std::vector<std::string> original = data.lines();
    const std::string fillers(14, '<');
    for (int32_t i = 0; i < 2; ++i) data.SetLine(i, original[static_cast<size_t>(i)] + fillers);
    parser = choose(data);
    if (!parser)
        for (int32_t i = 0; i < 2; ++i) data.SetLine(i, original[static_cast<size_t>(i)]);
    return parser;
}

}  // namespace lintara
