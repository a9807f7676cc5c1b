// libjpeg's fatal errors, for the decoder in the helper and the chip
// library's encoder alike. libjpeg reports a fatal error through error_exit,
// whose default ends the process; this one jumps back to the function that
// started the work instead. Jumping over C++ frames would skip destructors,
// so each function that calls setjmp keeps only trivially destructible
// locals (the libjpeg structs) and works on a job record that its caller
// owns; between the setjmp and a jump only libjpeg's own C frames and these
// callbacks are on the stack.
#pragma once

#include <csetjmp>
#include <cstdio>
#include <cstring>

// libjpeg's header needs size_t and FILE declared first.
#include <jpeglib.h>

namespace sorvane {

struct TJpegErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] inline void jpegErrorExit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are counted by libjpeg (num_warnings) and not printed.
inline void jpegSilentOutput(j_common_ptr) {}

inline void initJpegErrorManager(TJpegErrorManager& err)
{
    std::memset(&err, 0, sizeof err);
    jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.output_message = jpegSilentOutput;
}

}  // namespace sorvane
