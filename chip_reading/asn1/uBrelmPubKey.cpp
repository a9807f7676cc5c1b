#include "chip_reading/asn1/uBrelmPubKey.h"

namespace sorvane {

namespace {
constexpr const char* kEcPublicKey = "1.2.840.10045.2.1";
constexpr const char* kRsaEncryption = "1.2.840.113549.1.1.1";
}  // namespace

TPublicKey::TPublicKey(std::vector<uint8_t> data)
    : fRaw(std::move(data)), fParser(std::make_unique<TBrelmASN1Parser>())
{
    fParser->ParseASN1(fRaw);
    fPKBlock = fParser->Nodes().Count() > 0 ? fParser->Nodes()[0] : nullptr;
}

TPublicKey::~TPublicKey() = default;

std::string TPublicKey::algOID() const
{
    if (!fPKBlock) return {};
    const TBrelmASN1Tag* alg = fPKBlock->fromPath({0, 0});
    return alg ? alg->AsOID() : std::string();
}

std::string TPublicKey::algName() const
{
    return asn1ObjectNameForOid(algOID());
}

std::vector<uint8_t> TPublicKey::key() const
{
    const std::string oid = algOID();
    const TBrelmASN1Tag* bits = fPKBlock ? fPKBlock->fromPath({1}) : nullptr;
    if (oid.empty() || !bits || bits->rawData.empty()) return {};
    // The BIT STRING's content after its unused-bits byte.
    const std::vector<uint8_t> content(bits->rawData.begin() + 1, bits->rawData.end());
    if (oid == kEcPublicKey) return content;
    if (oid == kRsaEncryption) {
        // RSAPublicKey ::= SEQUENCE { modulus INTEGER, publicExponent INTEGER }
        TBrelmASN1Parser inner;
        inner.ParseASN1(content);
        const TBrelmASN1Tag* modulus = inner.getPathTag({0, 0});
        return modulus ? modulus->rawData : std::vector<uint8_t>();
    }
    return {};
}

TRawPubKey TPublicKey::asRawKey() const
{
    return TRawPubKey{algOID(), algName(), algOptions(), key(), fRaw};
}

}  // namespace sorvane
