// The files of an EU driving licence (ISO/IEC 18013-2): EF.COM, DG1 to DG16
// and EF.SOD with their tags, file identifiers and classes.
#pragma once

#include "chip_reading/lds/lds_file_table.h"

namespace sorvane {

TLDSFileTable eudlFileTable();

}  // namespace sorvane
