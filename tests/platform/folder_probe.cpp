// A program that says where it thinks it lives, for the tests that start it
// by a bare name through PATH or through a link: its own folder, the folder
// of the module that holds its code, where the picture starter finds its
// helper, and how a picture handed to that helper went ("failed" is the
// helper's own answer to bytes that are no JPEG; "stopped" a helper that
// could not be started or gave no answer).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "picture_sandbox/picture_process.h"
#include "platform/app_folders.h"

int main()
{
    std::printf("%s\n", plat::executableDir().c_str());
    std::printf("%s\n", plat::moduleDirOf(reinterpret_cast<const void*>(&main)).c_str());
    std::printf("%s\n", sorvane::pictureHelperPath().c_str());
    const std::vector<uint8_t> noJpeg(64, 0x5A);
    const auto decoded = sorvane::decodeInPictureHelper(
        sorvane::TPictureKind::jpeg, noJpeg, std::chrono::steady_clock::now() + std::chrono::seconds(5),
        sorvane::kMaxImagePixels);
    const bool failed = decoded.result == sorvane::TImageDecodeResult::failed;
    std::printf("%s\n", failed                                                   ? "failed"
                        : decoded.result == sorvane::TImageDecodeResult::stopped ? "stopped"
                                                                                 : "other");
    return 0;
}
