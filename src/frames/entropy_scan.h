#pragma once

#include <cstdint>
#include <vector>

// Finds where the entropy-coded data of a JPEG scan ends: the first 0xFF whose successor is a
// marker code, that is neither a stuffed zero (0x00), a restart marker (0xD0 to 0xD7) nor a fill
// byte (0xFF).
//
// Returns the index of that 0xFF in bytes[0, size - 1), or size - 1 when there is none: the last
// byte is only judged together with its successor, which has not arrived. size must be at least 1.
//
// When `copy` is not null it receives the bytes in the same pass, so that a picture's data is read
// once while it is both searched and stored: at least the bytes before the returned index, all
// `size` bytes when no marker was found, and it must have room for `size` bytes either way.
//
// Plain functions over caller-owned memory: any thread.
int64_t scanEntropyData(const char* bytes, int64_t size, char* copy = nullptr);

// Every implementation that this processor can run, scanEntropyData's own choice last, so that
// tests hold each of them to the same rule.
struct EntropyScanner
{
    const char* name;
    int64_t (*scan)(const char* bytes, int64_t size, char* copy);
};
std::vector<EntropyScanner> entropyScanners();
