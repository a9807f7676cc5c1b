#include "app/settings/uVerInfo.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace velmora {

#ifndef VELMORA_VERSION_MAJOR
#define VELMORA_VERSION_MAJOR 0
#define VELMORA_VERSION_MINOR 0
#define VELMORA_VERSION_RELEASE 0
#define VELMORA_VERSION_BUILD 0
#endif

namespace {

constexpr char kSectionName[] = "brelm_version";
constexpr char kMagic[8] = {'B', 'R', 'L', 'M', 'V', 'E', 'R', '1'};

// The fixed version record: most and least significant double words as a
// Windows version resource keeps them (major<<16|minor, release<<16|build).
struct VersionRecord {
    char magic[8];
    uint32_t mostSignificant;
    uint32_t leastSignificant;
};
static_assert(sizeof(VersionRecord) == 16);

__attribute__((section("brelm_version"), used)) const VersionRecord kVersionRecord = {
    {'B', 'R', 'L', 'M', 'V', 'E', 'R', '1'},
    (uint32_t{VELMORA_VERSION_MAJOR} << 16) | uint32_t{VELMORA_VERSION_MINOR},
    (uint32_t{VELMORA_VERSION_RELEASE} << 16) | uint32_t{VELMORA_VERSION_BUILD},
};

template <typename T>
T le(const unsigned char* p)
{
    T v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
    return v;
}

bool readAt(std::ifstream& in, uint64_t fileSize, uint64_t offset, size_t size,
            std::vector<unsigned char>& out)
{
    if (offset > fileSize || size > fileSize - offset) return false;
    out.resize(size);
    in.seekg(static_cast<std::streamoff>(offset));
    return size == 0 || static_cast<bool>(
                            in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size)));
}

TFileVersionWords wordsOf(uint32_t ms, uint32_t ls)
{
    return {static_cast<uint16_t>(ms >> 16), static_cast<uint16_t>(ms & 0xFFFF),
            static_cast<uint16_t>(ls >> 16), static_cast<uint16_t>(ls & 0xFFFF)};
}

}  // namespace

TFileVersionWords BuiltVersionWords()
{
    return wordsOf(kVersionRecord.mostSignificant, kVersionRecord.leastSignificant);
}

TFileVersionWords GetFileVersionWords(const std::string& fileName)
{
    const TFileVersionWords none{0, 0, 0, 0};
    // Only regular files: opening a FIFO or a device could block or never end.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(fileName, ec)) return none;
    std::ifstream in(fileName, std::ios::binary | std::ios::ate);
    if (!in) return none;
    const auto end = in.tellg();
    if (end <= 0) return none;
    const uint64_t fileSize = static_cast<uint64_t>(end);

    // ELF64, little-endian: file header, then the section headers and the
    // section-name table, every offset and size checked against the file.
    std::vector<unsigned char> h;
    if (!readAt(in, fileSize, 0, 64, h)) return none;
    if (std::memcmp(h.data(),
                    "\x7f"
                    "ELF",
                    4) != 0 ||
        h[4] != 2 /*64-bit*/ || h[5] != 1 /*LE*/)
        return none;
    const uint64_t shoff = le<uint64_t>(&h[0x28]);
    const uint16_t shentsize = le<uint16_t>(&h[0x3A]);
    const uint16_t shnum = le<uint16_t>(&h[0x3C]);
    const uint16_t shstrndx = le<uint16_t>(&h[0x3E]);
    if (shentsize < 64 || shnum == 0 || shstrndx >= shnum) return none;

    std::vector<unsigned char> sh;
    if (!readAt(in, fileSize, shoff, size_t{shentsize} * shnum, sh)) return none;
    auto section = [&](size_t i) { return &sh[i * shentsize]; };

    const unsigned char* strHdr = section(shstrndx);
    const uint64_t strOff = le<uint64_t>(strHdr + 0x18);
    const uint64_t strSize = le<uint64_t>(strHdr + 0x20);
    if (strSize > (uint64_t{1} << 24)) return none;
    std::vector<unsigned char> names;
    if (!readAt(in, fileSize, strOff, static_cast<size_t>(strSize), names)) return none;

    for (size_t i = 0; i < shnum; ++i) {
        const unsigned char* s = section(i);
        const uint32_t nameOff = le<uint32_t>(s);
        if (nameOff >= names.size()) continue;
        const size_t room = names.size() - nameOff;
        if (room < sizeof kSectionName ||
            std::memcmp(&names[nameOff], kSectionName, sizeof kSectionName) != 0)
            continue;
        const uint32_t type = le<uint32_t>(s + 4);
        const uint64_t off = le<uint64_t>(s + 0x18);
        const uint64_t size = le<uint64_t>(s + 0x20);
        if (type == 8 /*SHT_NOBITS*/ || size < sizeof(VersionRecord)) return none;
        std::vector<unsigned char> rec;
        if (!readAt(in, fileSize, off, sizeof(VersionRecord), rec)) return none;
        if (std::memcmp(rec.data(), kMagic, sizeof kMagic) != 0) return none;
        return wordsOf(le<uint32_t>(&rec[8]), le<uint32_t>(&rec[12]));
    }
    return none;
}

}  // namespace velmora
