/*
 * Builds the part records of the parsers' tables and the text that names a part in messages.
 */
#include "mrz_parsing/MrzPart.h"

namespace lintara {

TMrzPart newMrzPart(const std::string& id, int32_t line, int32_t offset, TMrzPartCorrentionType corrector,
                    int32_t length)
{
    TMrzPart part;
    part.length = length;
    part.corrector = corrector;
    part.id = id;
    part.line = line;
    part.offset = offset;
    return part;
}

std::string partDescription(const TMrzPart& part)
{
    return "Part , " + part.id + " " + std::to_string(part.line) + " - " + std::to_string(part.offset) +
           " : " + std::to_string(part.length);
}

}  // namespace lintara
