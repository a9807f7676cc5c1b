// late-picture-helper: the picture helper that answers late, as one kept
// from the processor by a busy machine does. It waits one and a half
// seconds (past the helper's 1 s of processor time, inside a photo's
// wall-clock allowance), then becomes the real helper (sorvane-pictures),
// which reads the request and answers with the decoded picture. A host
// whose bound is shorter has killed it before then, however late its own
// thread wakes (the starter looks at the deadline before it reads); one
// that waits longer shows the face.
#include <time.h>
#include <unistd.h>

int main(int, char** argv)
{
    timespec left{1, 500'000'000};
    while (nanosleep(&left, &left) != 0) {
    }
    execv(BRELM_PICTURE_HELPER, argv);
    return 127;
}
