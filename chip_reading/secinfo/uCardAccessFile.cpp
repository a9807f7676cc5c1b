/*
 * Decodes EF.CardAccess bytes into owned security infos through decodeSecurityInfos, which DG14
 * decoding also uses. getPaceInfos gives out non-owning pointers to the PACE infos among them.
 */
#include "chip_reading/secinfo/uCardAccessFile.h"

#include <utility>

namespace sorvane {

std::vector<std::unique_ptr<TSecurityInfo>> decodeSecurityInfos(std::span<const uint8_t> data)
{
    std::vector<std::unique_ptr<TSecurityInfo>> infos;
    TBrelmASN1Parser parser;
    parser.ParseASN1(data);
    if (parser.Nodes().Count() != 1) return infos;
    const TBrelmASN1Tag* set = parser.Nodes()[0];
    if (set->tagClass != 0 || !set->isSet()) return infos;
    for (const auto& child : set->Nodes())
        if (auto info = TSecurityInfo::getInstance(child.get())) infos.push_back(std::move(info));
    return infos;
}

TCardAccessFile::TCardAccessFile(std::vector<uint8_t> data) : rawBytes(std::move(data))
{
    // Decoding happens in the body because securityinfos is declared before rawBytes, so it cannot
    // be initialised from rawBytes.
    securityinfos = decodeSecurityInfos(rawBytes);
}

std::vector<TPaceInfo*> TCardAccessFile::getPaceInfos() const
{
    std::vector<TPaceInfo*> result;
    for (const auto& info : securityinfos)
        if (auto* pace = dynamic_cast<TPaceInfo*>(info.get())) result.push_back(pace);
    return result;
}

}  // namespace sorvane
