/*
 * Switches the process's working directory in the constructor and back in the destructor, skipping
 * both when no folder was made.
 */
#include "scratchworkingdir.h"

ScratchWorkingDir::ScratchWorkingDir(const std::string& prefix)
    : previous_(std::filesystem::current_path()), dir_(prefix) {
    if (dir_.made()) std::filesystem::current_path(dir_.root());
}

ScratchWorkingDir::~ScratchWorkingDir() {
    if (!dir_.made()) return;
    // The overload taking an error code does not throw on a filesystem error, which a destructor
    // must not let escape.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}
