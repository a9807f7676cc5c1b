// A program that starts three posts to the URL it is given and ends at once,
// as the program does when it is closed while documents are being posted.
#include <string>

#include "app/output/uOutputSending.h"

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    velmora::TOutputOptions options;
    options.url = [url = std::string(argv[1])] { return url; };
    velmora::InitOutputService(options);
    for (int i = 0; i < 3; ++i)
        velmora::OutputService()->SendDoc("", "{\"state\": \"ageok\"}", "application/json");
    velmora::DoneOutputService();
    return 0;
}
