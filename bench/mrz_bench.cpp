// The cost of one MRZ document as a host pays it: MRZ_Parse, then
// MRZ_GetResult twice (length, then text), over a mixed set of TD1, TD2 and
// TD3 texts, through liblintara.so loaded by absolute path. One thread.
// Also counts the heap allocations per document: this program's operator new
// serves the library too.
// Usage: bench_mrz [documents]
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "mrz_parsing/lintara_api.h"

using Clock = std::chrono::steady_clock;

namespace {

// Allocations made through operator new since the start (one thread).
unsigned long long gAllocations = 0;

void* countedAlloc(std::size_t size)
{
    ++gAllocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size)
{
    return countedAlloc(size);
}
void* operator new[](std::size_t size)
{
    return countedAlloc(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return countedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

template <typename Fn>
Fn bind(void* handle, const char* name)
{
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!fn) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(1);
    }
    return fn;
}

// Scanner-style texts (no line breaks), as the hosts hand them on.
const std::vector<std::string> kTexts = {
    // TD3 passports and an MRV-A visa
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C36UTO7408122F1204159ZE184226B<<<<<10",
    "P<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L898902C<3UTO6908061F9406236ZE184226B<<<<<14",
    "P<NLDDE<BRUIJN<<WILLEKE<LISELOTTE<<<<<<<<<<<SPECI20142NLD6503101F2403096999999990<<<<<84",
    "V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<<<<<<<<<L8988901C4XXX4009078F96121096ZE184226B<<<<<<",
    // TD1 cards, one with a long document number
    "I<UTOD231458907<<<<<<<<<<<<<<<7408122F1204159UTO<<<<<<<<<<<6ERIKSSON<<ANNA<MARIA<<<<<<<<<<",
    "I<UTOD23145890<7349<<<<<<<<<<<3407127M9507122UTO<<<<<<<<<<<2STEVENSON<<PETER<JOHN<<<<<<<<<",
    // TD2 documents and an MRV-B visa
    "I<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<D231458907UTO7408122F1204159<<<<<<<6",
    "V<UTOERIKSSON<<ANNA<MARIA<<<<<<<<<<<L8988901C4XXX4009078F9612109<<<<<<<<",
};

// CPU time of this thread: on a busy machine the wall clock also counts the
// time other processes had the core.
double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv)
{
    const long documents = argc > 1 ? std::max(1L, std::atol(argv[1])) : 400000;

    // The library saves its parameters when it is unloaded: keep that away
    // from the user's own settings.
    char dir[] = "/tmp/bench_mrz.XXXXXX";
    if (::mkdtemp(dir)) ::setenv("XDG_CONFIG_HOME", dir, 1);

    void* handle = dlopen(LINTARA_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const auto init = bind<MRZ_Init_Fn>(handle, "MRZ_Init");
    const auto parse = bind<MRZ_Parse_Fn>(handle, "MRZ_Parse");
    const auto getResult = bind<MRZ_GetResult_Fn>(handle, "MRZ_GetResult");
    init();

    std::string buffer;
    size_t bytes = 0;
    auto one = [&](const std::string& text) {
        if (parse(text.data(), static_cast<int32_t>(text.size())) != 0) {
            std::fprintf(stderr, "not parsed: %s\n", text.c_str());
            std::exit(1);
        }
        int32_t length = 0;
        getResult(nullptr, &length);
        buffer.resize(static_cast<size_t>(length));
        getResult(buffer.data(), &length);
        bytes += static_cast<size_t>(length);
    };

    for (long i = 0; i < 20000; ++i) one(kTexts[static_cast<size_t>(i) % kTexts.size()]);  // warm-up
    bytes = 0;
    const unsigned long long allocationsStart = gAllocations;
    const auto start = Clock::now();
    const double cpuStart = threadSeconds();
    for (long i = 0; i < documents; ++i) one(kTexts[static_cast<size_t>(i) % kTexts.size()]);
    const double cpu = threadSeconds() - cpuStart;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const unsigned long long allocations = gAllocations - allocationsStart;

    std::printf("bench_mrz (%s build): %ld documents (%zu TD1/TD2/TD3 texts), %.1f KiB JSON each\n",
                BRELM_BUILD_TYPE, documents, kTexts.size(), static_cast<double>(bytes) / documents / 1024.0);
    std::printf("MRZ_Parse + MRZ_GetResult x2: %.2f us CPU, %.2f us wall per document (aim: at most 6 us)\n",
                cpu * 1e6 / static_cast<double>(documents), seconds * 1e6 / static_cast<double>(documents));
    std::printf("heap allocations: %.1f per document (aim: at most 10)\n",
                static_cast<double>(allocations) / static_cast<double>(documents));
    return 0;
}
