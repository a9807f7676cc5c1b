/*
 * Builds detail rows and writes them out. Each add method fills a TDetailItem, and append moves
 * that item into a heap-held slot. asJSON then writes the rows in the order they were added.
 */
#include "chip_reading/result/uDetailItem.h"

namespace sorvane {

nlohmann::ordered_json TDetailItem::asJSON() const
{
    nlohmann::ordered_json o;
    o["isheader"] = isHeader;
    o["uid"] = uid;
    o["title"] = title;
    o["subtitle"] = subtitle;
    o["info"] = info;
    o["icon"] = icon;
    o["stateid"] = sstate;
    o["stateint"] = istate;
    return o;
}

TDetailItem& TDetailItemsList::append(TDetailItem item)
{
    // Rows sit behind unique_ptr, so a reference that an earlier add returned stays valid after
    // later push_backs reallocate the vector.
    fItems.push_back(std::make_unique<TDetailItem>(std::move(item)));
    return *fItems.back();
}

TDetailItem& TDetailItemsList::addHeader(const std::string& uid, const std::string& aTitle)
{
    TDetailItem item;
    item.uid = uid;
    item.isHeader = true;
    item.title = aTitle;
    return append(std::move(item));
}

TDetailItem& TDetailItemsList::addItem(const std::string& uid, const std::string& aTitle,
                                       const std::string& aSubTitle, const std::string& sState,
                                       int32_t iState)
{
    // Forwards with an empty info text, so this row writes "info" as "".
    return addItem(uid, aTitle, aSubTitle, "", sState, iState);
}

TDetailItem& TDetailItemsList::addItem(const std::string& uid, const std::string& aTitle,
                                       const std::string& aSubTitle, const std::string& ainfo,
                                       const std::string& sState, int32_t iState)
{
    TDetailItem item;
    item.uid = uid;
    item.title = aTitle;
    item.subtitle = aSubTitle;
    item.info = ainfo;
    item.sstate = sState;
    item.istate = iState;
    return append(std::move(item));
}

nlohmann::ordered_json TDetailItemsList::asJSON() const
{
    auto a = nlohmann::ordered_json::array();
    // Headers go into the array too; only their isheader value of true tells them apart from rows.
    for (const auto& item : fItems) a.push_back(item->asJSON());
    return a;
}

}  // namespace sorvane
