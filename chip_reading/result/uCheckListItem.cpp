/*
 * Check-list items and their JSON form, plus a list that owns the items and rolls their states up
 * into one overall state. An item can take its state directly, or have it mapped from an
 * authentication status. The JSON keeps both the item's own state and, when available, the
 * original status it came from.
 */
#include "chip_reading/result/uCheckListItem.h"

namespace sorvane {

std::string checkStateText(TCheckListItemState state)
{
    switch (state) {
        case cisFAILED:
            return "FAILED";
        case cisSUCCES:
            return "SUCCES";
        case cisWARNING:
            return "WARNING";
        case cisNOTPERFORMED:
            return "NOTPERFORMED";
        case cisUNKNOWN:
            return "UNKNOWN";
        case cisEMPTY:
            return "EMPTY";
    }
    // A value outside the enum's cases gives an empty text.
    return "";
}

nlohmann::ordered_json TCheckListItem::asJSON() const
{
    nlohmann::ordered_json o;
    o["title"] = title;
    o["subtitle"] = subtitle;
    o["secinfo"] = secinfo;
    o["stateint"] = static_cast<int32_t>(state);
    o["stateid"] = checkStateText(state);
    // The item's farnoxkey is written under the key "uid".
    o["uid"] = farnoxkey;
    // The original status fields are written only when that status is available, so the keys may
    // be missing.
    if (originalStatus.isAvailable) {
        o["performed"] = originalStatus.wasPerformed;
        o["ostateint"] = static_cast<int32_t>(originalStatus.state);
        o["ostateid"] = authStateText(originalStatus.state);
        o["oreasonint"] = static_cast<int32_t>(originalStatus.reason);
        o["oreason"] = authReasonText(originalStatus.reason);
    }
    return o;
}

TCheckListItem& TCheckListItemsList::addItem(const std::string& atitle, const std::string& asubtitle,
                                             const std::string& asecinfo, const std::string& aicon,
                                             TCheckListItemState aState, const TAuthenticationStatus& aStatus,
                                             const std::string& aFarnoxkey)
{
    auto item = std::make_unique<TCheckListItem>();
    item->title = atitle;
    item->subtitle = asubtitle;
    item->secinfo = asecinfo;
    item->iconuid = aicon;
    item->originalStatus = aStatus;
    item->state = aState;
    item->farnoxkey = aFarnoxkey;
    // Each item sits in its own unique_ptr, so the reference returned below stays valid when later
    // additions make the vector grow.
    fItems.push_back(std::move(item));
    return *fItems.back();
}

TCheckListItem& TCheckListItemsList::addItem(const std::string& atitle, const std::string& asubtitle,
                                             const std::string& asecinfo, const std::string& aicon,
                                             const TAuthenticationStatus& aStatus,
                                             const std::string& aFarnoxkey)
{
    // The item's state is derived from the status, so the two always agree in this form.
    return addItem(atitle, asubtitle, asecinfo, aicon, authStateToCheckState(aStatus.state), aStatus,
                   aFarnoxkey);
}

TCheckListItemState TCheckListItemsList::authStateToCheckState(TAuthenticationState state)
{
    switch (state) {
        case asUNKNOWN:
            return cisUNKNOWN;
        case asNOT_EXECUTED:
            return cisNOTPERFORMED;
        case asFAILED:
            return cisFAILED;
        case asPASSED:
            return cisSUCCES;
        case asWARNING:
            return cisWARNING;
    }
    // A value outside the listed cases maps to cisEMPTY.
    return cisEMPTY;
}

TCheckListItemState TCheckListItemsList::getOverallState() const
{
    // Precedence is failed, then warning, then unknown. For example, SUCCES, WARNING and UNKNOWN
    // give WARNING.
    bool failed = false, warning = false, unknown = false;
    for (const auto& item : fItems) {
        failed |= item->state == cisFAILED;
        warning |= item->state == cisWARNING;
        unknown |= item->state == cisUNKNOWN;
    }
    if (failed) return cisFAILED;
    if (warning) return cisWARNING;
    if (unknown) return cisUNKNOWN;
    // NOTPERFORMED and EMPTY items count as success, and so does an empty list.
    return cisSUCCES;
}

nlohmann::ordered_json TCheckListItemsList::asJSON() const
{
    auto a = nlohmann::ordered_json::array();
    // Items are written in the order they were added.
    for (const auto& item : fItems) a.push_back(item->asJSON());
    return a;
}

}  // namespace sorvane
