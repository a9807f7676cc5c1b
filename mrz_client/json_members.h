// Lenient reading of JSON members into plain values, shared by the readers
// of the result documents: a member that is absent or of another type leaves
// the target as it is (or gives the empty value), never an exception.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace lintara {

// The member `key` of an object, or null (also when `o` is no object).
const nlohmann::ordered_json* memberOf(const nlohmann::ordered_json& o, const std::string& key);
// A member as text: numbers and booleans as their JSON text, anything else
// (absent, null, objects, arrays) as "".
std::string textValue(const nlohmann::ordered_json* v);
// An integer that fits 32 bits, else 0.
int32_t intValue(const nlohmann::ordered_json* v);
bool boolValue(const nlohmann::ordered_json* v);

// Into a field: only when the member is there with a fitting type.
void readText(const nlohmann::ordered_json& o, const char* key, std::string& out);
void readInt(const nlohmann::ordered_json& o, const char* key, int32_t& out);
void readDouble(const nlohmann::ordered_json& o, const char* key, double& out);
void readBool(const nlohmann::ordered_json& o, const char* key, bool& out);
void readIntArray(const nlohmann::ordered_json& o, const char* key, std::vector<int32_t>& out);

// Arrays of objects and single objects into data classes with readFrom().
template <typename T>
void readArray(const nlohmann::ordered_json& o, const char* key, std::vector<T>& out)
{
    const nlohmann::ordered_json* v = memberOf(o, key);
    if (!v || !v->is_array()) return;
    for (const auto& item : *v) {
        if (!item.is_object()) continue;
        T element;
        element.readFrom(item);
        out.push_back(std::move(element));
    }
}

template <typename T>
void readObject(const nlohmann::ordered_json& o, const char* key, std::optional<T>& out)
{
    const nlohmann::ordered_json* v = memberOf(o, key);
    if (!v || !v->is_object()) return;
    out.emplace();
    out->readFrom(*v);
}

}  // namespace lintara
