/*
 * Keeps digest providers, owned through unique_ptr, in a vector in registration order.
 * Registration refuses a second provider whose oid is already present, and every lookup is a
 * linear scan that stops at the first match. digestManager builds one shared instance on its first
 * call and fills it through registerStandardDigests.
 */
#include "chip_reading/crypto/uDigestManager.h"

#include "chip_reading/crypto/uDigestProviders.h"

namespace sorvane {

bool TDigestManager::registerDigest(std::unique_ptr<TDigestProvider>&& aProvider)
{
    if (!aProvider) return false;
    const std::string newOid = aProvider->oid();
    // Only oids are compared, so two providers may share a name or ISO identifier; lookups by
    // those then return the earlier one.
    for (const auto& p : fDigests)
        if (p->oid() == newOid) return false;
    fDigests.push_back(std::move(aProvider));
    return true;
}

TDigestData TDigestManager::processByName(std::string_view aDigest, const TDigestData& data) const
{
    for (const auto& p : fDigests)
        if (p->name() == aDigest) return p->process(data);
    return {};
}

const TDigestProvider* TDigestManager::digestByOID(std::string_view aOID) const
{
    for (const auto& p : fDigests)
        if (p->oid() == aOID) return p.get();
    return nullptr;
}

const TDigestProvider* TDigestManager::digestByISO10118(int32_t aISO) const
{
    for (const auto& p : fDigests)
        if (p->iso101118() == aISO) return p.get();
    return nullptr;
}

TDigestManager& digestManager()
{
    // Built once, thread-safely, before its first reader; a function-local
    // static also avoids depending on the order of static initialisers.
    static TDigestManager instance = [] {
        TDigestManager m;
        registerStandardDigests(m);
        return m;
    }();
    return instance;
}

}  // namespace sorvane
