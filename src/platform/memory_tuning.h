#pragma once

// Lets the memory of freed pictures and decoded frames serve the next ones instead of going back
// to the system after every frame. Call once, first thing in main(), before any thread starts.
void tuneAllocatorForFrames();

// Hands the memory that freed pictures and stopped streams left behind back to the system, all
// threads' heaps included. For moments when no stream runs, e.g. a while after the popup closed.
void releaseFreeMemory();
