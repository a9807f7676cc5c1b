// The program velmora (see app/velmora_program.h).
#include <QApplication>

#include "app/settings/uProgSettings.h"
#include "app/velmora_program.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // Installed before the run, so SIGTERM or SIGINT ends the event loop with exit(0).
    velmora::QuitOnTerminationSignals(app);
    return velmora::RunVelmora(app);
}
