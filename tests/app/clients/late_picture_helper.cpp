// late-picture-helper: the picture helper that answers late. It waits one
// and a half seconds, half again the time a photo may take (1 s from the
// helper's start), then becomes the real helper (sorvane-pictures), which
// reads the request and answers with the decoded picture. A host that keeps
// to the photo's bound has killed it before then, however late its own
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
