/*
 * Helpers over data-group lists: a linear membership test, and a sort that works on the caller's
 * own copy.
 */
#include "chip_reading/lds/uComFileBase.h"

#include <algorithm>

namespace sorvane {

bool dgListContains(const TComDGList& list, int32_t value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

TComDGList sortedDGList(TComDGList list)
{
    std::sort(list.begin(), list.end());
    return list;
}

}  // namespace sorvane
