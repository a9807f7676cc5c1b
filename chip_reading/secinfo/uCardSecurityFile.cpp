// TCardSecurityFile only keeps its bytes; this unit carries its header.
#include "chip_reading/secinfo/uCardSecurityFile.h"
