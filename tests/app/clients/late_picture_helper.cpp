// late-picture-helper: the picture helper that answers late. It waits
// three seconds, three times the time a photo may take, then becomes the
// real helper (sorvane-pictures), which reads the request and answers with
// the decoded picture. A host that keeps to the photo's bound has killed it
// before then; one that waits longer shows the face.
#include <time.h>
#include <unistd.h>

int main(int, char** argv)
{
    timespec left{3, 0};
    while (nanosleep(&left, &left) != 0) {
    }
    execv(BRELM_PICTURE_HELPER, argv);
    return 127;
}
