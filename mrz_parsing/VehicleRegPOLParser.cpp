/*
 * Picks the Polish registration parser by line count. Both layouts read only the common header and
 * note that parsing is incomplete.
 */
#include "mrz_parsing/VehicleRegPOLParser.h"

#include "mrz_parsing/ParserProvider.h"
#include "mrz_parsing/VehicleRegPOLParser2x38.h"
#include "mrz_parsing/VehicleRegPOLParser3x38.h"

namespace lintara {

TVehicleRegPOLParser::TVehicleRegPOLParser(TMrzData& data) : TVehicleRegParser(data)
{
    // Every Polish parse carries this issue.
    addIssue("Parser not fully implemented yet");
}

std::unique_ptr<TMrzBaseParser> buildVehicleRegPOLParser(TMrzData& data)
{
    // Any line count other than two or three yields nullptr.
    switch (data.LineCount()) {
        case 2:
            return std::make_unique<TVehicleRegPOLParser2x38>(data);
        case 3:
            return std::make_unique<TVehicleRegPOLParser3x38>(data);
        default:
            return nullptr;
    }
}

std::unique_ptr<TParserProvider> makeVehicleRegPOLProvider()
{
    return std::make_unique<TPPVHREGPOL>(&buildVehicleRegPOLParser);
}

}  // namespace lintara
