// General properties of the chip result document ("generalproperties"): the
// holder's and the document's data, licence categories and images. Group
// headers are kept in the list for a display but never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chip_reading/image/image_codecs.h"

namespace sorvane {

enum TGPIType : int32_t {
    gpiPARAMVALUE = 0,    // a labelled value
    gpiIDPARAMVALUE = 1,  // a value with an identifier of its own (licence categories)
    gpiIMAGE = 2,
    gpiHEADER = 3,
};

// tag value of a licence category whose param holds its dates.
inline constexpr int32_t kGpiTagDates = 1;

class TGeneralPropertyItem {
public:
    // An image row; the item owns the picture (none is allowed).
    TGeneralPropertyItem(std::string aID, std::string aTitle, std::unique_ptr<TJPEGImage> aImage);
    TGeneralPropertyItem(bool aIsHeader, std::string aID, std::string aParam, std::string aValue,
                         TGPIType theType);
    TGeneralPropertyItem(bool aIsHeader, std::string aID, std::string aParam, std::string aValue,
                         TGPIType theType, std::string aicon, std::string acode, std::string asign);

    // "id", "value", "type"; "code", "sign" when not empty, "tag" when not
    // 0; "dates" (param) for a category tagged with its dates; "image" and
    // "imageid" (param) for an image row that holds a picture.
    nlohmann::ordered_json asJSON() const;

    std::string id;
    bool isHeader = false;
    std::string param;
    std::string value;
    std::string iconuid;
    TGPIType aType = gpiPARAMVALUE;
    std::string code;
    std::string sign;
    int32_t stateID = 0;
    std::unique_ptr<TJPEGImage> image;
    int32_t tag = 0;
};

class TGeneralPropertyItemList {
public:
    TGeneralPropertyItem& add(std::unique_ptr<TGeneralPropertyItem> item);
    // Puts the item before position pos (at the end when pos is past it).
    TGeneralPropertyItem& insert(std::size_t pos, std::unique_ptr<TGeneralPropertyItem> item);

    // The rows that are not headers, in list order.
    nlohmann::ordered_json asJSON() const;

    std::size_t count() const { return fItems.size(); }
    const TGeneralPropertyItem& operator[](std::size_t i) const { return *fItems.at(i); }

private:
    std::vector<std::unique_ptr<TGeneralPropertyItem>> fItems;
};

}  // namespace sorvane
