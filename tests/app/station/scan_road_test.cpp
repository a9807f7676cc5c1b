// The scan road without a window: the events of a document laid on the
// scanner or a card put into the eID reader go straight to the road, with
// the MRZ library, a scripted chip client and the eID result of a sample
// card; a recording stand-in for its effects shows what it showed, recorded
// and posted. Each run ends in one verdict, one statistics row and one post.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "app/clients/uBrelmEIDReader.h"
#include "app/clients/uScanEIDResultHandler.h"
#include "app/settings/uProgSettings.h"
#include "app/station/scan_road.h"
#include "mrz_client/uLintaraHandler.h"
#include "picture_sandbox/picture_process.h"
#include "tests/app/clients/clients_test_util.h"
#include "tests/app/clients/photo_helpers.h"
#include "tests/app/station/scan_road_fixtures.h"
#include "tests/support/child_processes.h"

using namespace mainwin_test;
using velmora::TRoadState;

namespace {

// A road timer that keeps the time it runs for; none when stopped.
struct RecordedTimer : velmora::IRoadTimer {
    std::optional<int> ms;
    void start(int time) override { ms = time; }
    void stop() override { ms.reset(); }
};

// What the road made happen: what a window would have shown, and what its
// services recorded, posted, timed and switched.
struct RecordedEffects : velmora::IScanView,
                         velmora::IScanRecorder,
                         velmora::IOutcomePoster,
                         velmora::INfcPreferences,
                         velmora::IEidReaderControl {
    std::optional<TRoadState> state;
    std::string age, gender;  // the age and gender labels
    velmora::TPhotoSource photo = velmora::TPhotoSource::Placeholder;
    std::vector<QImage> photos;  // handed over after their verdicts, in order
    int forward = 0;
    int back = 0;
    RecordedTimer hideTimer, chipTimer;
    std::vector<velmora::TScanOutcome> rows;
    std::vector<std::string> posts;
    bool eidConnected = true;
    std::unique_ptr<velmora::TScanEIDResultHandler> nextEidResult;

    void refresh() override {}
    void showEmpty(TRoadState s) override
    {
        age.assign(1, s == TRoadState::Error ? 'X' : '?');
        gender.clear();
        photo = velmora::TPhotoSource::Placeholder;
    }
    void showVerdict(const velmora::TRoadVerdict& v, const std::string& genderText) override
    {
        age = v.age;
        gender = genderText;
        photo = v.photoSource;
    }
    void showPhoto(velmora::TPhotoSource, const QImage& p) override { photos.push_back(p); }
    void showState(TRoadState s) override { state = s; }
    void bringForward() override { ++forward; }
    void sendBack() override { ++back; }
    std::string genderText(const std::string& code) override { return "gender " + code; }
    void addScan(const velmora::TScanOutcome& outcome) override { rows.push_back(outcome); }
    void post(const std::string& json) override { posts.push_back(json); }
    std::vector<std::string> nfcPreferences() override { return {"reader picc"}; }
    bool stopEidReader() override
    {
        eidConnected = false;
        return true;
    }
    void startEidReader() override { eidConnected = true; }
    std::unique_ptr<velmora::TScanEIDResultHandler> readEidResult() override
    {
        return std::move(nextEidResult);
    }
};

struct RoadRig {
    velmora::TProgSettings settings;
    lintara::TLintaraHandler mrz;
    ScriptedChipClient chip;
    RecordedEffects fx;
    velmora::TBrelmEIDReader eidReader;
    velmora::TScanRoad road;

    explicit RoadRig(int chipTimeoutMs = 30000)
        : road(fx, velmora::TScanRoadServices{.mrz = &mrz,
                                              .chip = &chip,
                                              .settings = &settings,
                                              .chipReadTimeoutMs = chipTimeoutMs,
                                              .recorder = &fx,
                                              .poster = &fx,
                                              .nfc = &fx,
                                              .chipTimer = &fx.chipTimer,
                                              .hideTimer = &fx.hideTimer,
                                              .eid = &fx})
    {
        roadSettings(settings);
    }

    // What the scanner sends for a document: the event, then its text.
    void layDocument(const std::string& text)
    {
        road.scannerEvent(velmora::kScannerEventScanning);
        road.mrzText(text);
    }
    // What the eID reader sends for a card: inserted, then its data read.
    void insertCard(const std::string& sample)
    {
        road.eidEvent(velmora::kEidEventCardInserted);
        cardDataRead(sample);
    }
    // A card's data read, its insertion unseen.
    void cardDataRead(const std::string& sample)
    {
        const std::string text = eidSample(sample);
        ASSERT_FALSE(text.empty()) << sample;
        eidReader.parseCardData(text);
        fx.nextEidResult = std::make_unique<velmora::TScanEIDResultHandler>(&eidReader);
        fx.nextEidResult->process();
        road.eidEvent(velmora::kEidEventDataRead);
    }
    // A licence: the road waits for its chip read with the eID reader off.
    void layLicence()
    {
        const size_t before = chip.reads.size();
        layDocument(kDutchLicence);
        ASSERT_EQ(chip.reads.size(), before + 1);
        ASSERT_TRUE(road.chipReadPending());
        EXPECT_EQ(fx.state, TRoadState::Scanning);
        EXPECT_FALSE(fx.eidConnected);
        EXPECT_EQ(fx.chipTimer.ms, 30000);
        ASSERT_EQ(chip.reads.back().dev, kNfcReader);
    }
};

struct Road {
    const char* name;
    std::function<void(RoadRig&)> run;
    TRoadState state;
    const char* age;     // the age label
    const char* gender;  // the gender code the verdict found
    int postedAge;
    const char* doctype;
};

void PrintTo(const Road& road, std::ostream* os)
{
    *os << road.name;
}

TEST(ScanRoadVerdict, AgeAgainstTheBorders)
{
    struct Row {
        const char* age;
        int bottom, top;
        const char* state;
    };
    const Row rows[] = {
        {"17", 18, 21, "agefail"}, {"18", 18, 21, "agebetween"},     {"20", 18, 21, "agebetween"},
        {"21", 18, 21, "ageok"},   {"17", 18, 18, "agefail"},        {"18", 18, 18, "ageok"},
        {" 44 ", 18, 21, "ageok"}, {"0", 18, 21, "agefail"},         {"?", 18, 21, "error"},
        {"", 18, 21, "error"},     {"-1", 18, 21, "error"},          {"abc", 18, 21, "error"},
        {"20x", 18, 21, "error"},  {"99999999999", 18, 21, "error"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(velmora::RoadStateId(velmora::AgeVerdict(r.age, r.bottom, r.top)), r.state)
            << "age '" << r.age << "' " << r.bottom << "/" << r.top;
}

// A chip read that fails to start ends the wait it began: the eID reader,
// stopped for it, is given back, and the failure goes on to the handler's
// guard (which shows "error").
TEST(ScanRoadChipRead, ReadThatFailsToStartGivesTheEidReaderBack)
{
    RoadRig rig;
    rig.chip.failStart = true;
    EXPECT_THROW(rig.layDocument(kDutchLicence), std::runtime_error);
    EXPECT_TRUE(rig.fx.eidConnected);
    EXPECT_FALSE(rig.road.chipReadPending());
    EXPECT_FALSE(rig.fx.chipTimer.ms.has_value());
}

// After a verdict the hide delay runs; a new document stops it. When it
// runs out the road shows "waiting" and the view goes back.
TEST(ScanRoadHideDelay, RunsAfterAVerdictAndSendsTheViewBack)
{
    RoadRig rig;
    rig.layDocument(kAdult);
    EXPECT_EQ(rig.fx.hideTimer.ms, 5000);
    rig.road.scannerEvent(velmora::kScannerEventScanning);
    EXPECT_FALSE(rig.fx.hideTimer.ms.has_value());
    rig.road.mrzText(kAdult);
    ASSERT_EQ(rig.fx.state, TRoadState::AgeOk);
    EXPECT_EQ(rig.fx.back, 0);
    rig.road.hideDelayEnded();
    EXPECT_EQ(rig.fx.state, TRoadState::Waiting);
    EXPECT_EQ(rig.fx.age, "?");
    EXPECT_EQ(rig.fx.back, 1);
    EXPECT_FALSE(rig.fx.hideTimer.ms.has_value());
}

const std::string kMinor = passport("100304", 'M', "300101");    // 14
const std::string kBetween = passport("040101", 'F', "300101");  // 20

const std::vector<Road>& roads()
{
    static const std::vector<Road> table = {
        {"adult passport", [](RoadRig& r) { r.layDocument(kAdult); }, TRoadState::AgeOk, "44", "F", 44,
         kPassport},
        {"minor", [](RoadRig& r) { r.layDocument(kMinor); }, TRoadState::AgeFail, "14", "M", 14, kPassport},
        {"age between the borders", [](RoadRig& r) { r.layDocument(kBetween); }, TRoadState::AgeBetween, "20",
         "F", 20, kPassport},
        {"birth-date check digit fails",
         [](RoadRig& r) { r.layDocument(passport("800101", 'F', "300101", 1)); }, TRoadState::Error, "?", "F",
         0, kPassport},
        {"expired passport", [](RoadRig& r) { r.layDocument(passport("740812", 'F', "120415")); },
         TRoadState::AgeOk, "49", "F", 49, kPassport},
        {"licence, chip result",
         [](RoadRig& r) {
             r.layLicence();
             r.chip.deliver(r.chip.reads.back().id, chipResult({{"age", "30"}, {"gendercode", "M"}}));
         },
         TRoadState::AgeOk, "30", "M", 30, kLicence},
        {"licence, chip result not valid",
         [](RoadRig& r) {
             r.layLicence();
             r.chip.deliver(r.chip.reads.back().id, chipResult({{"age", "30"}, {"gendercode", "M"}}, false));
         },
         TRoadState::Error, "?", "", 0, kLicence},
        {"licence, chip result without birth date",
         [](RoadRig& r) {
             r.layLicence();
             r.chip.deliver(r.chip.reads.back().id, chipResult({{"gendercode", "M"}}));
         },
         TRoadState::Error, "?", "M", 0, kLicence},
        {"licence, chip read refused",
         [](RoadRig& r) {
             r.chip.refuseWith = 8;
             r.layDocument(kDutchLicence);
         },
         TRoadState::Error, "?", "", 0, kLicence},
        {"licence, chip read never answered",
         [](RoadRig& r) {
             r.layLicence();
             r.road.chipReadTimedOut();
         },
         TRoadState::Error, "?", "", 0, kLicence},
        {"licence, late result of an earlier licence",
         [](RoadRig& r) {
             r.layLicence();
             const uint64_t first = r.chip.reads.back().id;
             r.layLicence();
             r.chip.deliver(first, chipResult({{"age", "15"}, {"gendercode", "F"}}));
             EXPECT_EQ(r.fx.state, TRoadState::Scanning);
             EXPECT_TRUE(r.road.chipReadPending());
             r.chip.deliver(r.chip.reads.back().id, chipResult({{"age", "30"}, {"gendercode", "M"}}));
         },
         TRoadState::AgeOk, "30", "M", 30, kLicence},
        // The card's data ends the licence's wait: the licence's chip
        // result, when it comes, neither records nor posts the card again.
        {"licence, then eID card data while its chip is read",
         [](RoadRig& r) {
             r.layLicence();
             r.cardDataRead("male-nl.json");
             EXPECT_FALSE(r.road.chipReadPending());
             r.chip.deliver(r.chip.reads.back().id, chipResult({{"age", "30"}, {"gendercode", "M"}}));
         },
         TRoadState::AgeOk, "44", "M", 44, "e-ID"},
        {"eID card", [](RoadRig& r) { r.insertCard("male-nl.json"); }, TRoadState::AgeOk, "44", "M", 44,
         "e-ID"},
        {"eID card without birth date", [](RoadRig& r) { r.insertCard("no-birthdate.json"); },
         TRoadState::Error, "?", "M", 0, "e-ID"},
    };
    return table;
}

class ScanRoadTable : public ::testing::TestWithParam<Road> {};

TEST_P(ScanRoadTable, EndsInTheVerdictWithOneRowAndOnePost)
{
    const Road& road = GetParam();
    RoadRig rig;
    rig.chip.onResults = [&rig](uint64_t id, std::unique_ptr<velmora::IChipReadResult> result) {
        rig.road.chipResult(id, std::move(result));
    };

    road.run(rig);

    ASSERT_TRUE(rig.fx.state.has_value());
    EXPECT_EQ(velmora::RoadStateId(*rig.fx.state), velmora::RoadStateId(road.state));
    EXPECT_GE(rig.fx.forward, 1);
    EXPECT_FALSE(rig.road.chipReadPending());
    EXPECT_FALSE(rig.fx.chipTimer.ms.has_value());
    EXPECT_TRUE(rig.fx.eidConnected);
    EXPECT_EQ(rig.fx.age, road.age);
    const std::string gender = std::string("gender ") + road.gender;
    EXPECT_EQ(rig.fx.gender, gender);
    EXPECT_EQ(rig.fx.hideTimer.ms, 5000);

    ASSERT_EQ(rig.fx.rows.size(), 1u);
    const velmora::TScanOutcome& row = rig.fx.rows[0];
    EXPECT_EQ(row.age, road.postedAge);
    EXPECT_EQ(row.gender, gender);
    EXPECT_EQ(row.doctype, road.doctype);
    EXPECT_EQ(row.state, velmora::RoadStateId(road.state));

    ASSERT_EQ(rig.fx.posts.size(), 1u);
    const nlohmann::json expected = {{"age", road.postedAge},
                                     {"scantime", "2024-06-01 12:00:00"},
                                     {"gender", gender},
                                     {"doctype", road.doctype},
                                     {"state", velmora::RoadStateId(road.state)}};
    EXPECT_EQ(nlohmann::json::parse(rig.fx.posts[0]), expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, ScanRoadTable, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             return caseName(info.param.name);
                         });

// ---- The verdict's photo ----

// A road that shows photos, its chip results handed straight to it.
struct PhotoRig : RoadRig {
    PhotoRig()
    {
        settings.GetPhoto = true;
        chip.onResults = [this](uint64_t id, std::unique_ptr<velmora::IChipReadResult> result) {
            road.chipResult(id, std::move(result));
        };
    }
    // A passport whose chip answers with a face of the given size.
    void passportWithFace(int width, int height)
    {
        layDocument(kAdult);
        ASSERT_TRUE(road.chipReadPending());
        auto result = chipResult({{"age", "44"}, {"gendercode", "F"}});
        result->withPhoto = true;
        result->photo = photo_test::jpeg(width, height, false);
        chip.deliver(chip.reads.back().id, std::move(result));
        ASSERT_EQ(state, TRoadState::AgeOk);
    }
    bool photosDone()
    {
        return clients_test::pumpUntil([this] { return road.photoWorkers() == 0; });
    }
    const std::optional<TRoadState>& state = fx.state;
};

// The verdict shows before the helper has answered (the helper still runs
// when the road returns) with the placeholder; the face follows, also from
// a helper that answers after a second and a half, decoded once per photo:
// the chip's and the eID card's.
TEST(ScanRoadPhoto, TheVerdictShowsAtOnceAndTheFaceFollows)
{
    const std::size_t threads = photo_test::threadCount();
    const uint64_t decodes = sorvane::imageDecodeCount();
    PhotoRig rig;
    {
        const photo_test::HelperInPlace late("late-picture-helper");
        rig.passportWithFace(40, 50);
        EXPECT_EQ(rig.fx.photo, velmora::TPhotoSource::Chip);
        EXPECT_TRUE(rig.road.photoPending());
        EXPECT_TRUE(rig.fx.photos.empty());
        EXPECT_TRUE(clients_test::pumpUntil(photo_test::helperRunning))
            << "the helper runs after the verdict";
        EXPECT_TRUE(rig.fx.photos.empty());
        ASSERT_TRUE(rig.photosDone());
    }
    rig.passportWithFace(40, 50);
    ASSERT_TRUE(rig.photosDone());
    rig.insertCard("male-nl.json");
    EXPECT_EQ(rig.fx.photo, velmora::TPhotoSource::Eid);
    ASSERT_TRUE(rig.photosDone());
    ASSERT_EQ(rig.fx.photos.size(), 3u);
    EXPECT_EQ(rig.fx.photos[0].size(), QSize(40, 50)) << "the late helper's face";
    EXPECT_EQ(rig.fx.photos[1].size(), QSize(40, 50));
    EXPECT_FALSE(rig.fx.photos[2].isNull());
    EXPECT_EQ(sorvane::imageDecodeCount() - decodes, 3u);
    EXPECT_TRUE(test_support::noChildLeft());
    EXPECT_EQ(photo_test::threadCount(), threads);
}

// Whatever shows after a verdict (a newer document, "scanning", "waiting")
// drops its photo: a face that comes later is never shown on it.
TEST(ScanRoadPhoto, WhatShowsNextDropsTheOlderPhoto)
{
    PhotoRig rig;
    rig.passportWithFace(40, 50);
    rig.passportWithFace(30, 20);
    ASSERT_TRUE(rig.photosDone());
    ASSERT_EQ(rig.fx.photos.size(), 1u);
    EXPECT_EQ(rig.fx.photos[0].size(), QSize(30, 20));

    rig.passportWithFace(40, 50);
    rig.road.eidEvent(velmora::kEidEventCardInserted);
    ASSERT_TRUE(rig.photosDone());
    rig.passportWithFace(40, 50);
    rig.road.hideDelayEnded();
    ASSERT_TRUE(rig.photosDone());
    EXPECT_EQ(rig.fx.photos.size(), 1u);
    EXPECT_TRUE(test_support::noChildLeft());
}

// The road goes (the program ends) with a photo in flight: its helper is
// stopped and reaped, its worker joined, and nothing reaches the view.
TEST(ScanRoadPhoto, TheRoadGoesWithAPhotoInFlight)
{
    const std::size_t threads = photo_test::threadCount();
    const photo_test::HelperInPlace late("late-picture-helper");
    auto rig = std::make_unique<PhotoRig>();
    rig->passportWithFace(40, 50);
    ASSERT_TRUE(clients_test::pumpUntil(photo_test::helperRunning));
    rig.reset();
    EXPECT_TRUE(test_support::noChildLeft());
    EXPECT_EQ(photo_test::threadCount(), threads);
    clients_test::pumpFor(std::chrono::milliseconds(50));
}

}  // namespace
