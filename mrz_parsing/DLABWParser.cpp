#include "mrz_parsing/DLABWParser.h"

TDLABWParser::TDLABWParser(TMrzData& data) : TMrzBaseParser(data) {}
