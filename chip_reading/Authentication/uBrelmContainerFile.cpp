#include "chip_reading/Authentication/uBrelmContainerFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sorvane {

namespace {

uint32_t readLE(const uint8_t* p, int bytes)
{
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

void writeLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

TZEKTID idAt(const uint8_t* p)
{
    TZEKTID id;
    std::memcpy(id.data(), p, id.size());
    return id;
}

void writeId(std::vector<uint8_t>& out, const TZEKTID& id)
{
    out.insert(out.end(), id.begin(), id.end());
}

// Bytes from the stream's position to its end (0 when it cannot tell).
int64_t bytesLeft(std::istream& s)
{
    const auto pos = s.tellg();
    if (pos < 0) return 0;
    s.seekg(0, std::ios::end);
    const auto end = s.tellg();
    s.seekg(pos);
    return end < pos ? 0 : static_cast<int64_t>(end - pos);
}

bool readExactly(std::istream& s, uint8_t* into, std::size_t count)
{
    s.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count));
    return static_cast<std::size_t>(s.gcount()) == count;
}

}  // namespace

TZEKTID makeZEKTID(std::string_view id)
{
    TZEKTID out{};
    std::memcpy(out.data(), id.data(), std::min(id.size(), out.size()));
    return out;
}

TBrelmContainerFile::TBrelmContainerFile()
{
    clearCunks();
}

TBrelmContainerFile::~TBrelmContainerFile() = default;

void TBrelmContainerFile::clearCunks()
{
    fHeader = TZEKTFileHeader{};
    fChunks.clear();
}

void TBrelmContainerFile::LoadFromFile(const std::string& fn)
{
    std::ifstream in(fn, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file " + fn);
    LoadFromStream(in);
}

void TBrelmContainerFile::LoadFromBytes(const std::vector<uint8_t>& bytes)
{
    std::istringstream in(std::string(bytes.begin(), bytes.end()), std::ios::binary);
    LoadFromStream(in);
}

void TBrelmContainerFile::LoadFromStream(std::istream& aStream)
{
    clearCunks();
    if (bytesLeft(aStream) <= static_cast<int64_t>(kZEKTHeaderSize)) return;

    uint8_t raw[kZEKTHeaderSize];
    if (!readExactly(aStream, raw, sizeof raw)) return;
    fHeader.ID = idAt(raw);
    fHeader.Version = static_cast<uint16_t>(readLE(raw + 4, 2));
    fHeader.Flags = static_cast<uint16_t>(readLE(raw + 6, 2));
    fHeader.Created = readLE(raw + 8, 4);
    fHeader.SUBID = idAt(raw + 12);
    fHeader.Size = readLE(raw + 16, 4);
    if (fHeader.ID != makeZEKTID("ZEKT") || fHeader.Version != 1) return;

    // Signed 64-bit throughout: the budget may go below zero and "left - 8"
    // must not wrap when fewer than 8 bytes remain.
    int64_t left = bytesLeft(aStream);
    if (left < static_cast<int64_t>(fHeader.Size)) return;
    int64_t budget = fHeader.Size;
    while (budget > 0 && left > 0) {
        uint8_t head[kZEKTChunkHeaderSize];
        if (left < static_cast<int64_t>(kZEKTChunkHeaderSize) || !readExactly(aStream, head, sizeof head))
            return;
        const uint32_t length = readLE(head + 4, 4);
        if (static_cast<int64_t>(length) > left - static_cast<int64_t>(kZEKTChunkHeaderSize)) return;
        auto chunk = std::make_unique<TBrelmContainerChunk>();
        chunk->ID = idAt(head);
        chunk->Size = length;
        chunk->Data.resize(length);
        if (length > 0 && !readExactly(aStream, chunk->Data.data(), length)) return;
        fChunks.push_back(std::move(chunk));
        budget -= static_cast<int64_t>(length) + static_cast<int64_t>(kZEKTChunkHeaderSize);
        left = bytesLeft(aStream);
    }
}

bool TBrelmContainerFile::isValid() const
{
    return fHeader.Version != 0 && fHeader.Size != 0 && !fChunks.empty() &&
           fHeader.ID == makeZEKTID("ZEKT") && fHeader.Created != 0;
}

bool TBrelmContainerFile::hasChunk(std::string_view cid) const
{
    return getChunk(cid) != nullptr;
}

const TBrelmContainerChunk* TBrelmContainerFile::getChunk(std::string_view cid) const
{
    const TZEKTID id = makeZEKTID(cid);
    for (const auto& chunk : fChunks)
        if (chunk->ID == id) return chunk.get();
    return nullptr;
}

void TBrelmContainerFile::addChunk(std::string_view id, const std::vector<uint8_t>& data, bool zip)
{
    auto chunk = std::make_unique<TBrelmContainerChunk>();
    chunk->ID = makeZEKTID(id);
    chunk->Data = zip ? compress(data) : data;
    chunk->Size = static_cast<uint32_t>(chunk->Data.size());
    fChunks.push_back(std::move(chunk));
}

std::vector<uint8_t> TBrelmContainerFile::SaveToBytes()
{
    uint32_t size = 0;
    for (const auto& chunk : fChunks)
        size += static_cast<uint32_t>(kZEKTChunkHeaderSize + chunk->Data.size());
    fHeader.Size = size;
    std::vector<uint8_t> out;
    out.reserve(kZEKTHeaderSize + size);
    writeId(out, fHeader.ID);
    writeLE(out, fHeader.Version, 2);
    writeLE(out, fHeader.Flags, 2);
    writeLE(out, fHeader.Created, 4);
    writeId(out, fHeader.SUBID);
    writeLE(out, fHeader.Size, 4);
    for (const auto& chunk : fChunks) {
        writeId(out, chunk->ID);
        writeLE(out, static_cast<uint32_t>(chunk->Data.size()), 4);
        out.insert(out.end(), chunk->Data.begin(), chunk->Data.end());
    }
    return out;
}

std::vector<uint8_t> TBrelmContainerFile::compress(const std::vector<uint8_t>& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        throw std::runtime_error("Compression failed");
    out.resize(size);
    return out;
}

std::vector<uint8_t> TBrelmContainerFile::decompress(const std::vector<uint8_t>& data, std::size_t maxSize)
{
    z_stream zs{};
    if (inflateInit2(&zs, 15) != Z_OK) throw EDecompressionError("Decompression could not start");
    struct End {
        z_stream* s;
        ~End() { inflateEnd(s); }
    } end{&zs};

    zs.next_in = const_cast<Bytef*>(data.data());
    zs.avail_in = static_cast<uInt>(data.size());
    std::vector<uint8_t> out;
    uint8_t buffer[16384];
    for (;;) {
        zs.next_out = buffer;
        zs.avail_out = sizeof buffer;
        const int rc = inflate(&zs, Z_NO_FLUSH);
        const std::size_t produced = sizeof buffer - zs.avail_out;
        if (out.size() + produced > maxSize) throw EDecompressionError("Decompressed data too large");
        out.insert(out.end(), buffer, buffer + produced);
        if (rc == Z_STREAM_END) return out;
        // Z_BUF_ERROR with input left cannot happen (the buffer was emptied);
        // with none left the stream is cut short.
        if (rc != Z_OK) throw EDecompressionError("Data is not a valid zlib stream");
        if (zs.avail_in == 0 && produced == 0) throw EDecompressionError("Data is not a valid zlib stream");
    }
}

}  // namespace sorvane
