// The statistics window over a real statistics store (SQLite file in the
// test's own data folder), offscreen, with "now" fixed on a Wednesday noon.
#include <gtest/gtest.h>

#include <QAbstractAxis>
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QValueAxis>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/stats/uDMStats.h"
#include "app/ui/dialog_support.h"
#include "app/ui/uFrmStats.h"
#include "platform/app_folders.h"
#include "platform/clock.h"
#include "tests/support/qstring_print.h"
#include "window_pictures.h"

using namespace velmora;

namespace {

plat::DateValue at(const char* iso)
{
    return plat::parseIsoDateTime(iso).value();
}

using Bars = std::vector<std::pair<QString, int>>;

// The bars of a chart, left to right: category text and height.
Bars barsOf(QChartView* view)
{
    Bars bars;
    QChart* chart = view->chart();
    const QList<QAbstractAxis*> axes = chart->axes(Qt::Horizontal);
    if (chart->series().isEmpty() || axes.isEmpty()) return bars;
    auto* series = qobject_cast<QStackedBarSeries*>(chart->series().front());
    auto* categories = qobject_cast<QBarCategoryAxis*>(axes.front());
    if (!series || !categories) return {{QStringLiteral("not a bar chart"), -1}};
    const QList<QBarSet*> sets = series->barSets();
    for (qsizetype i = 0; i < sets.size(); ++i) {
        // Each set stands at its own category only.
        for (qsizetype j = 0; j < sets[i]->count(); ++j)
            if (j != i && sets[i]->at(j) != 0) return {{QStringLiteral("set outside its bar"), -1}};
        bars.emplace_back(categories->at(i), static_cast<int>(sets[i]->at(i)));
    }
    return bars;
}

struct Row {
    const char* when;
    int age;
    const char* gender;
    const char* doctype;
    const char* state;
};

// Now is Wednesday 2026-06-17 12:00: the last 7 days run from Wednesday
// 2026-06-10 00:00:00, the last 30 days from Monday 2026-05-18 00:00:00, both
// to 2026-06-17 23:59:59.
const Row kRows[] = {
    {"2026-06-10 00:00:00", 17, "Man", "Paspoort", "agefail"},
    {"2026-06-12 09:30:00", 25, "Vrouw", "Paspoort", "ageok"},
    {"2026-06-15 14:00:00", 19, "Man", "Rijbewijs", "agebetween"},
    {"2026-06-17 23:59:59", 45, "Man", "e-ID", "ageok"},
    // within 30 days only
    {"2026-06-09 23:59:59", 70, "Vrouw", "Identiteitskaart", "ageok"},
    {"2026-05-18 00:00:00", 8, "Vrouw", "Paspoort", "error"},
    // outside both
    {"2026-05-17 23:59:59", 50, "Man", "Paspoort", "ageok"},
    {"2026-06-18 00:00:00", 33, "Man", "Paspoort", "ageok"},
};

// What the window asked and showed.
struct Asked {
    QString fileName;
    bool answerYes = false;
    std::vector<QString> questions;
    std::vector<QString> errors;
};

class StatsWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        plat::setFixedNow(at("2026-06-17 12:00:00"));
        folder_ = plat::dataHome() + "/stats-window/" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(folder_);
        TDMStatsOptions o;
        o.dataFolder = folder_;
        // Display texts differ from the stored values, so the bars show which.
        o.translate = [](const std::string& value, const std::string& section) {
            return section == "genderstats" ? "g:" + value : value;
        };
        o.onError = [this](const std::string& message) { storeErrors_.push_back(message); };
        store_ = std::make_unique<TDMStats>(o);
        ASSERT_TRUE(store_->isOpen()) << store_->lastError();
    }
    void TearDown() override { plat::setFixedNow(std::nullopt); }

    void seed()
    {
        for (const Row& r : kRows)
            ASSERT_TRUE(store_->addScan(at(r.when), r.age, r.gender, r.doctype, r.state));
    }

    std::unique_ptr<TFrmStats> open()
    {
        TFrmStats::TAsk ask;
        ask.askFileName = [this](QWidget*) { return asked_.fileName; };
        ask.confirm = [this](QWidget*, const QString& title, const QString& text) {
            asked_.questions.push_back(title + QStringLiteral(" | ") + text);
            return asked_.answerYes;
        };
        ask.showError = [this](QWidget*, const QString& message) { asked_.errors.push_back(message); };
        return std::make_unique<TFrmStats>(*store_, nullptr, ask);
    }

    std::string folder_;
    std::unique_ptr<TDMStats> store_;
    std::vector<std::string> storeErrors_;
    Asked asked_;
};

const Bars kWeekGender = {{"g:Man", 3}, {"g:Vrouw", 1}};
const Bars kWeekDoctype = {{"Paspoort", 2}, {"Rijbewijs", 1}, {"e-ID", 1}};
const Bars kWeekState = {{"agebetween", 1}, {"agefail", 1}, {"ageok", 2}};
const Bars kWeekAges = {{"11-20", 2}, {"21-30", 1}, {"41-50", 1}};

TEST(StatsWindowRules, PeriodOfEachRangeItem)
{
    const plat::DateValue now = at("2026-06-17 12:00:00");
    const plat::DateValue from = at("2026-01-05"), to = at("2026-02-01");
    struct Case {
        int item;
        plat::DateValue from, to;
    } cases[] = {
        {0, at("2026-06-10 12:00:00"), now},
        {1, at("2026-05-18 12:00:00"), now},
        {2, from, to},
        {-1, 0, 0},
        {3, 0, 0},
    };
    for (const Case& c : cases) {
        const TStatsPeriod p = StatsPeriodFor(c.item, now, from, to);
        EXPECT_NEAR(p.from, c.from, 1e-9) << c.item;
        EXPECT_NEAR(p.to, c.to, 1e-9) << c.item;
    }
}

TEST(StatsWindowRules, ValueAxisStepsByWholeNiceNumbers)
{
    struct Case {
        int64_t highest, max, step;
    } cases[] = {{0, 1, 1},   {1, 1, 1},    {3, 3, 1},     {5, 5, 1},         {7, 8, 2},
                 {12, 15, 5}, {40, 40, 10}, {99, 100, 20}, {1234, 1500, 500}, {100000, 100000, 20000}};
    for (const Case& c : cases) {
        const TStatsAxisScale s = StatsAxisScale(c.highest);
        EXPECT_EQ(s.max, c.max) << c.highest;
        EXPECT_EQ(s.step, c.step) << c.highest;
    }
}

TEST(StatsWindowRules, BarLabelsFoldAtTheirBreaksOnly)
{
    const QFont font = UiFont(10);
    const qreal wide = 1e9, narrow = 1;
    const qreal twoWords = QFontMetricsF(font).horizontalAdvance(QStringLiteral("Age OK"));
    struct Case {
        const char* text;
        qreal width;
        const char* shown;
    } cases[] = {
        {"Identiteits\u00ADkaart", wide, "Identiteitskaart"},  // the soft hyphen is not shown
        {"Identiteits\u00ADkaart", narrow, "<center>Identiteits-<br>kaart</center>"},
        {"Identity Card", narrow, "<center>Identity<br>Card</center>"},
        {"e-ID", narrow, "<center>e-<br>ID</center>"},
        {"Official / Service", narrow, "<center>Official<br>/<br>Service</center>"},
        {"Age OK too", twoWords, "<center>Age OK<br>too</center>"},
        {"Verblijfsvergunning", narrow, "Verblijfsvergunning"},  // no break: whole
        {"Kids card (<12) & co", wide, "Kids card (&lt;12) &amp; co"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatsBarLabel(QString::fromUtf8(c.text), c.width, font), QString::fromUtf8(c.shown))
            << c.text;
}

TEST_F(StatsWindow, OpensOnTheLastSevenDaysWithFourChartsInRowOrder)
{
    seed();
    auto w = open();
    EXPECT_EQ(w->cmbRange()->currentIndex(), 0);
    EXPECT_EQ(w->cmbRange()->count(), 3);
    EXPECT_EQ(w->cmbRange()->itemText(0), "Laatste 7 dagen");
    EXPECT_EQ(w->lblScansTot()->text(), "4 Scans");
    EXPECT_EQ(barsOf(w->chart(0)), kWeekGender);
    EXPECT_EQ(barsOf(w->chart(1)), kWeekDoctype);
    EXPECT_EQ(barsOf(w->chart(2)), kWeekState);
    EXPECT_EQ(barsOf(w->chart(3)), kWeekAges);
    // Whole days: Wednesday a week ago 00:00:00 to today 23:59:59.
    EXPECT_NEAR(store_->lastFrom(), at("2026-06-10 00:00:00"), 1e-9);
    EXPECT_NEAR(store_->lastTo(), at("2026-06-17 23:59:59"), 1e-9);
    EXPECT_EQ(w->dateFrom()->date(), QDate(2026, 6, 10));
    EXPECT_EQ(w->dateTo()->date(), QDate(2026, 6, 17));
    EXPECT_FALSE(w->dateFrom()->isEnabled());
    EXPECT_FALSE(w->dateTo()->isEnabled());
    // Titles as built in; every bar its own palette colour.
    const char* titles[] = {"Geslacht", "Documenttype", "Status", "Leeftijd"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_EQ(w->chart(n)->objectName(), QStringLiteral("DBChart%1").arg(n + 1));
        EXPECT_EQ(w->chart(n)->chart()->title(), titles[n]);
        auto* series = qobject_cast<QStackedBarSeries*>(w->chart(n)->chart()->series().front());
        for (qsizetype i = 0; i < series->count(); ++i)
            EXPECT_EQ(series->barSets()[i]->color().rgba(), StatsBarPalette()[static_cast<size_t>(i)]);
        auto* axis = qobject_cast<QValueAxis*>(w->chart(n)->chart()->axes(Qt::Vertical).front());
        EXPECT_EQ(axis->min(), 0);
        EXPECT_GE(axis->max(), 1);
    }
    EXPECT_TRUE(storeErrors_.empty());
}

TEST_F(StatsWindow, RangeChangesRecountAndOnlyCustomEnablesTheDates)
{
    seed();
    auto w = open();
    w->cmbRange()->setCurrentIndex(1);
    EXPECT_EQ(w->lblScansTot()->text(), "6 Scans");
    EXPECT_EQ(barsOf(w->chart(0)), (Bars{{"g:Man", 3}, {"g:Vrouw", 3}}));
    EXPECT_EQ(barsOf(w->chart(3)),
              (Bars{{"0-10", 1}, {"11-20", 2}, {"21-30", 1}, {"41-50", 1}, {"61-70", 1}}));
    EXPECT_EQ(w->dateFrom()->date(), QDate(2026, 5, 18));
    EXPECT_FALSE(w->dateFrom()->isEnabled());

    // Custom keeps the dates shown and enables them; each date change counts.
    w->cmbRange()->setCurrentIndex(2);
    EXPECT_TRUE(w->dateFrom()->isEnabled());
    EXPECT_TRUE(w->dateTo()->isEnabled());
    EXPECT_EQ(w->lblScansTot()->text(), "6 Scans");
    w->dateFrom()->setDate(QDate(2026, 6, 18));
    w->dateTo()->setDate(QDate(2026, 6, 18));
    EXPECT_EQ(w->lblScansTot()->text(), "1 Scans");
    w->dateFrom()->setDate(QDate(2026, 5, 1));
    w->dateTo()->setDate(QDate(2026, 5, 31));
    EXPECT_EQ(w->lblScansTot()->text(), "2 Scans");
    // A start after the end counts nothing: four empty charts.
    w->dateFrom()->setDate(QDate(2026, 6, 30));
    EXPECT_EQ(w->lblScansTot()->text(), "0 Scans");
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(barsOf(w->chart(n)).empty()) << n;

    w->cmbRange()->setCurrentIndex(0);
    EXPECT_EQ(w->lblScansTot()->text(), "4 Scans");
    EXPECT_EQ(w->dateFrom()->date(), QDate(2026, 6, 10));
    EXPECT_FALSE(w->dateTo()->isEnabled());
    EXPECT_TRUE(asked_.errors.empty());
}

TEST_F(StatsWindow, SavedDocumentHoldsTheStoreCountsInCrLfLines)
{
    seed();
    auto w = open();
    w->cmbRange()->setCurrentIndex(1);
    const std::string file = folder_ + "/export.json";
    asked_.fileName = QString::fromStdString(file);
    w->acSave()->trigger();
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.endsWith("}\r\n"));
    EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n"));
    const auto doc = nlohmann::ordered_json::parse(bytes.toStdString());
    EXPECT_EQ(doc, store_->statsDocument());
    EXPECT_EQ(doc["scancount"], 6);
    EXPECT_EQ(doc["from"], "18-05-2026 00:00:00");
    EXPECT_EQ(doc["to"], "17-06-2026 23:59:59");
    // The document holds what the charts show: stored values as keys.
    const std::pair<const char*, int> charts[] = {{"gender", 0}, {"doctype", 1}, {"status", 2}, {"ages", 3}};
    for (const auto& [key, n] : charts) {
        nlohmann::ordered_json shown = nlohmann::ordered_json::object();
        for (const auto& [label, count] : barsOf(w->chart(n))) {
            const std::string value =
                label.startsWith("g:") ? label.mid(2).toStdString() : label.toStdString();
            shown[value] = count;
        }
        EXPECT_EQ(doc[key], shown) << key;
    }

    // A cancelled dialog writes nothing; an empty period gives empty objects.
    std::filesystem::remove(file);
    asked_.fileName.clear();
    w->acSave()->trigger();
    EXPECT_FALSE(std::filesystem::exists(file));
    w->cmbRange()->setCurrentIndex(2);
    w->dateFrom()->setDate(QDate(2025, 1, 1));
    w->dateTo()->setDate(QDate(2025, 1, 2));
    asked_.fileName = QString::fromStdString(file);
    w->acSave()->trigger();
    QFile empty(QString::fromStdString(file));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    const auto none = nlohmann::ordered_json::parse(empty.readAll().toStdString());
    EXPECT_EQ(none["scancount"], 0);
    for (const char* key : {"gender", "doctype", "status", "ages"})
        EXPECT_EQ(none[key], nlohmann::ordered_json::object());
    EXPECT_TRUE(asked_.errors.empty());
}

TEST_F(StatsWindow, FileThatCannotBeWrittenIsShownNotThrown)
{
    seed();
    auto w = open();
    // A folder that does not exist, and a name that is a folder.
    for (const std::string& target : {folder_ + "/missing/export.json", folder_}) {
        asked_.errors.clear();
        asked_.fileName = QString::fromStdString(target);
        w->acSave()->trigger();
        ASSERT_EQ(asked_.errors.size(), 1u) << target;
        EXPECT_TRUE(asked_.errors[0].startsWith("Cannot create file \"" + QString::fromStdString(target)))
            << asked_.errors[0].toStdString();
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder_));
}

TEST_F(StatsWindow, ClearAsksAndOnlyYesEmptiesTheStore)
{
    seed();
    auto w = open();
    asked_.answerYes = false;
    w->acClear()->trigger();
    ASSERT_EQ(asked_.questions.size(), 1u);
    EXPECT_EQ(asked_.questions[0],
              "Statistieken verwijderen | Weet u zeker dat u alle statistische gegevens permanent wilt "
              "verwijderen?");
    EXPECT_EQ(w->lblScansTot()->text(), "4 Scans");
    store_->refreshStats(at("2000-01-01"), at("2100-01-01"));
    EXPECT_EQ(store_->total(), 8);

    w = open();
    asked_.answerYes = true;
    w->acClear()->trigger();
    EXPECT_EQ(w->lblScansTot()->text(), "0 Scans");
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(barsOf(w->chart(n)).empty()) << n;
    store_->refreshStats(at("2000-01-01"), at("2100-01-01"));
    EXPECT_EQ(store_->total(), 0);
}

TEST_F(StatsWindow, StoreThatCannotOpenGivesEmptyChartsAndReachesTheErrorDisplay)
{
    // The data folder would lie below a plain file.
    const std::string blocker = folder_ + "/blocker";
    {
        std::ofstream(blocker) << "x";
    }
    TDMStatsOptions o;
    o.dataFolder = blocker + "/data";
    o.onError = [this](const std::string& message) { storeErrors_.push_back(message); };
    store_ = std::make_unique<TDMStats>(o);
    ASSERT_FALSE(store_->isOpen());
    storeErrors_.clear();
    auto w = open();
    EXPECT_EQ(w->lblScansTot()->text(), "0 Scans");
    for (int n = 0; n < 4; ++n) EXPECT_TRUE(barsOf(w->chart(n)).empty()) << n;
    EXPECT_FALSE(storeErrors_.empty());
    asked_.answerYes = true;
    w->acClear()->trigger();
    w->cmbRange()->setCurrentIndex(1);
    EXPECT_EQ(w->lblScansTot()->text(), "0 Scans");
    EXPECT_TRUE(asked_.errors.empty());
}

TEST_F(StatsWindow, RowsShowingTheSameTextKeepTheirOwnBars)
{
    TDMStatsOptions o;
    o.dataFolder = folder_;
    o.translate = [](const std::string&, const std::string& section) {
        return section == "genderstats" ? std::string("?") : std::string("x");
    };
    store_ = std::make_unique<TDMStats>(o);
    seed();
    auto w = open();
    const Bars gender = barsOf(w->chart(0));
    ASSERT_EQ(gender.size(), 2u);
    EXPECT_EQ(gender[0].second, 3);
    EXPECT_EQ(gender[1].second, 1);
    EXPECT_TRUE(gender[0].first.startsWith("?") && gender[1].first.startsWith("?"));
    EXPECT_NE(gender[0].first, gender[1].first);
    EXPECT_EQ(barsOf(w->chart(2)).size(), 3u);
}

TEST_F(StatsWindow, TranslatedTextsButNotTheChartTitles)
{
    auto previous = InstallLangProvider(std::make_unique<TBrelmMultiLanguageProvider>(
        QString::fromStdString(plat::executableDir() + "/languages")));
    ASSERT_GE(LangProvider()->SetLangFromCode("en_UK"), 0);
    auto w = open();
    InstallLangProvider(std::move(previous));
    EXPECT_EQ(w->windowTitle(), "Statistics");
    EXPECT_EQ(w->acSave()->text(), "Save");
    EXPECT_EQ(w->acClear()->text(), "Reset");
    EXPECT_EQ(w->findChild<QPushButton*>("Button2")->text(), "Close");
    EXPECT_EQ(w->findChild<QLabel*>("lblRange")->text(), "Range");
    EXPECT_EQ(w->cmbRange()->itemText(1), "Last 30 days");
    EXPECT_EQ(w->chart(0)->chart()->title(), "Geslacht");
    EXPECT_EQ(w->lblScansTot()->text(), "0 Scans");
}

TEST_F(StatsWindow, PictureShowsEachBarInItsColourAtItsHeight)
{
    seed();
    auto w = open();
    w->cmbRange()->setCurrentIndex(1);
    const QImage window = w->grab().toImage();
    ui_pictures::savePicture(window, QStringLiteral("stats_window"));
    for (int n = 0; n < 4; ++n) {
        const QImage chart = w->chart(n)->grab().toImage();
        const Bars bars = barsOf(w->chart(n));
        ASSERT_FALSE(bars.empty());
        // Heights follow the counts: the same count, the same height.
        std::vector<int> heights;
        for (size_t i = 0; i < bars.size(); ++i) {
            const auto area = ui_pictures::findColour(chart, QColor::fromRgba(StatsBarPalette()[i]));
            ASSERT_GT(area.count, 50) << "chart " << n << " bar " << i;
            heights.push_back(area.box.height());
        }
        for (size_t i = 0; i < bars.size(); ++i)
            for (size_t j = 0; j < bars.size(); ++j) {
                if (bars[i].second > bars[j].second) {
                    EXPECT_GT(heights[i], heights[j]) << n;
                }
                if (bars[i].second == bars[j].second) {
                    EXPECT_NEAR(heights[i], heights[j], 1) << n;
                }
            }
        // The window's own picture shows the same bars where the chart lies.
        const QRect place(w->chart(n)->mapTo(w.get(), QPoint(0, 0)), chart.size());
        for (size_t i = 0; i < bars.size(); ++i) {
            const auto inWindow =
                ui_pictures::findColour(window.copy(place), QColor::fromRgba(StatsBarPalette()[i]));
            EXPECT_GT(inWindow.count, 50) << n;
        }
    }
    // An empty period paints no bar.
    w->cmbRange()->setCurrentIndex(2);
    w->dateFrom()->setDate(QDate(2025, 1, 1));
    w->dateTo()->setDate(QDate(2025, 1, 1));
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(
            ui_pictures::findColour(w->chart(n)->grab().toImage(), QColor::fromRgba(StatsBarPalette()[0]))
                .count,
            0);
}

}  // namespace
