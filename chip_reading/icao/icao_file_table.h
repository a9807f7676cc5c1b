// The files of an ICAO passport or identity card (Doc 9303-10): EF.COM,
// DG1 to DG16 and EF.SOD with their tags, file identifiers and classes.
#pragma once

#include "chip_reading/lds/lds_file_table.h"

namespace sorvane {

TLDSFileTable icaoFileTable();

}  // namespace sorvane
