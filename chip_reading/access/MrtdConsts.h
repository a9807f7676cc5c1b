// ISO/IEC 7816-4 status-word texts: the table the command channel uses to
// describe every status word other than 90 00 in its error records.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace sorvane {

// SW1 -> SW2 -> text.
class TAPDUErrorVals {
public:
    using TInner = std::map<int32_t, std::string>;

    // Stores a whole inner dictionary under sw1, replacing one that was there.
    void addDirect(int32_t sw1, TInner subdict);
    void SetValue(int32_t sw1, int32_t sw2, std::string value);
    // The stored text, or "?" when sw1 or sw2 is not in the table.
    std::string GetValue(int32_t sw1, int32_t sw2) const;

    const std::map<int32_t, TInner>& dict() const { return fDict; }

private:
    std::map<int32_t, TInner> fDict;
};

// The library's table (46 entries under 12 values of SW1), built on first
// use and never changed afterwards, so any thread may read it.
const TAPDUErrorVals& statusWordTable();

// The counting families 61 xx and 6C xx, 64 xx whatever SW2 is, then the
// table; a pair not in it gives "Unknown error - sw1: <dec>, sw2: <dec>".
std::string describeStatusWord(uint8_t sw1, uint8_t sw2);

}  // namespace sorvane
