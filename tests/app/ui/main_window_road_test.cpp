// The scan road's wiring on the real window: a document laid on the
// stand-in scanner or a card put into the stand-in eID reader, the MRZ
// library, a scripted chip client; each run ends in the state, colours and
// labels on screen, one statistics row in the database and one document
// posted to a local server (or, for an unreadable text, neither). The road's
// full table of cases runs without a window (scan_road_test.cpp).
#include <gtest/gtest.h>

#include <QPalette>
#include <QTimer>

#include "app/ui/uBrelmOutlinedText.h"
#include "main_window_rig.h"

using namespace mainwin_test;

namespace {

void insertCard(const std::string& sample)
{
    const std::string doc = eidSample(sample);
    ASSERT_FALSE(doc.empty());
    ASSERT_EQ(sims().EIDSIM_InsertCard(0, doc.data(), static_cast<int32_t>(doc.size())), 0);
}

// The background of each verdict state as the window must show it.
QColor background(const std::string& state)
{
    static const std::map<std::string, QColor> colours = {{"ageok", QColor(105, 137, 56)},
                                                          {"agebetween", QColor(193, 149, 3)},
                                                          {"agefail", QColor(176, 45, 51)},
                                                          {"error", QColor(57, 102, 137)}};
    return colours.at(state);
}

struct Road {
    const char* name;
    std::function<void(Rig&)> run;
    const char* state;
    const char* age;     // the age label
    const char* gender;  // the gender label and the document's "gender"
    int postedAge;
    const char* doctype;
    int chipTimeoutMs = 30000;
};

void PrintTo(const Road& road, std::ostream* os)
{
    *os << road.name;
}

// A licence laid on the scanner: the window waits for its chip read.
void layLicence(Rig& rig)
{
    const size_t before = rig.chip.reads.size();
    rig.layDocument(kDutchLicence);
    ASSERT_TRUE(pumpUntil([&] { return rig.chip.reads.size() > before && rig.road().chipReadPending(); }));
    EXPECT_EQ(rig.state(), "scanning");
    // The eID reader is off while the chip is read.
    EXPECT_FALSE(rig.eid->isConnected());
    ASSERT_EQ(rig.chip.reads.back().dev, kNfcReader);
}

const std::vector<Road>& roads()
{
    static const std::vector<Road> table = {
        {"adult passport", [](Rig& r) { r.layDocument(kAdult); }, "ageok", "44", "Vrouw", 44, kPassport},
        {"licence, chip result",
         [](Rig& r) {
             layLicence(r);
             r.chip.deliver(r.chip.reads.back().id, chipResult({{"age", "30"}, {"gendercode", "M"}}));
         },
         "ageok", "30", "Man", 30, kLicence},
        {"licence, chip read never answered", [](Rig& r) { layLicence(r); }, "error", "?", "Onbekend", 0,
         kLicence, 50},
        {"eID card", [](Rig&) { insertCard("male-nl.json"); }, "ageok", "44", "Man", 44, "e-ID"},
    };
    return table;
}

class ScanRoad : public ::testing::TestWithParam<Road> {};

TEST_P(ScanRoad, EndsInTheVerdictWithOneRowAndOnePost)
{
    const Road& road = GetParam();
    RigOptions o;
    o.chipTimeoutMs = road.chipTimeoutMs;
    Rig rig(o);
    ASSERT_TRUE(rig.scanner->connected());

    road.run(rig);
    ASSERT_TRUE(pumpUntil([&] { return rig.state() != "waiting" && rig.state() != "scanning"; }))
        << "still " << rig.state();

    EXPECT_EQ(rig.state(), road.state);
    EXPECT_TRUE(rig.window->isVisible());
    EXPECT_FALSE(rig.road().chipReadPending());
    EXPECT_TRUE(rig.eid->isConnected());
    EXPECT_EQ(rig.window->palette().color(QPalette::Window), background(road.state));
    EXPECT_EQ(rig.window->ageLabel()->Caption().toStdString(), road.age);
    EXPECT_EQ(rig.window->ageLabel()->FontColor(), rig.window->stateTable().at(road.state).colText);
    EXPECT_EQ(rig.window->genderLabel()->Caption().toStdString(), road.gender);
    EXPECT_TRUE(rig.station().hideTimer().isActive());

    const std::vector<StatsRow> rows = rig.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].age, road.postedAge);
    EXPECT_EQ(rows[0].gender, road.gender);
    EXPECT_EQ(rows[0].doctype, road.doctype);
    EXPECT_EQ(rows[0].state, road.state);

    ASSERT_TRUE(rig.server.waitForRequests(1));
    const auto posts = rig.posts();
    ASSERT_EQ(posts.size(), 1u);
    const nlohmann::json expected = {{"age", road.postedAge},
                                     {"scantime", "2024-06-01 12:00:00"},
                                     {"gender", road.gender},
                                     {"doctype", road.doctype},
                                     {"state", road.state}};
    EXPECT_EQ(posts[0], expected);
    const testsrv::Request request = rig.server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.headers.at("content-type"), "application/json");
}

INSTANTIATE_TEST_SUITE_P(Runs, ScanRoad, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return caseName(info.param.name);
                         });

TEST(ScanRoadErrors, UnreadableTextShowsErrorAndRecordsNothing)
{
    Rig rig;
    rig.layDocument("THIS IS NO MRZ AT ALL");
    ASSERT_TRUE(rig.waitState("error"));
    EXPECT_EQ(rig.window->ageLabel()->Caption(), QStringLiteral("X"));
    EXPECT_TRUE(rig.rows().empty());
    EXPECT_TRUE(rig.posts().empty());
}

TEST(ScanRoadErrors, NoMatchingReaderGivesAVerdictFromWhatIsHeld)
{
    Rig rig;
    rig.chip.readers = {"Some Other Reader"};
    rig.layDocument(kDutchLicence);
    ASSERT_TRUE(rig.waitState("error"));
    EXPECT_TRUE(rig.chip.reads.empty());
    EXPECT_TRUE(rig.eid->isConnected());
    EXPECT_EQ(rig.rows().size(), 1u);
}

}  // namespace
