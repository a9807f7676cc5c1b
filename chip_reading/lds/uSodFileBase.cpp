#include "chip_reading/lds/uSodFileBase.h"

#include <charconv>

#include "chip_reading/asn1/Asn1Parser.h"
#include "chip_reading/asn1/Asn1Utils.h"

namespace sorvane {

namespace {

// A decimal number as the data-group key; -1 when the text is not one.
int32_t decimalOrMinusOne(const std::string& text)
{
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return -1;
    return value;
}

bool isUniversal(const TBrelmASN1Tag* tag, uint32_t number)
{
    return tag && tag->tagClass == 0 && tag->tagNum == number;
}

}  // namespace

TSodFileBase::~TSodFileBase()
{
    pkcs7.reset();
    hashInfo.clear();
}

TComDGList TSodFileBase::getSodDgList() const
{
    TComDGList list;
    list.reserve(hashInfo.size());
    for (const auto& [dg, hash] : hashInfo) list.push_back(dg);  // the map is ordered
    return list;
}

void TSodFileBase::afterCreate()
{
    pkcs7 = std::make_unique<TPKCS7>();
    hashInfo.clear();
}

void TSodFileBase::readContents(TTLVStream& tlvStream)
{
    sodRawData = tlvStream.RawRead(tlvStream.bytesAvailable());
    // Raises EOpenSSL when the bytes are no signed data.
    pkcs7->Open(sodRawData);

    // Only a structure with exactly one certificate is taken further.
    if (pkcs7->CountCertificate() != 1) return;
    const std::unique_ptr<TX509Certificate> cert = pkcs7->Certificate(0);
    signerExpirationOK = !cert->IsExpired();

    TSSLDataBuf content;
    pkcs7->GetContent(content);

    // LDSSecurityObject ::= SEQUENCE { version, hashAlgorithm, dataGroupHashValues, ... }
    TBrelmASN1Parser parser;
    parser.ParseASN1(content);
    const TBrelmASN1Tag* algorithm = parser.getPathTag({0, 1, 0});
    if (isUniversal(algorithm, 6)) {
        algoID = algorithm->ValuePreview(100);
        TDigestAlgoInfo info;
        if (digestInfoForOid(algoID, info)) algoName = info.name;
    }
    if (const TBrelmASN1Tag* hashes = parser.getPathTag({0, 2})) {
        for (const auto& entry : hashes->Nodes()) {
            // DataGroupHash ::= SEQUENCE { dataGroupNumber INTEGER, dataGroupHashValue OCTET STRING }
            if (!entry->isSequence() || entry->ChildCount() < 2) continue;
            const int32_t dg = decimalOrMinusOne(entry->getChild(0)->ValuePreview(100));
            hashInfo[dg] = entry->getChild(1)->rawData;
        }
    }
    certAsText = cert->Text();
}

}  // namespace sorvane
