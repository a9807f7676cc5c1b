// A shared library that holds the picture starter, as libsorvane.so does:
// the tests open it by a relative path and ask where it finds the helper.
#include <string>

#include "picture_sandbox/picture_process.h"

extern "C" __attribute__((visibility("default"))) const char* pictureHelperPathProbe()
{
    static const std::string path = sorvane::pictureHelperPath();
    return path.c_str();
}
