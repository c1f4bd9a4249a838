// Opening files that material scripts name. Scripts come from the user's data
// folder, so a path may point at a FIFO, a device or a directory; opening or
// reading those could block for ever or yield endless data. Only regular
// files are opened, and the check is made on the opened descriptor so the
// file cannot be swapped between check and use.
#pragma once

#include <cstdio>

// The file opened with the stdio mode ("r", "rb"), or null when it cannot be
// opened or is not a regular file.
FILE* openRegularFile(const char* path, const char* mode);
