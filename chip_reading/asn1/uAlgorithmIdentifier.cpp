// TAlgorithmIdentifier is a plain record; this unit has no code of its own.
#include "chip_reading/asn1/uAlgorithmIdentifier.h"
