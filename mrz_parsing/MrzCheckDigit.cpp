#include "mrz_parsing/MrzCheckDigit.h"

bool checkDigitMatches(const TMRZCheckDigit& record)
{
    return record.calcCD.size() == 1 && record.readCD == record.calcCD;
}
