#include <iostream>

#include "client/clientloop.h"

// Arguments are not read and the exit status is always 0: failures are
// reported as text lines along the way.
int main() {
    std::cout << "starting client loop" << std::endl;
    clientLoop();
    return 0;
}
