/*
 * Builds an ordered JSON tree from the writer calls, keeping pointers to the open containers on a
 * stack that decides where each value lands; every begin call needs its matching end call, in
 * nesting order.
 */
#include "mrz_parsing/mrz_json_writer.h"

#include <string>

namespace lintara {

using TJson = nlohmann::ordered_json;

void TMrzJsonTreeWriter::beginObject(std::string_view key)
{
    stack.push_back(&add(key, TJson::object()));
}

void TMrzJsonTreeWriter::endObject()
{
    stack.pop_back();
}

void TMrzJsonTreeWriter::beginArray(std::string_view key)
{
    stack.push_back(&add(key, TJson::array()));
}

void TMrzJsonTreeWriter::endArray()
{
    stack.pop_back();
}

void TMrzJsonTreeWriter::str(std::string_view key, std::string_view value)
{
    add(key, TJson(std::string(value)));
}

void TMrzJsonTreeWriter::integer(std::string_view key, int64_t value)
{
    add(key, TJson(value));
}

void TMrzJsonTreeWriter::boolean(std::string_view key, bool value)
{
    add(key, TJson(value));
}

// With nothing open the value becomes root; an open array appends it and ignores the key; an open
// object stores it under key. The stored value is returned so that the begin calls can push its
// address.
TJson& TMrzJsonTreeWriter::add(std::string_view key, TJson&& value)
{
    if (stack.empty()) return root = std::move(value);
    TJson& top = *stack.back();
    if (top.is_array()) {
        top.push_back(std::move(value));
        return top.back();
    }
    return top[std::string(key)] = std::move(value);
}

}  // namespace lintara
