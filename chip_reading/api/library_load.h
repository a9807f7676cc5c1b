// What the chip library does when it is loaded and unloaded, besides holding
// its own file and its MRZ client (sorvane_exports): the test settings are
// read from and written back to the user's registry, and the inspect data
// types are filled and emptied.
#pragma once

namespace sorvane {

void libraryLoadSteps();
void libraryUnloadSteps();

}  // namespace sorvane
