/*
 * Holds a two-level map from SW1 and SW2 to status-word texts, and builds the library's table from
 * a fixed list of rows on the first call to statusWordTable. describeStatusWord answers the 61, 64
 * and 6C families itself, because their SW2 is a count or is ignored. It looks every other pair up
 * in the table and turns the table's "?" into an "Unknown error" text.
 */
#include "chip_reading/access/MrtdConsts.h"

#include <utility>

namespace sorvane {

void TAPDUErrorVals::addDirect(int32_t sw1, TInner subdict)
{
    // operator[] creates the entry or replaces the whole inner map already stored under sw1.
    fDict[sw1] = std::move(subdict);
}

void TAPDUErrorVals::SetValue(int32_t sw1, int32_t sw2, std::string value)
{
    // Creates the outer entry on first use; a later call for the same pair replaces the text.
    fDict[sw1][sw2] = std::move(value);
}

std::string TAPDUErrorVals::GetValue(int32_t sw1, int32_t sw2) const
{
    const auto outer = fDict.find(sw1);
    // A missing SW1 and a missing SW2 give the same "?" sentinel.
    if (outer == fDict.end()) return "?";
    const auto inner = outer->second.find(sw2);
    return inner == outer->second.end() ? "?" : inner->second;
}

namespace {

TAPDUErrorVals buildStatusWordTable()
{
    struct Row {
        int32_t sw1, sw2;
        const char* text;
    };
    static constexpr Row kRows[] = {
        {0x62, 0x00, "No information given"},
        {0x62, 0x81, "Part of returned data may be corrupted"},
        {0x62, 0x82, "End of file/record reached before reading Le bytes"},
        {0x62, 0x83, "Selected file invalidated"},
        {0x62, 0x84, "FCI not formatted according to ISO7816-4 section 5.1.5"},
        {0x63, 0x00, "No information given"},
        {0x63, 0x81, "File filled up by the last write"},
        {0x63, 0x82, "Card Key not supported"},
        {0x63, 0x83, "Reader Key not supported"},
        {0x63, 0x84, "Plain transmission not supported"},
        {0x63, 0x85, "Secured Transmission not supported"},
        {0x63, 0x86, "Volatile memory not available"},
        {0x63, 0x87, "Non Volatile memory not available"},
        {0x63, 0x88, "Key number not valid"},
        {0x63, 0x89, "Key length is not correct"},
        {0x63, 0x0C, "Counter provided by X (valued from 0 to 15) (exact meaning depending on the command)"},
        {0x65, 0x00, "No information given"},
        {0x65, 0x81, "Memory failure"},
        {0x67, 0x00, "Wrong Length"},
        {0x68, 0x00, "No information given"},
        {0x68, 0x81, "Logical channel not supported"},
        {0x68, 0x82, "Secure messaging not supported"},
        {0x69, 0x00, "No information given"},
        {0x69, 0x81, "Command incompatible with file structure"},
        {0x69, 0x82, "Security status not satisfied"},
        {0x69, 0x83, "Authentication method blocked"},
        {0x69, 0x84, "Referenced data invalidated"},
        {0x69, 0x85, "Conditions of use not satisfied"},
        {0x69, 0x86, "Command not allowed (no current EF)"},
        {0x69, 0x87, "Expected SM data objects missing"},
        {0x69, 0x88, "SM data objects incorrect"},
        {0x6A, 0x00, "No information given"},
        {0x6A, 0x80, "Incorrect parameters in the data field"},
        {0x6A, 0x81, "Function not supported"},
        {0x6A, 0x82, "File not found"},
        {0x6A, 0x83, "Record not found"},
        {0x6A, 0x84, "Not enough memory space in the file"},
        {0x6A, 0x85, "Lc inconsistent with TLV structure"},
        {0x6A, 0x86, "Incorrect parameters P1-P2"},
        {0x6A, 0x87, "Lc inconsistent with P1-P2"},
        {0x6A, 0x88, "Referenced data not found"},
        {0x6B, 0x00, "Wrong parameter(s) P1-P2]"},
        {0x6D, 0x00, "Instruction code not supported or invalid"},
        {0x6E, 0x00, "Class not supported"},
        {0x6F, 0x00, "No precise diagnosis"},
        {0x90, 0x00, "OK"},
    };
    TAPDUErrorVals table;
    // Rows are added in order, so a repeated pair would keep its last text.
    for (const Row& row : kRows) table.SetValue(row.sw1, row.sw2, row.text);
    return table;
}

}  // namespace

const TAPDUErrorVals& statusWordTable()
{
    // A function-local static is initialised once, even under concurrent first calls, and the
    // table is not changed afterwards.
    static const TAPDUErrorVals table = buildStatusWordTable();
    return table;
}

std::string describeStatusWord(uint8_t sw1, uint8_t sw2)
{
    switch (sw1) {
        case 0x61:
            // Example: 61 20 gives "... (32 bytes still available)"; the uint8_t promotes to int,
            // so std::to_string writes decimal.
            return "SW2 indicates the number of response bytes still available - (" + std::to_string(sw2) +
                   " bytes still available)";
        case 0x64:
            return "State of non-volatile memory unchanged (SW2=00, other values are RFU)";
        case 0x6C:
            return "Wrong length Le: SW2 indicates the exact length - (exact length :" + std::to_string(sw2) +
                   ")";
        default:
            break;
    }
    std::string text = statusWordTable().GetValue(sw1, sw2);
    // Example: 6A 89 is not in the table and gives "Unknown error - sw1: 106, sw2: 137".
    if (text == "?") text = "Unknown error - sw1: " + std::to_string(sw1) + ", sw2: " + std::to_string(sw2);
    return text;
}

}  // namespace sorvane
