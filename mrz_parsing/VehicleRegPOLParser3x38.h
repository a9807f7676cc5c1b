// The Polish vehicle registration written in three lines of 38.
#pragma once

#include "mrz_parsing/VehicleRegPOLParser.h"

namespace lintara {

class TVehicleRegPOLParser3x38 : public TVehicleRegPOLParser {
public:
    explicit TVehicleRegPOLParser3x38(TMrzData& data);

    TMRZType mrzType() const override { return TMRZType::VEHICLE_POL_3x38; }
};

}  // namespace lintara
