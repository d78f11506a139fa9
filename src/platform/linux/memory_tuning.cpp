#include "platform/memory_tuning.h"

#include <malloc.h>

namespace {

// Above every block of the frame path: a picture (at most 16 MiB, the parser's ceiling) and a
// decoded 3840x2160 frame (32 bits a pixel).
constexpr int mmapThreshold = 32 * 1024 * 1024;
// Free memory at the top of a heap that is kept for the next frames rather than handed back.
// glibc applies it to every thread's heap, and a thread's heap can never grow past 64 MiB, so a
// threshold that large means its free memory is never handed back at all, not even by
// malloc_trim(): each camera's thread kept the high-water mark of its pictures for good.
// 8 MiB holds a camera's picture and decoded frame in flight: at 4 MiB a 1080p stream's heap gave
// back and took again pages on most frames (four to seven times the page faults in the pipeline
// benchmark).
constexpr int trimThreshold = 8 * 1024 * 1024;
// Every thread that allocates gets a heap of its own up to eight per core, and each keeps its
// free memory to itself: with a thread per camera that is nine heaps of spare room for nine
// cameras. Two heaps serve a handful of frames a second per camera without waiting on each other.
constexpr int heapCount = 2;

} // namespace

void tuneAllocatorForFrames()
{
#ifdef __GLIBC__
    // By default glibc serves blocks above 128 KiB with fresh mmapped pages and unmaps them on
    // free. Its sliding threshold does not settle for frames decoded on a connection's thread and
    // freed on the GUI thread: most frames paid for new zeroed pages, in the pipeline benchmark
    // about ten times the page faults and a quarter more CPU per frame than with these values.
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
    mallopt(M_ARENA_MAX, heapCount);
#endif
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    // Free memory inside the heaps (below their tops) only goes back this way; with no stream
    // running there are no next frames to keep it for.
    malloc_trim(0);
#endif
}
