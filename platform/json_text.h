// The one way the system writes JSON text: indented, every character outside
// ASCII escaped, and invalid UTF-8 replaced instead of throwing.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace plat {

std::string jsonText(const nlohmann::ordered_json& document);
std::string jsonText(const nlohmann::json& document);

}  // namespace plat
