/*
 * Compares a record's read check character with its single computed character.
 */
#include "mrz_parsing/MrzCheckDigit.h"

namespace lintara {

bool checkDigitMatches(const TMRZCheckDigit& record)
{
    return record.calcCD.size() == 1 && record.readCD == record.calcCD;
}

}  // namespace lintara
