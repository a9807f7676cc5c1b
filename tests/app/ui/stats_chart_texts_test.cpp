// The texts the statistics charts show for stored values: every shipped
// language file names every value the program can store, whichever language
// stored it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBarCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLabel>
#include <QRegularExpression>
#include <QString>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/stats/uDMStats.h"
#include "app/ui/uFrmStats.h"
#include "app/ui/uMainVelmora.h"
#include "mrz_parsing/MrzDocTypes.h"
#include "mrz_parsing/MrzTypes.h"
#include "platform/app_folders.h"
#include "platform/clock.h"
#include "tests/support/qstring_print.h"
#include "window_pictures.h"

using namespace velmora;

namespace {

// Section -> the stored values the charts look up in it.
using StoredValues = std::map<QString, std::set<QString>>;

StoredValues valuesTheProgramStores(TBrelmMultiLanguageProvider& lang)
{
    StoredValues values;
    // Genders are stored as the words of the language in use at the scan.
    for (int i = 0; i < lang.LangCount(); ++i) {
        QString code, display, file;
        EXPECT_TRUE(lang.LanguageInfo(i, code, display, file));
        EXPECT_EQ(lang.SetLangFromCode(code), i);
        for (const char* g : {"M", "F", "X"}) values[QStringLiteral("genderstats")].insert(GenderText(g));
    }
    // The verdicts: no age, below, between and above the two bounds.
    for (const char* age : {"?", "5", "15", "25"})
        values[QStringLiteral("statestat")].insert(
            QString::fromStdString(RoadStateId(AgeVerdict(age, 10, 20))));
    // Document types: the MRZ library's names, by table and by parser type,
    // and the main window's name for eID cards.
    auto& doctypes = values[QStringLiteral("doctypestat")];
    for (const lintara::TMrzDocTypeItem& item : lintara::TMrzDocTypes::standard().items())
        doctypes.insert(QString::fromStdString(item.nameID));
    for (int32_t t = 0; !lintara::mrzTypeName(static_cast<lintara::TMRZType>(t)).empty(); ++t) {
        const std::string_view name =
            lintara::TMrzDocTypes::standard().findNiceDocType(static_cast<lintara::TMRZType>(t), "", "");
        if (!name.empty())
            doctypes.insert(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    }
    doctypes.insert(QString::fromLatin1(kEidDocType));
    return values;
}

TEST(StatsChartTexts, EveryShippedLanguageNamesEveryValueTheChartsShow)
{
    auto previous = InstallLangProvider(std::make_unique<TBrelmMultiLanguageProvider>(
        QString::fromStdString(plat::executableDir() + "/languages")));
    TBrelmMultiLanguageProvider& lang = *LangProvider();
    ASSERT_GE(lang.LangCount(), 2);
    const StoredValues values = valuesTheProgramStores(lang);
    EXPECT_EQ(values.at(QStringLiteral("statestat")).size(), 4u);
    EXPECT_GE(values.at(QStringLiteral("genderstats")).size(), 6u);
    EXPECT_GT(values.at(QStringLiteral("doctypestat")).size(), 30u);

    const QString missing = QStringLiteral("\x01missing");
    for (int i = 0; i < lang.LangCount(); ++i) {
        QString code, display, file;
        ASSERT_TRUE(lang.LanguageInfo(i, code, display, file));
        ASSERT_EQ(lang.SetLangFromCode(code), i);
        for (const auto& [section, stored] : values)
            for (const QString& value : stored) {
                const QString key = TranslationKey(value);
                EXPECT_NE(lang.GetStringItem(section, key, missing), missing)
                    << file.toStdString() << ": [" << section.toStdString() << "] " << key.toStdString();
            }
    }
    InstallLangProvider(std::move(previous));
}

// The bar labels a chart shows (the texts below its plot), as lines.
std::vector<QStringList> barLabelLines(QChartView* view)
{
    std::vector<QStringList> labels;
    const QRectF plot = view->chart()->plotArea();
    for (QGraphicsItem* item : view->scene()->items()) {
        auto* text = qgraphicsitem_cast<QGraphicsTextItem*>(item);
        if (text && text->isVisible() && text->sceneBoundingRect().top() >= plot.bottom() - 1)
            labels.push_back(text->toPlainText().split(QRegularExpression(QStringLiteral("[\\n\\x{2028}]"))));
    }
    return labels;
}

// Each label beside its field and clear of the field before it.
void expectRangeRowReadsWhole(TFrmStats& w)
{
    const char* const pairs[3][2] = {{"lblRange", "cmbRange"}, {"lblFrom", "dateFrom"}, {"lblTo", "dateTo"}};
    const QWidget* previousField = nullptr;
    for (const auto& [labelName, fieldName] : pairs) {
        const auto* label = w.findChild<QLabel*>(labelName);
        const auto* field = w.findChild<QWidget*>(fieldName);
        ASSERT_TRUE(label && field) << labelName;
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text())) << labelName;
        const int gap = field->geometry().left() - label->geometry().right() - 1;
        EXPECT_GE(gap, 4) << labelName;
        EXPECT_LE(gap, 12) << labelName;
        if (previousField) {
            EXPECT_GE(label->geometry().left() - previousField->geometry().right() - 1, 12) << labelName;
        }
        previousField = field;
    }
}

TEST(StatsChartTexts, EveryLabelReadsWholeInEachLanguage)
{
    auto previous = InstallLangProvider(std::make_unique<TBrelmMultiLanguageProvider>(
        QString::fromStdString(plat::executableDir() + "/languages")));
    TBrelmMultiLanguageProvider& lang = *LangProvider();
    plat::setFixedNow(plat::parseIsoDateTime("2026-06-17 12:00:00"));
    const plat::DateValue day = *plat::parseIsoDateTime("2026-06-16 10:00:00");
    // A busy week: every gender, state and age range, and the common
    // document types.
    const char* doctypes[] = {"Passport", "Identity Card", "Drivers License", "Residence Permit", "e-ID"};
    const char* states[] = {"ageok", "agebetween", "agefail", "error"};
    const char* genders[] = {"M", "F", "X"};
    for (int i = 0; i < lang.LangCount(); ++i) {
        QString code, display, file;
        ASSERT_TRUE(lang.LanguageInfo(i, code, display, file));
        ASSERT_EQ(lang.SetLangFromCode(code), i);
        SCOPED_TRACE(code.toStdString());
        TDMStatsOptions o = ProgramStatsOptions();
        o.dataFolder = plat::dataHome() + "/stats-texts/" + code.toStdString();
        std::filesystem::remove_all(o.dataFolder);
        TDMStats store(o);
        ASSERT_TRUE(store.isOpen()) << store.lastError();
        for (int n = 0; n < 45; ++n)
            ASSERT_TRUE(store.addScan(day, n * 2 - 1, GenderText(genders[n % 3]).toStdString(),
                                      doctypes[n % 5], states[n % 4]));
        TFrmStats w(store, nullptr, TFrmStats::TAsk{});
        w.show();
        QApplication::processEvents();
        ui_pictures::savePicture(w.grab().toImage(), QStringLiteral("stats_window_") + code);
        expectRangeRowReadsWhole(w);
        for (int n = 0; n < 4; ++n) {
            auto* axis = qobject_cast<QBarCategoryAxis*>(w.chart(n)->chart()->axes(Qt::Horizontal).front());
            EXPECT_FALSE(axis->labelsTruncated()) << n;
            // Every line of a label within its bar's share of the plot.
            const qreal share = w.chart(n)->chart()->plotArea().width() / axis->count();
            const QFontMetricsF metrics(axis->labelsFont());
            const std::vector<QStringList> labels = barLabelLines(w.chart(n));
            EXPECT_EQ(labels.size(), static_cast<size_t>(axis->count())) << n;
            for (const QStringList& lines : labels)
                for (const QString& line : lines)
                    EXPECT_LE(metrics.horizontalAdvance(line), share) << n << ": " << line.toStdString();
        }
    }
    plat::setFixedNow(std::nullopt);
    InstallLangProvider(std::move(previous));
}

}  // namespace
