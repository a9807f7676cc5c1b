/*
 * Two-line layout: only the shared Polish constructor runs.
 */
#include "mrz_parsing/VehicleRegPOLParser2x38.h"

namespace lintara {

TVehicleRegPOLParser2x38::TVehicleRegPOLParser2x38(TMrzData& data) : TVehicleRegPOLParser(data) {}

}  // namespace lintara
