#include <iostream>

#include "client/clientloop.h"
#include "client/commandline.h"
#include "client/lens.h"
#include "client/levelargument.h"
#include "client/workbench.h"
#include "system/heapsettings.h"
#include "system/vfs.h"

// Without arguments the viewer opens the bundled level and ends with status
// 0, failures reported as text lines along the way. A command line that
// cannot be followed (an unknown option, a level that cannot be found, a
// spawn point the level lacks) stops it before any window, with status 2.
// --shot reports a file it could not write through the exit status (1).
int main(int argc, char** argv) {
    CommandLine commandLine;
    std::string problem;
    const CommandLineResult parsed = parseCommandLine(argc, argv, commandLine, problem);
    if (parsed != CommandLineResult::Run) return reportCommandLine(parsed, problem, std::cout, std::cerr);

    StartPlan plan;
    if (!planStart(commandLine, plan, std::cout, problem)) {
        vfsShutdown();
        return reportCommandLine(CommandLineResult::Error, problem, std::cout, std::cerr);
    }
    workbench.configure(commandLine);
    lens.configure(commandLine);
    // Before the GL context exists: the driver's per-draw buffers would
    // otherwise be handed back to the kernel and faulted in again every
    // frame (see heapsettings.h).
    keepFreedHeapMemory();
    std::cout << "starting client loop" << std::endl;
    clientLoop(plan);
    vfsShutdown();
    return workbench.exitStatus();
}
