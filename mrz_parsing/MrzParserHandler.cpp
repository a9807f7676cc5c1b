/*
 * Fills the provider registry from the table and turns a text into a parser. parseData hands the
 * text to choose, which asks each provider in registration order and stops at the first one that
 * accepts it.
 */
#include "mrz_parsing/MrzParserHandler.h"

#include <string>

#include "mrz_parsing/MrzSettings.h"

namespace lintara {

TMrzParserHandler::TMrzParserHandler()
{
    // A table row without a maker is skipped, so the registry can hold fewer providers than the
    // table has rows.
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
    // This is read once per parse. While it is off, an experimental provider is passed over even
    // when its rule would accept the text, so a later, more general rule may take that text.
    const bool experimentalAllowed = mrzParams().enableexperimental;
    for (const auto& provider : fAvailableParsers) {
        if (provider->isExperimental && !experimentalAllowed) continue;
        if (!provider->canParse(data)) continue;
        std::unique_ptr<TMrzBaseParser> parser = provider->performParse(data);
        if (parser) {
            parser->setExperimental(provider->isExperimental);
            parser->postParse();
        }
        // The search ends here even when the accepting provider built no parser, and later
        // providers are not asked.
        return parser;
    }
    return nullptr;
}

std::unique_ptr<TMrzBaseParser> TMrzParserHandler::parseData(TMrzData& data)
{
    // The text as read, never padded: completing a scanner's two lines of 30
    // to a passport zone is the program's decision, not the library's.
    return choose(data);
}

}  // namespace lintara
