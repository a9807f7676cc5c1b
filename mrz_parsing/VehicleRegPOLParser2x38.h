// The Polish vehicle registration written in two lines of 38.
#pragma once

#include "mrz_parsing/VehicleRegPOLParser.h"

namespace lintara {

class TVehicleRegPOLParser2x38 : public TVehicleRegPOLParser {
public:
    explicit TVehicleRegPOLParser2x38(TMrzData& data);

    TMRZType mrzType() const override { return TMRZType::VEHICLE_POL_2x38; }
};

}  // namespace lintara
