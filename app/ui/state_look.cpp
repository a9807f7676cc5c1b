#include "app/ui/state_look.h"

#include "app/lang/uBrelmMultiLanguageProvider.h"
#include "app/station/scan_road.h"
#include "app/ui/draw_helpers.h"

namespace velmora {

TStateInfo MakeStateInfo(const std::string& id, const QColor& col1, const QColor& col2)
{
    TStateInfo info;
    info.id = id;
    info.col1 = col1;
    info.col2 = col2;
    if (IsDarkColor(col1)) {
        info.colText = LightenColor(col1, 80);
        info.colTextInv = DarkenColor(col1, 30);
    } else {
        info.colText = DarkenColor(col1, 80);
        info.colTextInv = LightenColor(col2, 20);
    }
    return info;
}

std::map<std::string, TStateInfo> BuildStateTable(const QColor& buttonFace)
{
    std::map<std::string, TStateInfo> table;
    const auto put = [&table](const TStateInfo& info) { table[info.id] = info; };
    put(MakeStateInfo(RoadStateId(TRoadState::Waiting), DarkenColor(buttonFace, 20),
                      LightenColor(buttonFace, 20)));
    put(MakeStateInfo(RoadStateId(TRoadState::Scanning), QColor(206, 229, 227), QColor(231, 239, 239)));
    put(MakeStateInfo(RoadStateId(TRoadState::AgeOk), QColor(105, 137, 56), QColor(143, 173, 117)));
    put(MakeStateInfo(RoadStateId(TRoadState::AgeBetween), QColor(193, 149, 3), QColor(232, 214, 65)));
    put(MakeStateInfo(RoadStateId(TRoadState::AgeFail), QColor(176, 45, 51), QColor(221, 82, 92)));
    put(MakeStateInfo(RoadStateId(TRoadState::Error), QColor(57, 102, 137), QColor(116, 140, 172)));
    return table;
}

TGenderKey GenderKey(const std::string& gender)
{
    if (gender == "M" || gender == "m") return {QStringLiteral("gender-Male"), QStringLiteral("Man")};
    if (gender == "F" || gender == "f") return {QStringLiteral("gender-Female"), QStringLiteral("Vrouw")};
    return {QStringLiteral("gender-unknown"), QStringLiteral("Onbekend")};
}

QString GenderText(const std::string& gender)
{
    const TGenderKey word = GenderKey(gender);
    return GetLangText(word.key, QStringLiteral("gender"), word.builtIn);
}

}  // namespace velmora
