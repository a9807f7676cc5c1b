// The texts the statistics charts show for stored values: every shipped
// language file names every value the program can store, whichever language
// stored it.
#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/ui/uMainVelmora.h"
#include "mrz_parsing/MrzDocTypes.h"
#include "mrz_parsing/MrzTypes.h"
#include "platform/app_folders.h"
#include "tests/support/qstring_print.h"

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
        values[QStringLiteral("statestat")].insert(QString::fromStdString(AgeVerdict(age, 10, 20)));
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
    doctypes.insert(QStringLiteral("e-ID"));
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
                // The key of a value: trimmed, lower case, blanks as "_".
                QString key = value.trimmed().toLower();
                key.replace(QLatin1Char(' '), QLatin1Char('_'));
                EXPECT_NE(lang.GetStringItem(section, key, missing), missing)
                    << file.toStdString() << ": [" << section.toStdString() << "] " << key.toStdString();
            }
    }
    InstallLangProvider(std::move(previous));
}

}  // namespace
