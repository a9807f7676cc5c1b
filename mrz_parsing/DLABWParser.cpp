/*
 * Builds the Aruban licence parser through the base alone; no parts are read.
 */
#include "mrz_parsing/DLABWParser.h"

namespace lintara {

TDLABWParser::TDLABWParser(TMrzData& data) : TMrzBaseParser(data) {}

}  // namespace lintara
