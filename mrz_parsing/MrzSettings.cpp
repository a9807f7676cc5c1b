/*
 * Keeps the one process-wide parameter set and copies it to and from the registry store. A slot
 * table ties each registry name to a boolean or integer member, so load and save walk the same
 * order. The id switches serve the exports' get and set by number, separately from that order.
 */
#include "mrz_parsing/MrzSettings.h"

#include "platform/registry_store.h"

namespace lintara {

namespace {

TMrzParams gParams;

// The registry order of load and save (not the id order).
enum class Kind { Bool, Int };
struct Slot {
    const char* name;
    Kind kind;
    bool TMrzParams::*b;
    int32_t TMrzParams::*i;
};
// The registry order starts with usecorrector although its id is 2. When a load stops at one slot,
// that slot and every later slot keep their defaults.
constexpr Slot kOrder[] = {
    {"usecorrector", Kind::Bool, &TMrzParams::usecorrector, nullptr},
    {"ignorefillernonzero", Kind::Bool, &TMrzParams::ignorefillernonzero, nullptr},
    {"enableexperimental", Kind::Bool, &TMrzParams::enableexperimental, nullptr},
    {"enableagecheck", Kind::Bool, &TMrzParams::enableagecheck, nullptr},
    {"agebottom", Kind::Int, nullptr, &TMrzParams::agebottom},
    {"agetop", Kind::Int, nullptr, &TMrzParams::agetop},
};

bool TMrzParams::*boolMember(int32_t id)
{
    switch (id) {
        case mpIgnoreFillerNonZero:
            return &TMrzParams::ignorefillernonzero;
        case mpUseCorrector:
            return &TMrzParams::usecorrector;
        case mpEnableExperimental:
            return &TMrzParams::enableexperimental;
        case mpEnableAgeCheck:
            return &TMrzParams::enableagecheck;
        default:
            return nullptr;
    }
}

int32_t TMrzParams::*intMember(int32_t id)
{
    switch (id) {
        case mpAgeBottom:
            return &TMrzParams::agebottom;
        case mpAgeTop:
            return &TMrzParams::agetop;
        default:
            return nullptr;
    }
}

}  // namespace

TMrzParams& mrzParams()
{
    return gParams;
}

void setMrzDefaults()
{
    gParams = TMrzParams{};
}

void loadMrzSettings()
{
    // Defaults come first, so a missing key or an early stop in the loop leaves defaults rather
    // than the values of an earlier load.
    setMrzDefaults();
    auto key = plat::RegistryKey::open(kMrzSettingsKey, false);
    if (!key) return;
    for (const Slot& s : kOrder) {
        int32_t v = 0;
        if (!key->readInt(s.name, v)) return;
        if (s.kind == Kind::Bool)
            gParams.*(s.b) = v != 0;
        else
            gParams.*(s.i) = v;
    }
}

bool saveMrzSettings()
{
    auto key = plat::RegistryKey::open(kMrzSettingsKey, true);
    if (!key) return false;
    // One atomic write for all six: the hosts set a parameter before every
    // parse, so this runs on every scan.
    std::vector<std::pair<std::string, int32_t>> values;
    for (const Slot& s : kOrder)
        values.emplace_back(s.name, s.kind == Kind::Bool ? (gParams.*(s.b) ? 1 : 0) : gParams.*(s.i));
    return key->writeInts(values);
}

std::optional<bool> getMrzBoolParam(int32_t id)
{
    // Ids 5 and 6 have no boolean member, so here they give std::nullopt, like any other id
    // outside 1-4.
    if (auto m = boolMember(id)) return gParams.*m;
    return std::nullopt;
}

bool setMrzBoolParam(int32_t id, bool value)
{
    auto m = boolMember(id);
    if (!m) return false;
    gParams.*m = value;
    return true;
}

std::optional<int32_t> getMrzIntParam(int32_t id)
{
    if (auto m = intMember(id)) return gParams.*m;
    return std::nullopt;
}

bool setMrzIntParam(int32_t id, int32_t value)
{
    auto m = intMember(id);
    if (!m) return false;
    gParams.*m = value;
    return true;
}

}  // namespace lintara
