#include "mrz_parsing/VehicleRegPOLParser3x38.h"

TVehicleRegPOLParser3x38::TVehicleRegPOLParser3x38(TMrzData& data) : TVehicleRegPOLParser(data) {}
