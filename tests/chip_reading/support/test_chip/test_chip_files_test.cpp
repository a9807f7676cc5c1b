// Files of the test chip: access gating, SELECT and READ BINARY (B0 and B1
// past 32 KB), the secure-messaging session's rules and each fault hook.
#include "lds_fixtures.h"
#include "sm_terminal.h"
#include "test_chip.h"

#include <gtest/gtest.h>

namespace testchip {
namespace {

const std::string kMrzKey = "L898902C<369080619406236";
const Bytes kEfCom = fromHex("60145F0104303130365F36063034303030305C026175");
const Bytes kCardAccess = fromHex("31143012060A04007F0007020204020202010202010D");

uint16_t swOf(const Bytes& r)
{
    return static_cast<uint16_t>(r[r.size() - 2] << 8 | r[r.size() - 1]);
}

struct Passport {
    TestChip chip;
    Transmit tx = transmitTo(chip);
    std::optional<SmTerminal> terminal;

    explicit Passport(Profile p) : chip(std::move(p)) { tx(fromHex("00A4040C07A0000002471001")); }
    void bac() { terminal = performBac(tx, kMrzKey); }
    // Opens the files with BAC when `access` asks for it; whether they are open.
    bool open(Access access)
    {
        if (access == Access::Bac) bac();
        return access != Access::Bac || terminal.has_value();
    }
    FileRead read(uint16_t fid, std::size_t size)
    {
        return readFile(tx, terminal ? &*terminal : nullptr, fid, size);
    }
};

Profile passportWith(std::map<uint16_t, Bytes> files)
{
    return passportProfile(std::move(files), kMrzKey);
}

// Before access control the protected application's files stay shut, the
// master file's EF.CardAccess stays open; a chip that allows plain access
// opens everything.
TEST(TestChipFiles, AccessGating)
{
    struct Case {
        const char* name;
        Access access;
        bool refuseSelect;
        std::string command;
        uint16_t sw;
    };
    const Case cases[] = {
        {"select refused", Access::Bac, true, "00A4020C02011E", 0x6982},
        {"select allowed, read refused", Access::Bac, false, "00A4020C02011E|00B0000004", 0x6982},
        {"short EF read refused", Access::Bac, false, "00B09E0004", 0x6982},
        {"odd read refused", Access::Bac, false, "00B1011E0354010004", 0x6982},
        {"missing file is still missing", Access::Bac, true, "00A4020C020105", 0x6A82},
        {"plain chip reads", Access::None, true, "00A4020C02011E|00B0000004", 0x9000},
        {"BAP needs access too", Access::Bap, true, "00A4020C02011E", 0x6982},
        {"card access in the MF", Access::Bac, true, "00A4000C023F00|00A4020C02011C|00B0000004", 0x9000},
        {"external authenticate in the MF", Access::Bac, true,
         "00A4000C00|0084000008|0082000028" + std::string(80, '0') + "28", 0x6985},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p = passportWith({{0x011E, kEfCom}, {0x011C, kCardAccess}});
        p.applications[0].access = c.access;
        p.refuseSelectBeforeAccess = c.refuseSelect;
        Passport pp(p);
        std::string all = c.command;
        Bytes last;
        for (std::size_t pos = 0; pos <= all.size();) {
            const std::size_t bar = all.find('|', pos);
            last = pp.tx(fromHex(all.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos)));
            if (bar == std::string::npos) break;
            pos = bar + 1;
        }
        EXPECT_EQ(swOf(last), c.sw) << toHex(last);
        if (c.sw == 0x9000) {
            EXPECT_EQ(last.size(), 6u);
        }
    }
}

// A 40 KB file in 223-byte chunks: B0 up to offset 32767, then B1 with an
// offset object 54; in plain and under secure messaging.
TEST(TestChipFiles, ReadsPast32KbWithOddReadBinary)
{
    const Bytes dg2 = lds::sizedFile(0x75, 40 * 1024);
    for (Access access : {Access::None, Access::Bac}) {
        SCOPED_TRACE(access == Access::None ? "plain" : "BAC");
        Profile p = passportWith({{0x0102, dg2}});
        p.applications[0].access = access;
        Passport pp(p);
        ASSERT_TRUE(pp.open(access));
        const FileRead r = pp.read(0x0102, dg2.size());
        EXPECT_EQ(r.sw, 0x9000);
        EXPECT_TRUE(r.content == dg2);
        bool sawOdd = false;
        for (const Exchange& e : pp.chip.exchanges()) {
            if (!e.plain || (e.plain->ins != 0xB0 && e.plain->ins != 0xB1)) continue;
            EXPECT_EQ(e.plain->p1 & 0x80, 0) << "an offset never goes into P1's top bit";
            sawOdd = sawOdd || e.plain->ins == 0xB1;
        }
        EXPECT_TRUE(sawOdd);
    }
}

// A chip without the odd READ BINARY refuses it as an unknown instruction,
// in plain and under secure messaging, and still serves B0.
TEST(TestChipFiles, ChipWithoutTheOddReadBinary)
{
    const Bytes dg2 = lds::sizedFile(0x75, 40 * 1024);
    for (Access access : {Access::None, Access::Bac}) {
        SCOPED_TRACE(access == Access::None ? "plain" : "BAC");
        Profile p = passportWith({{0x0102, dg2}});
        p.applications[0].access = access;
        p.oddReadBinary = false;
        Passport pp(p);
        ASSERT_TRUE(pp.open(access));
        const FileRead r = pp.read(0x0102, dg2.size());
        EXPECT_EQ(r.sw, 0x6D00);
        const std::vector<Exchange> log = pp.chip.exchanges();
        ASSERT_FALSE(log.empty());
        ASSERT_TRUE(log.back().plain);
        EXPECT_EQ(log.back().plain->ins, 0xB1);
        EXPECT_EQ(log.back().answer.sw, 0x6D00);
        EXPECT_EQ(log[log.size() - 2].answer.sw, 0x9000) << "B0 before it was served";
    }
}

// READ BINARY edges the chip answers as ISO/IEC 7816-4 says.
TEST(TestChipFiles, ReadBinaryEdges)
{
    struct Case {
        const char* name;
        const char* command;
        const char* response;
    };
    const Case cases[] = {
        {"past the end: data and 62 82", "00B0001000", "30305C0261756282"},
        {"offset at the end", "00B0001601", "6B00"},
        {"short EF identifier", "00B09E0002", "60149000"},
        {"Le 00 means 256", "00B0001400", "61756282"},
        {"odd read answers in 53",
         "00B1000004540200140"
         "0",
         "530261756282"},
        {"odd read with the whole Ne",
         "00B100000454020014"
         "04",
         "530261759000"},
        {"odd read without offset object", "00B100000353010000", "6A80"},
        {"P1's top bit names a short EF, not an offset", "00B0810002", "6A82"},
        {"no Le", "00B00000", "6700"},
        {"Lc beyond the bytes", "00A4020C05011E", "6700"},
        {"unknown instruction", "00CA010100", "6D00"},
        {"unknown class", "80B0000004", "6E00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p = passportWith({{0x011E, kEfCom}});
        p.applications[0].access = Access::None;
        Passport pp(p);
        pp.tx(fromHex("00A4020C02011E"));
        EXPECT_EQ(toHex(pp.tx(fromHex(c.command))), c.response);
    }
}

// Errors under secure messaging come back protected and keep both counters in
// step; a fault in the protection or a plain command ends the session.
TEST(TestChipFiles, SessionRules)
{
    Passport pp(passportWith({{0x011E, kEfCom}}));
    pp.bac();
    ASSERT_TRUE(pp.terminal);
    SmTerminal& t = *pp.terminal;

    const Unwrapped missing = t.send(pp.tx, Command{0x00, 0xA4, 0x02, 0x0C, {0x01, 0x05}, {}});
    EXPECT_TRUE(missing.ok);
    EXPECT_EQ(missing.sw, 0x6A82);
    EXPECT_EQ(pp.chip.currentSsc(), t.ssc());
    EXPECT_EQ(readFile(pp.tx, &t, 0x011E, kEfCom.size()).content, kEfCom);

    // A command whose MAC is wrong: 69 88 in plain, and the session is over.
    Bytes bad = t.wrap(Command{0x00, 0xB0, 0x00, 0x00, {}, 4});
    bad[bad.size() - 2] ^= 0x01;
    EXPECT_EQ(toHex(pp.tx(bad)), "6988");
    EXPECT_FALSE(pp.chip.secureMessagingActive());
    EXPECT_EQ(swOf(pp.tx(t.wrap(Command{0x00, 0xB0, 0x00, 0x00, {}, 4}))), 0x6988);

    // A plain command in a session ends it too, and is refused in plain.
    pp.bac();
    ASSERT_TRUE(pp.terminal);
    EXPECT_EQ(toHex(pp.tx(fromHex("00B0000004"))), "6982");
    EXPECT_FALSE(pp.chip.secureMessagingActive());

    // A power cycle closes the session and returns to the master file.
    pp.bac();
    ASSERT_TRUE(pp.terminal);
    pp.chip.reset();
    EXPECT_FALSE(pp.chip.secureMessagingActive());
    EXPECT_EQ(toHex(pp.tx(fromHex("00A4020C02011E"))), "6A82");
}

// Each fault hook shows exactly its fault and leaves the next exchange sound.
TEST(TestChipFiles, TamperHooks)
{
    using K = Tamper::Kind;
    const Command read4{0x00, 0xB0, 0x00, 0x00, {}, 4};
    struct Case {
        const char* name;
        Tamper tamper;
        // Checks the raw protected response to READ BINARY 4 at offset 0.
        std::function<void(const Bytes& raw, SmTerminal& t)> check;
    };
    const auto macLength = [](const Bytes& raw) {
        const std::size_t at = raw.size() - 2;
        for (std::size_t i = 0; i + 1 < at; ++i) {
            if (raw[i] == 0x8E && i + 2 + raw[i + 1] == at) return static_cast<int>(raw[i + 1]);
        }
        return -1;
    };
    const Case cases[] = {
        {"flipped MAC",
         {.kind = K::FlipMac},
         [](const Bytes& raw, SmTerminal& t) { EXPECT_FALSE(t.unwrap(raw).ok); }},
        {"DO8E of 0",
         {.kind = K::MacLength0},
         [&](const Bytes& raw, SmTerminal&) { EXPECT_EQ(macLength(raw), 0); }},
        {"DO8E of 4",
         {.kind = K::MacLength4},
         [&](const Bytes& raw, SmTerminal&) { EXPECT_EQ(macLength(raw), 4); }},
        {"no DO99",
         {.kind = K::OmitDo99},
         [](const Bytes& raw, SmTerminal&) {
             EXPECT_EQ(raw[0], 0x87);
             EXPECT_EQ(raw[2 + raw[1]], 0x8E);
         }},
        {"inner 62 82 under 90 00",
         {.kind = K::InnerEndOfFile},
         [](const Bytes& raw, SmTerminal& t) {
             EXPECT_EQ(swOf(raw), 0x9000);
             const Unwrapped u = t.unwrap(raw);
             EXPECT_TRUE(u.ok);
             EXPECT_EQ(u.sw, 0x6282);
         }},
        {"empty read",
         {.kind = K::EmptyRead},
         [](const Bytes& raw, SmTerminal& t) {
             const Unwrapped u = t.unwrap(raw);
             EXPECT_TRUE(u.ok);
             EXPECT_EQ(u.sw, 0x9000);
             EXPECT_TRUE(u.data.empty());
         }},
        {"indicator 02",
         {.kind = K::BadIndicator},
         [](const Bytes& raw, SmTerminal& t) {
             EXPECT_EQ(raw[2], 0x02);
             EXPECT_FALSE(t.unwrap(raw).ok);
         }},
        {"no padding",
         {.kind = K::NoPadding},
         [](const Bytes& raw, SmTerminal& t) { EXPECT_FALSE(t.unwrap(raw).ok); }},
        {"DO87 too long",
         {.kind = K::Do87TooLong},
         [](const Bytes& raw, SmTerminal&) { EXPECT_EQ(raw[1], 0x0A); }},
        {"bare status",
         {.kind = K::PlainStatus, .sw = 0x6A82},
         [](const Bytes& raw, SmTerminal& t) {
             EXPECT_EQ(toHex(raw), "6A82");
             t.unwrap(raw);  // the terminal counts it as the library's error path does
         }},
        {"status answer",
         {.kind = K::Status, .sw = 0x6982},
         [](const Bytes& raw, SmTerminal& t) {
             const Unwrapped u = t.unwrap(raw);
             EXPECT_TRUE(u.ok);
             EXPECT_EQ(u.sw, 0x6982);
             EXPECT_EQ(swOf(raw), 0x6982);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Passport pp(passportWith({{0x011E, kEfCom}}));
        pp.bac();
        ASSERT_TRUE(pp.terminal);
        SmTerminal& t = *pp.terminal;
        ASSERT_EQ(t.send(pp.tx, Command{0x00, 0xA4, 0x02, 0x0C, {0x01, 0x1E}, {}}).sw, 0x9000);
        Tamper tamper = c.tamper;
        tamper.ins = 0xB0;
        pp.chip.addTamper(tamper);
        const Bytes raw = pp.tx(t.wrap(read4));
        c.check(raw, t);
        // Used up: the next read is sound, with the counters in step.
        SmTerminal fresh(pp.chip.sessionKeys()->ksEnc, pp.chip.sessionKeys()->ksMac, *pp.chip.currentSsc());
        const Unwrapped next = fresh.send(pp.tx, read4);
        EXPECT_TRUE(next.ok);
        EXPECT_EQ(toHex(next.data), "60145F01");
    }
}

// Faults of the access protocol itself, seen by a terminal doing BAC.
TEST(TestChipFiles, AccessTampers)
{
    using K = Tamper::Kind;
    struct Case {
        const char* name;
        Tamper tamper;
        std::function<void(const Bytes& challenge, const Bytes& auth)> check;
    };
    const Case cases[] = {
        {"4-byte challenge",
         {.kind = K::ShortChallenge, .ins = 0x84},
         [](const Bytes& ch, const Bytes&) { EXPECT_EQ(ch.size(), 6u); }},
        {"flipped authentication MAC",
         {.kind = K::FlipMac, .ins = 0x82},
         [](const Bytes&, const Bytes& auth) {
             const SessionKeys k = basicAccessKeys(kMrzKey);
             const ByteView a(auth);
             EXPECT_FALSE(crypto::equalMacs(crypto::retailMac(k.ksMac, a.first(32)), a.subspan(32, 8)));
         }},
        {"changed RND.IFD, MAC right",
         {.kind = K::WrongRndIfd, .ins = 0x82},
         [](const Bytes&, const Bytes& auth) {
             const SessionKeys k = basicAccessKeys(kMrzKey);
             const ByteView a(auth);
             EXPECT_TRUE(crypto::equalMacs(crypto::retailMac(k.ksMac, a.first(32)), a.subspan(32, 8)));
             const Bytes r = crypto::des3Decrypt(k.ksEnc, a.first(32));
             EXPECT_NE(toHex(Bytes(r.begin() + 8, r.begin() + 16)), "781723860C06C226");
         }},
        {"answer of 32",
         {.kind = K::ShortAuthAnswer, .ins = 0x82, .length = 32},
         [](const Bytes&, const Bytes& auth) { EXPECT_EQ(auth.size(), 34u); }},
        {"69 82 to EXTERNAL AUTHENTICATE",
         {.kind = K::Status, .ins = 0x82, .sw = 0x6982},
         [](const Bytes&, const Bytes& auth) { EXPECT_EQ(toHex(auth), "6982"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Profile p = passportWith({{0x011E, kEfCom}});
        p.rndIcc = fromHex("4608F91988702212");
        p.tampers.push_back(c.tamper);
        Passport pp(p);
        const Bytes challenge = pp.tx(fromHex("0084000008"));
        const Bytes auth = pp.tx(fromHex(
            "008200002872C29C2371CC9BDB65B779B8E8D37B29ECC154AA56A8799FAE2F498F76ED92F25F1448EEA8AD90A728"));
        c.check(challenge, auth);
    }
}

// The file builders make what they say: the published EF.COM, files of an
// exact size whose length field agrees.
TEST(TestChipFiles, Fixtures)
{
    EXPECT_EQ(toHex(lds::efCom({0x61, 0x75}, "0106")), toHex(kEfCom));
    EXPECT_EQ(toHex(lds::dg1("P<UTO")), "61085F1F05503C55544F");
    for (std::size_t size : {2u, 129u, 130u, 131u, 258u, 259u, 300u, 40960u, 65539u, 65540u, 70000u}) {
        SCOPED_TRACE(size);
        const Bytes f = lds::sizedFile(0x75, size);
        ASSERT_EQ(f.size(), size);
        std::size_t header = 2;
        std::size_t length = f[1];
        if (f[1] > 0x80) {
            const std::size_t n = f[1] & 0x7F;
            header = 2 + n;
            length = 0;
            for (std::size_t i = 0; i < n; ++i) length = length << 8 | f[2 + i];
        }
        EXPECT_EQ(header + length, size);
    }
}

}  // namespace
}  // namespace testchip
