#include "json_text.h"

namespace plat {

std::string jsonText(const nlohmann::ordered_json& document)
{
    return document.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

std::string jsonText(const nlohmann::json& document)
{
    return document.dump(2, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace plat
