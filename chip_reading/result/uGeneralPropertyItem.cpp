/*
 * Builds general property rows and writes them out. The image constructor makes a gpiIMAGE row and
 * keeps its title in param. The shorter value constructor forwards with an empty icon, code and
 * sign. The list holds its rows behind unique_ptr, so returned references stay valid after later
 * adds and inserts. asJSON skips headers and lets each row choose its optional keys from its type
 * and tag.
 */
#include "chip_reading/result/uGeneralPropertyItem.h"

#include "chip_reading/result/uIMGBase64.h"

namespace sorvane {

TGeneralPropertyItem::TGeneralPropertyItem(std::string aID, std::string aTitle,
                                           std::unique_ptr<TJPEGImage> aImage)
    : id(std::move(aID)), param(std::move(aTitle)), aType(gpiIMAGE), image(std::move(aImage))
{
}

TGeneralPropertyItem::TGeneralPropertyItem(bool aIsHeader, std::string aID, std::string aParam,
                                           std::string aValue, TGPIType theType)
    : TGeneralPropertyItem(aIsHeader, std::move(aID), std::move(aParam), std::move(aValue), theType, "", "",
                           "")
{
}

TGeneralPropertyItem::TGeneralPropertyItem(bool aIsHeader, std::string aID, std::string aParam,
                                           std::string aValue, TGPIType theType, std::string aicon,
                                           std::string acode, std::string asign)
    : id(std::move(aID)),
      isHeader(aIsHeader),
      param(std::move(aParam)),
      value(std::move(aValue)),
      iconuid(std::move(aicon)),
      aType(theType),
      code(std::move(acode)),
      sign(std::move(asign))
{
}

nlohmann::ordered_json TGeneralPropertyItem::asJSON() const
{
    nlohmann::ordered_json o;
    o["id"] = id;
    o["value"] = value;
    o["type"] = static_cast<int32_t>(aType);
    if (!code.empty()) o["code"] = code;
    if (!sign.empty()) o["sign"] = sign;
    // param is written only in the two cases below, so a plain value row loses it; stateID and
    // iconuid are never written here.
    if (tag != 0) o["tag"] = tag;
    // Dates go out only when both conditions hold: a row of another type with tag 1 writes "tag"
    // but no "dates".
    if (aType == gpiIDPARAMVALUE && tag == kGpiTagDates) o["dates"] = param;
    // An image row without a picture writes neither "image" nor "imageid", so its title is not
    // written.
    if (aType == gpiIMAGE && image) {
        o["image"] = jpegToBase64(*image);
        o["imageid"] = param;
    }
    return o;
}

TGeneralPropertyItem& TGeneralPropertyItemList::add(std::unique_ptr<TGeneralPropertyItem> item)
{
    fItems.push_back(std::move(item));
    return *fItems.back();
}

TGeneralPropertyItem& TGeneralPropertyItemList::insert(std::size_t pos,
                                                       std::unique_ptr<TGeneralPropertyItem> item)
{
    // Positions past the end are clamped: with 3 rows, pos 7 inserts at 3, the same as add.
    if (pos > fItems.size()) pos = fItems.size();
    auto it = fItems.insert(fItems.begin() + static_cast<std::ptrdiff_t>(pos), std::move(item));
    return **it;
}

nlohmann::ordered_json TGeneralPropertyItemList::asJSON() const
{
    auto a = nlohmann::ordered_json::array();
    for (const auto& item : fItems)
        if (!item->isHeader) a.push_back(item->asJSON());
    return a;
}

}  // namespace sorvane
