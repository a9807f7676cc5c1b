// The PACE commands over a scripted card: MSE:Set AT and GENERAL
// AUTHENTICATE as the worked example sends them, the retry without Le
// after a wrong length, refusals and answers that are not 7C.
#include <gtest/gtest.h>

#include "channel_support.h"
#include "chip_reading/access/pace_commands.h"
#include "chip_reading/tlv/uTLVStream.h"
#include "pace_example_g1.h"

using namespace sorvane;
using namespace channel_test;

namespace {

// setAuthenticationTemplate takes the dotted OID text; the commands below carry it as the ten
// encoded bytes after 80 0A.
const std::string kGmAes128 = "0.4.0.127.0.7.2.2.4.2.2";

// card and config are declared before reader, and reader before pace, because each is built from
// the members before it.
struct Commands {
    TScanSessionConfig config;
    ScriptedTransport card;
    ChannelReader reader{card, config};
    TPaceCommands pace{reader};
};

}  // namespace

TEST(PaceCommands, SetsTheAuthenticationTemplate)
{
    struct Case {
        std::string name;
        uint8_t paramId;
        std::string command;
        std::string answer;
        bool accepted;
    };
    // The second argument 1 appears as 83 01 01. With parameter id 13 the worked-example command
    // adds 84 01 0D, three more bytes, so Lc goes from 0F (id 0) to 12. A refusal still uses up
    // the exchange and returns false.
    const std::vector<Case> cases = {
        {"worked example", 13, g1::kMse, "9000", true},
        {"no parameter id: no 84", 0, "0022C1A40F800A04007F00070202040202830101", "9000", true},
        {"refused", 13, g1::kMse, "6A80", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands run;
        run.card.add(c.command, c.answer);
        EXPECT_EQ(c.accepted, run.pace.setAuthenticationTemplate(kGmAes128, 1, c.paramId));
        EXPECT_EQ(0u, run.card.left());
    }
}

TEST(PaceCommands, GeneralAuthenticate)
{
    struct Case {
        std::string name;
        std::string stepData;
        bool last;
        std::vector<std::pair<std::string, std::string>> exchanges;
        std::string content;
    };
    // content is what lies inside 7C. A wrong-length 6700 resends the command once as
    // "10860000027C00", with an empty 7C and no Le; a second 6700 is not retried. A refusal (6A80)
    // is not retried, and 9000 with no data gives empty content.
    const std::vector<Case> cases = {
        {"chained, no data", "", false, {{g1::kGa1, g1::kGa1Answer}}, "801095A3A016522EE98D01E76CB6B98B42C3"},
        {"last, with data", "8508" + g1::kTPcd, true, {{g1::kGa4, g1::kGa4Answer}}, "8608" + g1::kTPicc},
        {"wrong length: once more without Le",
         "",
         false,
         {{g1::kGa1, "6700"}, {"10860000027C00", g1::kGa1Answer}},
         "801095A3A016522EE98D01E76CB6B98B42C3"},
        {"wrong length twice: no second retry",
         "",
         false,
         {{g1::kGa1, "6700"}, {"10860000027C00", "6700"}},
         ""},
        {"refused: no retry", "", false, {{g1::kGa1, "6A80"}}, ""},
        {"accepted without data", "", false, {{g1::kGa1, "9000"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Commands run;
        for (const auto& [expect, answer] : c.exchanges) run.card.add(expect, answer);
        const TPaceAuthData data = run.pace.generalAuthenticate(hex(c.stepData), c.last);
        EXPECT_EQ(c.content, toHex(data.content));
        // The card must have used up every scripted exchange, so an extra retry or a missing one
        // both fail.
        EXPECT_EQ(0u, run.card.left());
    }
}

TEST(PaceCommands, AnAnswerThatIsNot7CRaises)
{
    Commands run;
    run.card.add(g1::kGa1, "8010" + g1::kNonce + "9000");
    // At this level an answer not wrapped in 7C throws ETLVException; in pace_test the provider
    // turns the same answer into the record "Unexpected wrapped tag".
    EXPECT_THROW(run.pace.generalAuthenticate({}, false), ETLVException);
}

TEST(PaceCommands, AuthenticationDataObjects)
{
    // expect() throws when the tag is missing, and on empty data as well; find() returns empty
    // bytes instead.
    const TPaceAuthData data{hex("8608" + g1::kTPicc + "8A02ABCD")};
    EXPECT_EQ(g1::kTPicc, toHex(data.expect(0x86)));
    EXPECT_EQ("ABCD", toHex(data.find(0x8A)));
    EXPECT_TRUE(data.find(0x87).empty());
    EXPECT_THROW(data.expect(0x8A), ETLVException);
    EXPECT_THROW(TPaceAuthData{}.expect(0x80), ETLVException);
    EXPECT_TRUE(TPaceAuthData{}.find(0x86).empty());
}
