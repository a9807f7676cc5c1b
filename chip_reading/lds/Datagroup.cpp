// TDataGroup adds nothing to TTagLDSFile; this unit only carries its header.
#include "chip_reading/lds/Datagroup.h"
