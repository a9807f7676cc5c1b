// The parts of the document readers that follow from a family's file table
// and read settings alone, so the passport and licence readers share them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "chip_reading/access/uAPDUs.h"
#include "chip_reading/lds/lds_file_table.h"
#include "chip_reading/reader/uMrtdReader.h"
#include "chip_reading/tlv/chip_data_error.h"

namespace sorvane {

// The tag of data group 1 to 16; -1 otherwise.
int32_t familyDG2TAG(TLDSFileTable table, int32_t dg);
// The file identifier of a tag of the table, else `fallback`.
TFileId familyTag2fid(TLDSFileTable table, int32_t tag, TFileId fallback);
// The data group of a file identifier's low byte (01 to 10); 255 for
// EF.COM, EF.SOD and anything else. The high byte is not looked at.
uint8_t familyDGFromfid(TFileId fid);
// The numbers of dgs, in order, whose bit (1 << (n mod 32)) is set in mask
// as a positive value: bit 31 never passes.
TIntArr filterByDGMask(const TIntArr& dgs, int32_t mask);
// SELECT by application name (P2 0C, no Le) and SELECT of the master file.
TISO7816APDU selectByNameAPDU(std::span<const uint8_t> aid);
TISO7816APDU selectMasterFileAPDU();

// Reads EF.COM or EF.SOD and makes its file with T::Create. A failed read
// leaves the read's error; bytes the parser rejects give error 25 with
// `prefix` and the parser's message. None on any failure.
template <class T>
std::unique_ptr<T> readSecurityFile(TMRTDReader& reader, TFileId fid, const std::string& title,
                                    const std::string& prefix, bool noprogress, TTagError& error)
{
    const TTLVByteArray bytes = reader.selectFileAndRead(fid, error, title, noprogress);
    if (error.isError()) return nullptr;
    if (bytes.empty()) {
        error = newTagError(tetCantReadFileToTLVObject, prefix + "no content", -1, -1);
        return nullptr;
    }
    try {
        return T::Create(bytes);
    } catch (const EChipDataError& e) {
        error = newTagError(tetCantReadFileToTLVObject, prefix + e.what(), -1, -1);
        return nullptr;
    }
}

}  // namespace sorvane
