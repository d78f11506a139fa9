#include "platform/memory_tuning.h"

#include <malloc.h>

namespace {

// Above every block of the frame path: a picture (at most 16 MiB, the parser's ceiling) and a
// decoded 3840x2160 frame (32 bits a pixel).
constexpr int mmapThreshold = 32 * 1024 * 1024;
// Free memory at the top of the heap that is kept for the next frames: room for several cameras'
// pictures and decoders in flight. Anything beyond goes back to the system, so an idle Varno
// does not keep the memory of a busy hour.
constexpr int trimThreshold = 64 * 1024 * 1024;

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
#endif
}

void releaseFreeMemory()
{
#ifdef __GLIBC__
    // The trim threshold keeps up to 64 MiB per heap for the next frames; with no stream running
    // there are no next frames to keep it for.
    malloc_trim(0);
#endif
}
