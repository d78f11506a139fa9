#pragma once

// Lets the memory of freed pictures and decoded frames serve the next ones instead of going back
// to the system after every frame. Call once, first thing in main(), before any thread starts.
void tuneAllocatorForFrames();
