/*
 * Three-line layout: only the shared Polish constructor runs.
 */
#include "mrz_parsing/VehicleRegPOLParser3x38.h"

namespace lintara {

TVehicleRegPOLParser3x38::TVehicleRegPOLParser3x38(TMrzData& data) : TVehicleRegPOLParser(data) {}

}  // namespace lintara
