#include "mrz_client/json_members.h"

#include <limits>

namespace lintara {

using nlohmann::ordered_json;

const ordered_json* memberOf(const ordered_json& o, const std::string& key)
{
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
}

std::string textValue(const ordered_json* v)
{
    if (!v) return {};
    if (v->is_string()) return v->get<std::string>();
    if (v->is_number() || v->is_boolean()) return v->dump();
    return {};
}

namespace {

std::optional<int32_t> fitting(const ordered_json* v)
{
    if (!v || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        if (u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(u);
        return std::nullopt;
    }
    const auto i = v->get<int64_t>();
    if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
        return static_cast<int32_t>(i);
    return std::nullopt;
}

}  // namespace

int32_t intValue(const ordered_json* v)
{
    return fitting(v).value_or(0);
}

bool boolValue(const ordered_json* v)
{
    return v && v->is_boolean() && v->get<bool>();
}

void readText(const ordered_json& o, const char* key, std::string& out)
{
    const ordered_json* v = memberOf(o, key);
    if (v && (v->is_string() || v->is_number() || v->is_boolean())) out = textValue(v);
}

void readInt(const ordered_json& o, const char* key, int32_t& out)
{
    if (auto value = fitting(memberOf(o, key))) out = *value;
}

void readDouble(const ordered_json& o, const char* key, double& out)
{
    const ordered_json* v = memberOf(o, key);
    if (v && v->is_number()) out = v->get<double>();
}

void readBool(const ordered_json& o, const char* key, bool& out)
{
    const ordered_json* v = memberOf(o, key);
    if (v && v->is_boolean()) out = v->get<bool>();
}

void readIntArray(const ordered_json& o, const char* key, std::vector<int32_t>& out)
{
    const ordered_json* v = memberOf(o, key);
    if (!v || !v->is_array()) return;
    for (const auto& item : *v)
        if (auto value = fitting(&item)) out.push_back(*value);
}

}  // namespace lintara
