// The document reader's command channel: Send with and without secure
// messaging, file selection and whole-file reads, over scripted cards.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "channel_support.h"
#include "chip_reading/access/uBacProvider.h"
#include "chip_reading/access/uSecureMessaging.h"
#include "chip_reading/session/uProgressHandler.h"
#include "lds_fixtures.h"

using namespace sorvane;
using namespace channel_test;

namespace {

// A card without access control that serves files by identifier: SELECT by
// file id, READ BINARY with the offset in P1-P2 or (odd INS) in a 54 object.
// `tamper` may replace the answer to the n-th READ BINARY (1-based).
class PlainFileCard {
public:
    std::map<uint16_t, Bytes> files;
    std::function<std::optional<Bytes>(int readNo, const Bytes& answer)> tamper;
    std::vector<std::pair<uint8_t, int32_t>> reads;  // (INS, offset)

    Bytes process(std::span<const uint8_t> c)
    {
        if (c.size() < 4) return hex("6700");
        if (c[1] == 0xA4) {
            const uint16_t fid = static_cast<uint16_t>(c[5] << 8 | c[6]);
            if (!files.count(fid)) return hex("6A82");
            selected = fid;
            return hex("9000");
        }
        if (c[1] != 0xB0 && c[1] != 0xB1) return hex("6D00");
        int32_t offset = 0, le = c.back() == 0 ? 256 : c.back();
        if (c[1] == 0xB0) {
            EXPECT_LT(c[2], 0x80) << "P1 with its top bit set names a short file identifier";
            offset = c[2] << 8 | c[3];
        } else {
            EXPECT_EQ(0x54, c[5]);
            for (int i = 0; i < c[6]; ++i) offset = offset << 8 | c[7 + i];
            le -= le - 2 < 0x80 ? 2 : 3;
        }
        reads.emplace_back(c[1], offset);
        const Bytes& f = files[selected];
        Bytes data(f.begin() + std::min<std::size_t>(offset, f.size()),
                   f.begin() + std::min<std::size_t>(offset + le, f.size()));
        if (c[1] == 0xB1) {
            Bytes wrapped{0x53};
            if (data.size() >= 0x80) wrapped.push_back(0x81);
            wrapped.push_back(static_cast<uint8_t>(data.size()));
            wrapped.insert(wrapped.end(), data.begin(), data.end());
            data = wrapped;
        }
        data.push_back(0x90);
        data.push_back(0x00);
        if (tamper)
            if (auto t = tamper(static_cast<int>(reads.size()), data)) return *t;
        return data;
    }

private:
    uint16_t selected = 0;
};

Bytes lengthFile(std::size_t total)
{
    return testchip::lds::sizedFile(0x60, total);
}

struct Channel {
    TScanSessionConfig config;
    PlainFileCard card;
    FunctionTransport transport{[this](std::span<const uint8_t> c) { return card.process(c); }};
    ChannelReader reader{transport, config};
};

}  // namespace

TEST(FileRead, ReadsWholeFilesInTheFewestChunks)
{
    struct Case {
        std::size_t size;
        std::vector<std::pair<uint8_t, int32_t>> reads;
    };
    const Case cases[] = {
        {300, {{0xB0, 0}, {0xB0, 4}, {0xB0, 227}}},
        {4, {{0xB0, 0}}},
        {227, {{0xB0, 0}, {0xB0, 4}}},
        {228, {{0xB0, 0}, {0xB0, 4}, {0xB0, 227}}},
    };
    for (const Case& c : cases) {
        Channel ch;
        ch.card.files[0x0101] = lengthFile(c.size);
        TTagError error;
        const TTLVByteArray data = ch.reader.selectFileAndRead(0x0101, error, "DG1", true);
        EXPECT_TRUE(error.isOK()) << c.size << " " << error.description();
        EXPECT_EQ(ch.card.files[0x0101], data) << c.size;
        EXPECT_EQ(c.reads, ch.card.reads) << c.size;
        EXPECT_EQ("00A4020C020101", ch.transport.sent().front());
    }
}

TEST(FileRead, ReadsPast32KWithTheOffsetObject)
{
    Channel ch;
    ch.card.files[0x0102] = lengthFile(40000);
    TTagError error;
    const TTLVByteArray data = ch.reader.selectFileAndRead(0x0102, error, "DG2", true);
    ASSERT_TRUE(error.isOK()) << error.description();
    EXPECT_EQ(ch.card.files[0x0102], data);
    // B0 chunks of 223 bytes while the offset fits P1-P2, then B1 chunks of
    // 220 (their protected answers must still fit 256 bytes).
    int32_t expected = 4;
    for (std::size_t i = 1; i < ch.card.reads.size(); ++i) {
        EXPECT_EQ(expected, ch.card.reads[i].second);
        EXPECT_EQ(expected > 0x7FFF ? 0xB1 : 0xB0, ch.card.reads[i].first) << expected;
        expected += expected > 0x7FFF ? 220 : 223;
    }
    EXPECT_GE(expected, 40000);
}

// A file's length in each BER form, the long ones included: the 83 and 84
// forms need more than the first four bytes to be known.
TEST(FileRead, ReadsFilesOfEveryLengthForm)
{
    // Tag 75, the length in `form` (0: short) and `n` value bytes.
    const auto file = [](uint8_t form, std::size_t n) {
        Bytes f{0x75};
        if (form == 0) {
            f.push_back(static_cast<uint8_t>(n));
        } else {
            f.push_back(form);
            for (int i = (form & 0x7F) - 1; i >= 0; --i) f.push_back(static_cast<uint8_t>(n >> (8 * i)));
        }
        for (std::size_t i = 0; i < n; ++i) f.push_back(static_cast<uint8_t>(i * 13 + (i >> 8)));
        return f;
    };
    struct Case {
        const char* what;
        Bytes file;
    };
    const Case cases[] = {
        {"short", file(0, 100)},
        {"81", file(0x81, 200)},
        {"82", file(0x82, 40000)},
        {"83, a face past 64 KB", file(0x83, 65600)},
        {"84", file(0x84, 70000)},
        {"83 for a small file", file(0x83, 10)},
        {"84 for a small file", file(0x84, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Channel ch;
        ch.card.files[0x0102] = c.file;
        TTagError error;
        const TTLVByteArray data = ch.reader.selectFileAndRead(0x0102, error, "DG2", true);
        EXPECT_TRUE(error.isOK()) << error.description();
        EXPECT_TRUE(data == c.file) << data.size() << " of " << c.file.size() << " bytes";
        EXPECT_TRUE(ch.reader.sessionResults().internalErrorList.empty());
    }
}

// A file longer than a read takes is refused from its header alone, with an
// error that names the file and its size; one of exactly the largest size
// is read whole.
TEST(FileRead, AFileOverTheLargestSizeIsRefusedByNameAndSize)
{
    {
        Channel ch;
        // 84 00 1E 84 80: two million value bytes announced, none there.
        ch.card.files[0x0102] = hex("75 84 00 1E 84 80 01 02");
        TTagError error;
        const TTLVByteArray data = ch.reader.selectFileAndRead(0x0102, error, "DG2 (Face)", true);
        EXPECT_EQ(tetDataGroupReadInterrupted, error.error);
        EXPECT_TRUE(data.empty());
        EXPECT_EQ(2u, ch.card.reads.size()) << "nothing read past the header";
        const auto& list = ch.reader.sessionResults().internalErrorList;
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ("DG2 (Face) (file 0102): 2000006 bytes, over the 1048576 bytes a chip file may have",
                  list[0].msg);
        EXPECT_EQ(2000006, list[0].p1);
        EXPECT_FALSE(list[0].breaking);
    }
    {
        Channel ch;
        ch.card.files[0x0102] = testchip::lds::sizedFile(0x75, kMaxChipFileSize);
        TTagError error;
        const TTLVByteArray data = ch.reader.selectFileAndRead(0x0102, error, "DG2", true);
        EXPECT_TRUE(error.isOK()) << error.description();
        EXPECT_TRUE(data == ch.card.files[0x0102]);
    }
    {
        // The same file from a chip that answers one byte a command: the
        // command bound grows with the file but still ends the read.
        Channel ch;
        ch.card.files[0x0102] = testchip::lds::sizedFile(0x75, kMaxChipFileSize);
        ch.card.tamper = [](int readNo, const Bytes& answer) -> std::optional<Bytes> {
            // Past the header (the first read and the rest of its 83 length).
            if (readNo < 3) return std::nullopt;
            return Bytes{answer[0], 0x90, 0x00};
        };
        TTagError error;
        EXPECT_TRUE(ch.reader.selectFileAndRead(0x0102, error, "DG2", true).empty());
        EXPECT_EQ(tetDataGroupReadInterrupted, error.error);
        const auto& list = ch.reader.sessionResults().internalErrorList;
        ASSERT_EQ(1u, list.size());
        EXPECT_EQ("DG2 (file 0102): READ BINARY commands beyond the file size", list[0].msg);
        EXPECT_EQ(2 * list[0].p2 + 2, list[0].p1);
        EXPECT_GT(list[0].p2, 4500);
    }
}

TEST(FileRead, FailuresGiveNoData)
{
    struct Case {
        const char* what;
        Bytes file;
        int tamperRead;
        const char* answer;  // hex of the tampered answer
        TTagErrorType error;
        std::size_t listedErrors;
    };
    const Case cases[] = {
        {"a chunk of no bytes", lengthFile(300), 2, "9000", tetDataGroupReadInterrupted, 1},
        {"a first answer of two bytes", lengthFile(300), 1, "60829000", tetDataGroupReadInterrupted, 0},
        {"a length in no form a file uses", hex("6085000000000100"), 0, "", tetDataGroupReadInterrupted, 0},
        {"an indefinite length", hex("60800000"), 0, "", tetDataGroupReadInterrupted, 0},
        {"an 83 length cut short", hex("60830000"), 0, "", tetDataGroupReadInterrupted, 0},
        {"a total below four", hex("6000AABB"), 0, "", tetDataGroupReadInterrupted, 0},
        {"a chunk with a status word", lengthFile(300), 3, "6282", tetDataGroupReadInterrupted, 1},
        {"a first read refused", lengthFile(300), 1, "6982", tetDataGroupReadInterrupted, 0},
    };
    for (const Case& c : cases) {
        Channel ch;
        ch.card.files[0x0101] = c.file;
        const int n = c.tamperRead;
        const Bytes answer = hex(c.answer);
        ch.card.tamper = [n, answer](int readNo, const Bytes&) -> std::optional<Bytes> {
            if (readNo == n) return answer;
            return std::nullopt;
        };
        TTagError error;
        const TTLVByteArray data = ch.reader.selectFileAndRead(0x0101, error, "DG1", true);
        EXPECT_EQ(c.error, error.error) << c.what;
        EXPECT_TRUE(error.msg.starts_with("DG1 (file 0101): ")) << c.what << ": " << error.msg;
        EXPECT_TRUE(data.empty()) << c.what;
        EXPECT_LE(ch.card.reads.size(), 3u) << c.what;
        ASSERT_EQ(c.listedErrors, ch.reader.sessionResults().internalErrorList.size()) << c.what;
        if (c.listedErrors) {
            EXPECT_FALSE(ch.reader.sessionResults().internalErrorList[0].breaking) << c.what;
            EXPECT_EQ(error.msg, ch.reader.sessionResults().internalErrorList[0].msg) << c.what;
        }
    }
}

TEST(FileRead, AFailedSelectionIsError30AndReadsNothing)
{
    Channel ch;
    TTagError error;
    const TTLVByteArray data = ch.reader.selectFileAndRead(0x010B, error, "DG11", true);
    EXPECT_EQ(tetCantSelectFileOnChip, error.error);
    EXPECT_EQ("DG11 (file 010b): File not found", error.msg);
    EXPECT_EQ(0x6A, error.p1);
    EXPECT_EQ(0x82, error.p2);
    EXPECT_TRUE(data.empty());
    EXPECT_TRUE(ch.card.reads.empty());
    EXPECT_TRUE(ch.reader.sessionResults().internalErrorList.empty());
}

TEST(FileRead, ReportsProgressPerChunk)
{
    struct Case {
        std::size_t size;
        std::vector<double> steps;
    };
    const Case cases[] = {
        {500, {0, 0, 0.454, 1, 1, 1, 1, 1}},
        {1500, {0, 0, 0.1513, 1, 1, 1, 0.4487, 0.4487, 0.5973, 1, 1, 1, 0.8947, 0.8947, 1, 1}},
    };
    for (const Case& c : cases) {
        Channel ch;
        ch.card.files[0x0101] = lengthFile(c.size);
        std::vector<double> steps;
        std::vector<std::string> titles;
        installProgressReceiver(&ch, [&](const std::string& title, double, double step) {
            steps.push_back(step);
            titles.push_back(title);
        });
        resetProgress();
        TTagError error;
        ch.reader.selectFileAndRead(0x0101, error, "DG1 (MRZ)", false);
        removeProgressReceiver(&ch);
        ASSERT_EQ(c.steps.size(), steps.size()) << c.size;
        for (std::size_t i = 0; i < steps.size(); ++i)
            EXPECT_NEAR(c.steps[i], steps[i], 5e-5) << c.size << " " << i;
        EXPECT_EQ("DG1 (MRZ)", titles.front());
        EXPECT_EQ(nullptr, currentProgressItem());
    }
}

TEST(FileRead, ReadsEfComUnderSecureMessaging)
{
    namespace d = appendix_d;
    TScanSessionConfig config;
    ScriptedTransport card;
    card.add(d::kSelectCom, d::kSelectComAnswer);
    card.add(d::kReadFirst, d::kReadFirstAnswer);
    card.add(d::kReadRest, d::kReadRestAnswer);
    ChannelReader reader(card, config);
    reader.setNewSecMessager(
        std::make_unique<TSecureMessaging>(hex(d::kKsEnc), hex(d::kKsMac), hex(d::kSsc), smaDES));
    TTagError error;
    const TTLVByteArray com = reader.selectFileAndRead(0x011E, error, "EF.COM", true);
    EXPECT_TRUE(error.isOK()) << error.description();
    EXPECT_EQ(d::kEfCom, toHex(com));
    EXPECT_EQ("887022120C06C22C", toHex(reader.secureMessaging()->ssc));
    EXPECT_EQ(0u, card.left());
}

TEST(Send, AnErrorStatusUnderSecureMessagingKeepsTheCounterInStep)
{
    namespace d = appendix_d;
    TScanSessionConfig config;
    ScriptedTransport card;
    card.add(d::kSelectCom, "6A82");
    card.add(d::kReadFirst, d::kReadFirstAnswer);
    ChannelReader reader(card, config);
    reader.setNewSecMessager(
        std::make_unique<TSecureMessaging>(hex(d::kKsEnc), hex(d::kKsMac), hex(d::kSsc), smaDES));
    const TISO7816APDU select(0x00, 0xA4, 0x02, 0x0C, hex("011E"));
    TTagError error;
    EXPECT_EQ(nullptr, reader.Send(select, error));
    EXPECT_EQ(tetResponseError, error.error);
    EXPECT_EQ(0x6A, error.p1);
    EXPECT_EQ(0x82, error.p2);
    EXPECT_EQ("887022120C06C228", toHex(reader.secureMessaging()->ssc));
    // The command is still its caller's and unchanged.
    EXPECT_EQ("00A4020C02011E", toHex(select.AsData()));

    const auto read = reader.Send(TISO7816APDU(hex("00B00000000004"), false), error);
    ASSERT_NE(nullptr, read) << error.description();
    EXPECT_EQ("60145F01", toHex(read->data));
}

TEST(Send, PlainChannelTurnsStatusWordsIntoErrors)
{
    TScanSessionConfig config;
    ScriptedTransport card;
    card.add("0084000008", "4608F919887022129000");
    card.add("0084000008", "6D00");
    card.add("0084000008", "cccc");
    ChannelReader reader(card, config);
    TTagError error;
    const TISO7816APDU challenge(0x00, 0x84, 0x00, 0x00, {}, 8);
    auto r = reader.Send(challenge, error);
    ASSERT_NE(nullptr, r);
    EXPECT_EQ("4608F91988702212", toHex(r->data));
    EXPECT_TRUE(error.isOK());
    EXPECT_EQ(nullptr, reader.Send(challenge, error));
    EXPECT_EQ(tetResponseError, error.error);
    EXPECT_EQ("Instruction code not supported or invalid", error.msg);
    EXPECT_EQ(nullptr, reader.Send(challenge, error));
    EXPECT_EQ("Unknown error - sw1: 204, sw2: 204", error.msg);
}

TEST(Send, LogsNoFileContentOrKeys)
{
    namespace d = appendix_d;
    TScanSessionConfig config;
    config.setBool(csLogReading, true);
    config.setBool(csLogAPDUs, true);
    ScriptedTransport card;
    card.add(d::kSelectCom, d::kSelectComAnswer);
    card.add(d::kReadFirst, d::kReadFirstAnswer);
    card.add(d::kReadRest, d::kReadRestAnswer);
    ChannelReader reader(card, config);
    std::string log;
    reader.OnLogMessage = [&](const std::string& l, const std::string& s, const std::string& data) {
        log += l + s + data + "\n";
    };
    reader.setNewSecMessager(
        std::make_unique<TSecureMessaging>(hex(d::kKsEnc), hex(d::kKsMac), hex(d::kSsc), smaDES));
    TTagError error;
    reader.selectFileAndRead(0x011E, error, "EF.COM", true);
    ASSERT_TRUE(error.isOK());
    EXPECT_NE(std::string::npos, log.find("PROTECTED APDU"));
    for (const char* secret : {"5f0104303130", "303130365f36", "979ec13b", "f1cb1f1f"})
        EXPECT_EQ(std::string::npos, log.find(secret)) << secret;
}

TEST(Send, InternalAuthenticateAsksFor256Bytes)
{
    namespace d = appendix_d;
    TScanSessionConfig config;
    ScriptedTransport card;
    card.add(
        "00880000080102030405060708"
        "00",
        "A1A2A3A49000");
    card.add(
        "00880000080102030405060708"
        "00",
        "6A88");
    ChannelReader reader(card, config);
    TTagError error;
    EXPECT_EQ("A1A2A3A4", toHex(reader.doInternalAuthenticate(hex("0102030405060708"), error)));
    EXPECT_TRUE(error.isOK());
    EXPECT_TRUE(reader.doInternalAuthenticate(hex("0102030405060708"), error).empty());
    EXPECT_EQ(tetResponseError, error.error);

    // Protected, the expected length 256 travels as DO97 01 00.
    card.add("", "6A88");
    reader.setNewSecMessager(
        std::make_unique<TSecureMessaging>(hex(d::kKsEnc), hex(d::kKsMac), hex(d::kSsc), smaDES));
    reader.doInternalAuthenticate(hex("0102030405060708"), error);
    const Bytes wire = hex(card.sent().back());
    EXPECT_EQ("0C880000", toHex(std::span(wire).first(4)));
    EXPECT_EQ("970100", toHex(std::span(wire).subspan(5 + 19, 3)));
    EXPECT_EQ(0u, card.left());
}
