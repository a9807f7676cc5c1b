// The trust-store container: loading, validity, the integrity digest and the
// payload, against one valid file and single changes to it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "auth_fixtures.h"
#include "chip_reading/Authentication/uBrelmSignedDataFile.h"
#include "tests/chip_reading/support/test_pki.h"

using namespace sorvane;
using authtest::Bytes;

namespace {

// Only its exact text matters: the recovered payload is compared with it byte for byte.
const std::string kPem = "-----BEGIN CERTIFICATE-----\nTUlJQi4uLg==\n-----END CERTIFICATE-----\n";

void putLE32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t le32(const Bytes& bytes, size_t at)
{
    // The top byte is widened to uint32_t before its shift so that a byte of 0x80 or more does not
    // shift into the sign bit of an int.
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Offset of a chunk's data in a saved file (the chunk's id must be present).
size_t dataOffset(const Bytes& file, const char* id)
{
    // Walks the chunks from the end of the header. Each chunk has a 4-byte id with its
    // little-endian data length at offset 4, so the walk skips header plus length until the id
    // matches.
    size_t at = kZEKTHeaderSize;
    while (std::memcmp(&file[at], id, 4) != 0) at += kZEKTChunkHeaderSize + le32(file, at + 4);
    return at + kZEKTChunkHeaderSize;
}

Bytes validFile(bool zip = true)
{
    // The salt is the default 16 bytes of 0x5A.
    return authtest::signedContainer({kPem, authtest::kTestConstant, zip});
}

struct Loaded {
    TBrelmSignedDataFile file{authtest::kTestConstant};
    explicit Loaded(const Bytes& bytes) { file.LoadFromBytes(bytes); }
};

}  // namespace

TEST(Container, ValidFileLoadsVerifiesAndInflates)
{
    const Bytes bytes = validFile();
    const std::string path = testpki::writeFile("valid.vyq", std::string(bytes.begin(), bytes.end()));
    TBrelmSignedDataFile file(authtest::kTestConstant);
    file.LoadFromFile(path);

    EXPECT_EQ(file.Header().Version, 1);
    EXPECT_EQ(file.Header().Created, 0x6578A1B2u);
    // The header's size field counts every byte after the header.
    EXPECT_EQ(file.Header().Size, bytes.size() - kZEKTHeaderSize);
    ASSERT_EQ(file.Chunks().size(), 3u);
    EXPECT_TRUE(file.isValid());
    EXPECT_TRUE(file.validSigDataFile());
    EXPECT_TRUE(file.Verify());
    EXPECT_TRUE(file.zipped());
    const Bytes payload = file.signeddata();
    EXPECT_EQ(std::string(payload.begin(), payload.end()), kPem);
    // The payload is stored compressed, and the digest is over it as stored.
    EXPECT_NE(file.getChunk("SDDT")->Data, Bytes(kPem.begin(), kPem.end()));

    // A missing file throws rather than leaving the object empty.
    EXPECT_THROW(file.LoadFromFile(path + ".missing"), std::runtime_error);
}

TEST(Container, SingleChangesGiveTheirOutcome)
{
    enum class Payload { Pem, Empty, Stored, Throws, Any };
    struct Row {
        const char* name;
        std::function<Bytes()> make;
        size_t chunks;
        bool valid;
        bool validSig;
        bool verifies;
        Payload payload;
        std::string constant = authtest::kTestConstant;
    };
    // Each row gets a maker that writes a fresh valid file and then applies its one change, so no
    // row sees another row's change.
    const auto changed = [](std::function<void(Bytes&)> change, bool zip = true) {
        return [change, zip] {
            Bytes bytes = validFile(zip);
            change(bytes);
            return bytes;
        };
    };
    const Bytes notZlib{'n', 'o', 't', ' ', 'z', 'l', 'i', 'b'};
    // Header fields used below: bytes 0..3 are the magic, byte 4 is the version, 8 holds Created,
    // 12..15 hold the kind, and 16 holds the size. A changed payload may or may not still inflate,
    // so Payload::Any accepts either outcome; what counts is that Verify fails.
    const Row rows[] = {
        {"unchanged", changed([](Bytes&) {}), 3, true, true, true, Payload::Pem},
        {"exactly the header", changed([](Bytes& b) { b.resize(kZEKTHeaderSize); }), 0, false, false, false,
         Payload::Empty},
        {"magic ZEKX", changed([](Bytes& b) { b[3] = 'X'; }), 0, false, false, false, Payload::Empty},
        {"version 2", changed([](Bytes& b) { b[4] = 2; }), 0, false, false, false, Payload::Empty},
        {"size beyond the bytes", changed([](Bytes& b) { putLE32(b, 16, le32(b, 16) + 1); }), 0, false, false,
         false, Payload::Empty},
        {"size 1 reads one chunk", changed([](Bytes& b) { putLE32(b, 16, 1); }), 1, true, false, false,
         Payload::Empty},
        {"size 0", changed([](Bytes& b) { putLE32(b, 16, 0); }), 0, false, false, false, Payload::Empty},
        {"created 0", changed([](Bytes& b) { putLE32(b, 8, 0); }), 3, false, false, false, Payload::Empty},
        {"salt changed", changed([](Bytes& b) { b[dataOffset(b, "SDSL")] ^= 1; }), 3, true, true, false,
         Payload::Pem},
        {"payload changed", changed([](Bytes& b) { b[dataOffset(b, "SDDT") + 3] ^= 1; }), 3, true, true,
         false, Payload::Any},
        {"digest changed", changed([](Bytes& b) { b[dataOffset(b, "SDSG") + 31] ^= 1; }), 3, true, true,
         false, Payload::Pem},
        {"digest of 31 bytes",
         [] {
             // Copies every chunk of a valid file, including the compressed payload stored as is,
             // and only shortens the digest, so Verify fails on length alone.
             TBrelmSignedDataFile f(authtest::kTestConstant);
             f.LoadFromBytes(validFile());
             TBrelmSignedDataFile out(authtest::kTestConstant);
             out.Header() = f.Header();
             out.addChunk("SDSL", f.getChunk("SDSL")->Data, false);
             out.addChunk("SDDT", f.getChunk("SDDT")->Data, false);
             Bytes digest = f.getChunk("SDSG")->Data;
             digest.pop_back();
             out.addChunk("SDSG", digest, false);
             return out.SaveToBytes();
         },
         3, true, true, false, Payload::Pem},
        {"kind changed from VYQZ", changed([](Bytes& b) { b[15] = 'X'; }), 3, true, true, true,
         Payload::Stored},
        {"stored raw", changed([](Bytes&) {}, false), 3, true, true, true, Payload::Pem},
        {"other constant", changed([](Bytes&) {}), 3, true, true, false, Payload::Pem,
         "{00000000-0000-0000-0000-000000000000}"},
        {"no constant", changed([](Bytes&) {}), 3, true, true, false, Payload::Pem, ""},
        {"constant not a GUID", changed([](Bytes&) {}), 3, true, true, false, Payload::Pem,
         "{3F2504E0-4F89-11D3-9A0C-0305E82C330}X"},
        {"second payload chunk is ignored", changed([](Bytes& b) {
             // A second SDDT chunk is appended and the size is raised to cover it. getChunk
             // returns the first one, so both the payload and the digest stay as before.
             const Bytes extra{'S', 'D', 'D', 'T', 3, 0, 0, 0, 'x', 'y', 'z'};
             b.insert(b.end(), extra.begin(), extra.end());
             putLE32(b, 16, le32(b, 16) + static_cast<uint32_t>(extra.size()));
         }),
         4, true, true, true, Payload::Pem},
        {"chunk running past the end keeps the ones before", changed([](Bytes& b) {
             // This chunk claims 100 data bytes but only 4 follow, so it is dropped and the three
             // chunks before it are kept.
             const Bytes cut{'X', 'T', 'R', 'A', 100, 0, 0, 0, 1, 2, 3, 4};
             b.insert(b.end(), cut.begin(), cut.end());
             putLE32(b, 16, le32(b, 16) + static_cast<uint32_t>(cut.size()));
         }),
         3, true, true, true, Payload::Pem},
        {"chunk header cut short", changed([](Bytes& b) {
             // Three bytes are too few for a chunk header, so loading stops after the valid
             // chunks.
             b.insert(b.end(), {'X', 'T', 'R'});
             putLE32(b, 16, le32(b, 16) + 3);
         }),
         3, true, true, true, Payload::Pem},
        {"payload that is no zlib",
         [&notZlib] {
             // The digest is right and the kind says compressed, but the payload is not a zlib
             // stream, so Verify passes and reading the payload throws.
             TBrelmSignedDataFile out(authtest::kTestConstant);
             out.Header().Version = 1;
             out.Header().Created = 1;
             out.Header().SUBID = makeZEKTID("VYQZ");
             const Bytes salt(4, 1);
             out.addChunk("SDSL", salt, false);
             out.addChunk("SDDT", notZlib, false);
             out.addChunk("SDSG", TBrelmSignedDataFile::digestOf(authtest::kTestConstant, salt, notZlib),
                          false);
             return out.SaveToBytes();
         },
         3, true, true, true, Payload::Throws},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes bytes = row.make();
        TBrelmSignedDataFile file(row.constant);
        file.LoadFromBytes(bytes);
        EXPECT_EQ(file.Chunks().size(), row.chunks);
        EXPECT_EQ(file.isValid(), row.valid);
        EXPECT_EQ(file.validSigDataFile(), row.validSig);
        EXPECT_EQ(file.Verify(), row.verifies);
        switch (row.payload) {
            case Payload::Pem: {
                const Bytes payload = file.signeddata();
                EXPECT_EQ(std::string(payload.begin(), payload.end()), kPem);
                break;
            }
            case Payload::Empty:
                EXPECT_TRUE(file.signeddata().empty());
                break;
            case Payload::Stored:
                EXPECT_EQ(file.signeddata(), file.getChunk("SDDT")->Data);
                EXPECT_FALSE(file.zipped());
                break;
            case Payload::Throws:
                // Inflating fails here, while Verify passed for this row, because the digest does
                // not depend on whether the payload inflates.
                EXPECT_THROW(file.signeddata(), EDecompressionError);
                break;
            case Payload::Any:
                try {
                    (void)file.signeddata();
                } catch (const EDecompressionError&) {
                }
                break;
        }
    }
}

// The integrity digest is SHA-256 over the file constant, the "SDSL" data and
// the stored "SDDT" data, in that order. The expected value was computed
// apart from this code (sha256 of "{3F2504E0-...-0305E82C3301}saltpayload").
TEST(Container, DigestKnownAnswer)
{
    const Bytes salt{'s', 'a', 'l', 't'};
    const Bytes payload{'p', 'a', 'y', 'l', 'o', 'a', 'd'};
    const Bytes expected{0xA1, 0x36, 0xDA, 0x01, 0x0F, 0xBC, 0xB6, 0xD2, 0x5C, 0x5D, 0x05,
                         0x0D, 0x31, 0x9C, 0x98, 0x4D, 0xDF, 0xE6, 0xFD, 0xD6, 0x1B, 0xB9,
                         0xB6, 0x44, 0xA6, 0x73, 0x4A, 0xD3, 0x57, 0x22, 0x11, 0xD8};
    // Expects exactly the digest given above for this constant, salt and payload.
    EXPECT_EQ(TBrelmSignedDataFile::digestOf(authtest::kTestConstant, salt, payload), expected);

    TBrelmSignedDataFile out(authtest::kTestConstant);
    out.Header().Version = 1;
    out.Header().Created = 1;
    out.addChunk("SDSL", salt, false);
    out.addChunk("SDDT", payload, false);
    out.addChunk("SDSG", expected, false);
    // After saving and reloading, Verify recomputes the digest from the loaded chunks and matches
    // the one stored.
    Loaded loaded(out.SaveToBytes());
    EXPECT_TRUE(loaded.file.Verify());
}

TEST(Container, ChunkIdsAreCutAndPadded)
{
    TBrelmContainerFile file;
    file.addChunk("AB", Bytes{1}, false);
    file.addChunk("ABCDEF", Bytes{2}, false);
    file.addChunk("AB", Bytes{3}, false);
    // Ids shorter than four bytes are padded with zero bytes.
    EXPECT_EQ(file.Chunks()[0]->ID, (TZEKTID{'A', 'B', '\0', '\0'}));
    EXPECT_EQ(file.getChunk("AB")->Data, Bytes{1});    // the first of two
    EXPECT_EQ(file.getChunk("ABCD")->Data, Bytes{2});  // cut to four bytes
    EXPECT_EQ(file.getChunk("ABCDXYZ")->Data, Bytes{2});
    // "ABC" pads to ABC and a zero byte, which no chunk has.
    EXPECT_FALSE(file.hasChunk("ABC"));
}

TEST(Container, ZlibBombIsRefused)
{
    // 65 MiB of zeros compress to a few tens of kilobytes.
    const Bytes zeros(kMaxInflatedSize + 1024 * 1024, 0);
    // Repeated zeros compress to far less than a mebibyte, which the next line requires.
    const Bytes bomb = TBrelmContainerFile::compress(zeros);
    ASSERT_LT(bomb.size(), 1024u * 1024u);
    // Inflating is refused once the output would pass kMaxInflatedSize.
    EXPECT_THROW(TBrelmContainerFile::decompress(bomb), EDecompressionError);

    // The same through a container whose digest is right.
    TBrelmSignedDataFile out(authtest::kTestConstant);
    out.Header().Version = 1;
    out.Header().Created = 1;
    out.Header().SUBID = makeZEKTID("VYQZ");
    out.addChunk("SDSL", Bytes(8, 7), false);
    out.addChunk("SDDT", bomb, false);
    out.addChunk("SDSG", TBrelmSignedDataFile::digestOf(authtest::kTestConstant, Bytes(8, 7), bomb), false);
    Loaded loaded(out.SaveToBytes());
    // The bomb has a correct digest, so only the inflate limit stops it.
    EXPECT_TRUE(loaded.file.Verify());
    EXPECT_THROW(loaded.file.signeddata(), EDecompressionError);

    // Exactly at the cap is fine; a stream cut short is not.
    const Bytes small(1000, 'a');
    // The second argument is the cap on inflated size. A cap equal to the output succeeds, and one
    // byte less throws.
    EXPECT_EQ(TBrelmContainerFile::decompress(TBrelmContainerFile::compress(small), small.size()), small);
    EXPECT_THROW(TBrelmContainerFile::decompress(TBrelmContainerFile::compress(small), small.size() - 1),
                 EDecompressionError);
    Bytes cut = TBrelmContainerFile::compress(small);
    // Dropping the last three bytes leaves the zlib stream incomplete, so inflating it throws.
    cut.resize(cut.size() - 3);
    EXPECT_THROW(TBrelmContainerFile::decompress(cut), EDecompressionError);
}
