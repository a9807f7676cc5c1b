// The writer every part of the MRZ result document is written to: members
// are appended in the order they are written, so one description of the
// document gives a JSON tree (TMrzJsonTreeWriter) or the library's text
// straight away (the base parser's own text writer), with the same members
// in the same order.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

namespace lintara {

class TMrzJsonWriter {
public:
    virtual ~TMrzJsonWriter() = default;

    // Inside an object every value needs its key, which must not repeat in
    // that object; inside an array (and for the outermost value) the key is
    // not used.
    virtual void beginObject(std::string_view key = {}) = 0;
    virtual void endObject() = 0;
    virtual void beginArray(std::string_view key = {}) = 0;
    virtual void endArray() = 0;
    virtual void str(std::string_view key, std::string_view value) = 0;
    virtual void integer(std::string_view key, int64_t value) = 0;
    virtual void boolean(std::string_view key, bool value) = 0;
};

// Builds the document as an ordered JSON tree (a key written twice keeps its
// first place and takes the later value).
class TMrzJsonTreeWriter final : public TMrzJsonWriter {
public:
    nlohmann::ordered_json root;

    void beginObject(std::string_view key = {}) override;
    void endObject() override;
    void beginArray(std::string_view key = {}) override;
    void endArray() override;
    void str(std::string_view key, std::string_view value) override;
    void integer(std::string_view key, int64_t value) override;
    void boolean(std::string_view key, bool value) override;

private:
    nlohmann::ordered_json& add(std::string_view key, nlohmann::ordered_json&& value);

    // Only the open containers are on the stack, and a container's own
    // members are never moved while it is open, so the pointers hold.
    std::vector<nlohmann::ordered_json*> stack;
};

}  // namespace lintara
