#include "app/station/slot_guard.h"

#include "mrz_client/library_loader.h"
#include "platform/export_guard.h"

namespace velmora {
namespace {

// Our exception types whose texts the guard may write: a library's path and
// the loader's text. Every other type (the statistics store's, the JSON
// library's, the standard library's) may quote a document or an MRZ and is
// written by type alone.
[[maybe_unused]] const bool kPlainTextsAllowed = [] {
    plat::allowMessagesOf<lintara::ELibraryLoadError>();
    return true;
}();

void answer(const char* where, const TSlotFault& onFault, const std::exception* caught) noexcept
{
    if (!onFault) return;
    try {
        onFault(caught);
    } catch (...) {
        plat::reportCaughtException(where);
    }
}

}  // namespace

bool guardSlot(const char* where, const std::function<void()>& body, const TSlotFault& onFault) noexcept
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        plat::reportCaughtException(where);
        answer(where, onFault, &e);
    } catch (...) {
        plat::reportCaughtException(where);
        answer(where, onFault, nullptr);
    }
    return false;
}

}  // namespace velmora
