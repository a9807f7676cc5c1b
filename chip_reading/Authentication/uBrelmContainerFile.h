// The chunked container file the CSCA trust store arrives in: a 20-byte
// header ("ZEKT", version, flags, creation stamp, content kind, chunk bytes)
// followed by chunks of (four-character id, length, data), all numbers
// little-endian. Loading never raises for malformed content: it stops where
// the bytes stop making sense and isValid tells the outcome.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// Four 8-bit characters; a shorter identifier is padded with zero bytes.
using TZEKTID = std::array<char, 4>;
TZEKTID makeZEKTID(std::string_view id);

struct TZEKTFileHeader {
    TZEKTID ID{'Z', 'E', 'K', 'T'};
    uint16_t Version = 0;
    uint16_t Flags = 0;
    uint32_t Created = 0;
    TZEKTID SUBID{' ', ' ', ' ', ' '};
    uint32_t Size = 0;  // chunk bytes after the header, chunk headers included
};
inline constexpr std::size_t kZEKTHeaderSize = 20;
inline constexpr std::size_t kZEKTChunkHeaderSize = 8;

struct TBrelmContainerChunk {
    TZEKTID ID{};
    uint32_t Size = 0;  // the length of Data
    std::vector<uint8_t> Data;
};

// Inflated data beyond this many bytes is refused: the container comes from
// a file anyone with write access to the program's folder may replace.
inline constexpr std::size_t kMaxInflatedSize = 64u * 1024u * 1024u;

// Data that is no zlib stream, or inflates beyond the cap.
class EDecompressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TBrelmContainerFile {
public:
    TBrelmContainerFile();
    virtual ~TBrelmContainerFile();
    TBrelmContainerFile(const TBrelmContainerFile&) = delete;
    TBrelmContainerFile& operator=(const TBrelmContainerFile&) = delete;

    // Header back to the defaults, no chunks.
    void clearCunks();
    // Throws std::runtime_error when the file cannot be opened.
    void LoadFromFile(const std::string& fn);
    void LoadFromStream(std::istream& aStream);
    void LoadFromBytes(const std::vector<uint8_t>& bytes);

    bool isValid() const;
    bool hasChunk(std::string_view cid) const;
    // The first chunk with that identifier (cut to four bytes, zero-padded); nullptr when none.
    const TBrelmContainerChunk* getChunk(std::string_view cid) const;
    // Appends a chunk with a copy of data, zlib-compressed first when zip.
    void addChunk(std::string_view id, const std::vector<uint8_t>& data, bool zip);

    // The whole file: the header as it stands, with Size set to the chunks' bytes.
    std::vector<uint8_t> SaveToBytes();

    const std::vector<std::unique_ptr<TBrelmContainerChunk>>& Chunks() const { return fChunks; }
    const TZEKTFileHeader& Header() const { return fHeader; }
    TZEKTFileHeader& Header() { return fHeader; }

    // zlib format (window bits 15), default level.
    static std::vector<uint8_t> compress(const std::vector<uint8_t>& data);
    // Inflates zlib-format data; throws EDecompressionError for data that is
    // not a whole zlib stream or inflates to more than maxSize bytes.
    static std::vector<uint8_t> decompress(const std::vector<uint8_t>& data,
                                           std::size_t maxSize = kMaxInflatedSize);

private:
    std::vector<std::unique_ptr<TBrelmContainerChunk>> fChunks;
    TZEKTFileHeader fHeader;
};

}  // namespace sorvane
