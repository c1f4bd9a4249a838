// How the C library's allocator is told to keep freed memory.
//
// The GL driver allocates and frees buffers for every draw call. By default
// the C library hands the top of the heap back to the kernel when enough of
// it is free (heap trimming) and serves large blocks from fresh mappings, so
// a frame of many draws frees its buffers, returns the pages, and the next
// frame faults them all in again: profiled on a view of a few hundred draws,
// a fifth of the process's time went to those page faults. Keeping freed
// memory in the heap costs at most the peak the driver already used.
//
// Call once at start-up, before the GL context exists (before the driver
// allocates anything), from the program's entry point.
#pragma once

// Sets the trim and mapping thresholds high and keeps one heap for all
// threads; false when the C library refused them (an allocator without these
// settings, such as a sanitizer's).
bool keepFreedHeapMemory();
