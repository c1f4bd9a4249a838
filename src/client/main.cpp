#include <iostream>

#include "client/clientloop.h"
#include "client/commandline.h"
#include "client/workbench.h"
#include "system/heapsettings.h"

// Without arguments the exit status is always 0: failures are reported as
// text lines along the way. Options only add behaviour: a command line that
// cannot be read ends the program before any window, and --shot reports a
// file it could not write through the exit status.
int main(int argc, char** argv) {
    CommandLine options;
    std::string problem;
    const CommandLineResult parsed = parseCommandLine(argc, argv, options, problem);
    if (parsed != CommandLineResult::Run) return reportCommandLine(parsed, problem, std::cout, std::cerr);
    workbench.configure(options);
    // Before the GL context exists: the driver's per-draw buffers would
    // otherwise be handed back to the kernel and faulted in again every
    // frame (see heapsettings.h).
    keepFreedHeapMemory();
    std::cout << "starting client loop" << std::endl;
    clientLoop();
    return workbench.exitStatus();
}
