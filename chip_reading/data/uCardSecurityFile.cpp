// TCardSecurityFile only keeps its bytes; this unit carries its header.
#include "chip_reading/data/uCardSecurityFile.h"
