// Detail rows of the chip result document ("detailsitems"): headers and
// rows with a title, a subtitle, a longer text and an optional state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace sorvane {

struct TDetailItem {
    std::string uid;
    bool isHeader = false;
    std::string title;
    std::string subtitle;
    std::string info;
    std::string icon;
    std::string sstate;  // state name, "" for none
    int32_t istate = -1;

    // Every key always: "isheader", "uid", "title", "subtitle", "info",
    // "icon", "stateid", "stateint".
    nlohmann::ordered_json asJSON() const;
};

class TDetailItemsList {
public:
    // A header: no subtitle, info, icon or state (-1).
    TDetailItem& addHeader(const std::string& uid, const std::string& aTitle);
    TDetailItem& addItem(const std::string& uid, const std::string& aTitle, const std::string& aSubTitle,
                         const std::string& sState, int32_t iState);
    TDetailItem& addItem(const std::string& uid, const std::string& aTitle, const std::string& aSubTitle,
                         const std::string& ainfo, const std::string& sState, int32_t iState);

    // Headers included, in list order.
    nlohmann::ordered_json asJSON() const;

    std::size_t count() const { return fItems.size(); }
    const TDetailItem& operator[](std::size_t i) const { return *fItems.at(i); }

private:
    TDetailItem& append(TDetailItem item);

    std::vector<std::unique_ptr<TDetailItem>> fItems;
};

}  // namespace sorvane
