// Check rows of the chip result document ("checksitems"): one row per
// check of a read, with the state it ended in and, when it was made from an
// authentication status, that status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chip_reading/core/uAuthenticationResultData.h"

namespace sorvane {

enum TCheckListItemState : int32_t {
    cisFAILED = 0,
    cisSUCCES = 1,
    cisWARNING = 2,
    cisNOTPERFORMED = 3,
    cisUNKNOWN = 4,
    cisEMPTY = 5,
};

// "FAILED", "SUCCES", "WARNING", "NOTPERFORMED", "UNKNOWN", "EMPTY"; any
// other value gives "".
std::string checkStateText(TCheckListItemState state);

struct TCheckListItem {
    std::string title;
    std::string subtitle;
    std::string secinfo;
    std::string iconuid;  // for a display; never written
    // The status the row was made from, or all zero.
    TAuthenticationStatus originalStatus;
    TCheckListItemState state = cisEMPTY;
    std::string farnoxkey;  // the row's stable identifier ("uid")

    // "title", "subtitle", "secinfo", "stateint", "stateid", "uid"; and,
    // only when the original status is available, "performed", "ostateint",
    // "ostateid", "oreasonint", "oreason".
    nlohmann::ordered_json asJSON() const;
};

class TCheckListItemsList {
public:
    TCheckListItem& addItem(const std::string& atitle, const std::string& asubtitle,
                            const std::string& asecinfo, const std::string& aicon, TCheckListItemState aState,
                            const TAuthenticationStatus& aStatus, const std::string& aFarnoxkey);
    // The row's state follows the status's state.
    TCheckListItem& addItem(const std::string& atitle, const std::string& asubtitle,
                            const std::string& asecinfo, const std::string& aicon,
                            const TAuthenticationStatus& aStatus, const std::string& aFarnoxkey);

    static TCheckListItemState authStateToCheckState(TAuthenticationState state);

    // Any FAILED row gives FAILED, else any WARNING gives WARNING, else any
    // UNKNOWN gives UNKNOWN, else SUCCES (also for no rows): rows not
    // performed or empty count as passed.
    TCheckListItemState getOverallState() const;

    nlohmann::ordered_json asJSON() const;

    std::size_t count() const { return fItems.size(); }
    const TCheckListItem& operator[](std::size_t i) const { return *fItems.at(i); }

private:
    std::vector<std::unique_ptr<TCheckListItem>> fItems;
};

}  // namespace sorvane
