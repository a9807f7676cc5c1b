// The command language of the simulated eID reader (see standins/README.md).
#include "standins/common/sim_text.h"
#include "standins/dremlin/dremlin_engine.h"

namespace standin::dremlin {

namespace {

// Far above any card document; a larger file is a mistake, not a card.
constexpr std::size_t kMaxDocument = 16u << 20;

}  // namespace

int32_t Engine::runCommand(std::string_view line, CommandFeed* feed)
{
    auto [word, rest] = splitWord(line);
    if (word.empty() || word.front() == '#') return ZEPH_OK;
    if (auto shared = runSharedCommand(word, rest, feed)) return *shared;

    if (word == "readers") {
        auto n = parseInt32(rest);
        if (!n || *n < 0 || *n > 16) return ZEPH_E_BAD_ARGUMENT;
        clearReaders();
        for (int i = 0; i < *n; ++i) addReader("Simulated eID Reader " + std::to_string(i), "Dremlin Sim", 0);
        return ZEPH_OK;
    }
    if (word == "reader") {
        // description|manufacturer|flags
        auto f = splitFields(rest, '|');
        if (f.empty() || f[0].empty() || f.size() > 3) return ZEPH_E_BAD_ARGUMENT;
        uint32_t flags = 0;
        if (f.size() > 2 && !f[2].empty()) {
            auto v = parseInt32(f[2]);
            if (!v) return ZEPH_E_BAD_ARGUMENT;
            flags = static_cast<uint32_t>(*v);
        }
        addReader(f[0], f.size() > 1 ? f[1] : std::string(), flags);
        return ZEPH_OK;
    }
    if (word == "version") {
        if (rest.empty()) return ZEPH_E_BAD_ARGUMENT;
        return setVersion(rest);
    }
    if (word == "card") {
        if (rest.empty()) return ZEPH_E_BAD_ARGUMENT;
        auto document = readFile(std::string(rest), kMaxDocument);
        if (!document) return ZEPH_E_BAD_ARGUMENT;
        return insertCard(0, std::move(*document));
    }
    if (word == "card-json") {
        if (rest.empty()) return ZEPH_E_BAD_ARGUMENT;
        return insertCard(0, std::string(rest));
    }
    if (word == "remove") {
        uint32_t reader = 0;
        if (!rest.empty()) {
            auto v = parseInt32(rest);
            if (!v || *v < 0) return ZEPH_E_BAD_ARGUMENT;
            reader = static_cast<uint32_t>(*v);
        }
        return removeCard(reader);
    }
    if (word == "event") {
        auto [idWord, path] = splitWord(rest);
        auto id = parseInt32(idWord);
        if (!id || *id < 0) return ZEPH_E_BAD_ARGUMENT;
        std::string data;
        if (!path.empty()) {
            auto bytes = readFile(std::string(path), kMaxDocument);
            if (!bytes) return ZEPH_E_BAD_ARGUMENT;
            data = std::move(*bytes);
        }
        return fireEvent(static_cast<uint32_t>(*id), 0, std::move(data));
    }
    return ZEPH_E_BAD_ARGUMENT;
}

}  // namespace standin::dremlin
