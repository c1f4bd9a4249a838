#include "system/heapsettings.h"

#include <malloc.h>

bool keepFreedHeapMemory() {
    // The largest mapping threshold glibc accepts on 64-bit systems (32 MiB):
    // larger blocks are rare and may keep their own mappings. Setting either
    // value also stops glibc from adjusting them on its own.
    const int mmapThreshold = 32 * 1024 * 1024;
    const int trimThreshold = 1024 * 1024 * 1024;
    const bool mmapSet = mallopt(M_MMAP_THRESHOLD, mmapThreshold) == 1;
    const bool trimSet = mallopt(M_TRIM_THRESHOLD, trimThreshold) == 1;
    // One heap for every thread: what an image decoder thread frees is then
    // taken again by the GL thread (the driver's textures), where an arena
    // of the decoder's own would keep it apart for good.
    const bool arenaSet = mallopt(M_ARENA_MAX, 1) == 1;
    return mmapSet && trimSet && arenaSet;
}
