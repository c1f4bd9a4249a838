#include <iostream>

#include "client/clientloop.h"
#include "system/heapsettings.h"

// Arguments are not read and the exit status is always 0: failures are
// reported as text lines along the way.
int main() {
    // Before the GL context exists: the driver's per-draw buffers would
    // otherwise be handed back to the kernel and faulted in again every
    // frame (see heapsettings.h).
    keepFreedHeapMemory();
    std::cout << "starting client loop" << std::endl;
    clientLoop();
    return 0;
}
