// A fresh process for the library tests: loads liblintara.so by absolute
// path, so its parameters are read from the registry store as at any load,
// and reports them on standard output ("id=value" per line). Then exits
// normally, which runs the library's unload save.
//   lintara_probe <library> params   the six parameters after MRZ_Init
//   lintara_probe <library> hold     whether the library stays loaded after
//                                    the host's only handle is closed
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "mrz_parsing/lintara_api.h"

int main(int argc, char** argv)
{
    if (argc != 3 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: lintara_probe /abs/path/liblintara.so params|hold\n");
        return 2;
    }
    const char* path = argv[1];
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        std::fprintf(stderr, "load failed: %s\n", dlerror());
        return 3;
    }
    auto init = reinterpret_cast<MRZ_Init_Fn>(dlsym(lib, "MRZ_Init"));
    auto getParam = reinterpret_cast<MRZ_GetParam_Fn>(dlsym(lib, "MRZ_GetParam"));
    auto getValue = reinterpret_cast<MRZ_GetParamValue_Fn>(dlsym(lib, "MRZ_GetParamValue"));
    if (!init || !getParam || !getValue) return 4;

    if (std::strcmp(argv[2], "params") == 0) {
        std::printf("init=%d\n", init());
        for (int32_t id = 1; id <= 4; ++id) {
            int32_t v = 12345;
            const int32_t rc = getParam(id, &v);
            std::printf("%d=%d rc=%d\n", id, v, rc);
        }
        for (int32_t id = 5; id <= 6; ++id) {
            int32_t v = 12345;
            const int32_t rc = getValue(id, &v);
            std::printf("%d=%d rc=%d\n", id, v, rc);
        }
        return 0;
    }
    if (std::strcmp(argv[2], "hold") == 0) {
        std::printf("init=%d\n", init());
        dlclose(lib);
        void* again = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        std::printf("held=%d\n", again != nullptr ? 1 : 0);
        if (!again) return 0;
        // The same state: still initialised.
        auto init2 = reinterpret_cast<MRZ_Init_Fn>(dlsym(again, "MRZ_Init"));
        std::printf("init_again=%d\n", init2 ? init2() : -1);
        dlclose(again);
        return 0;
    }
    return 2;
}
