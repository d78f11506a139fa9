// Whatever the bytes and however they are cut, the parser must not crash, must return only
// FF D8 ... FF D9 pictures, and must agree with one feed of the whole input and with the plain
// byte walk fed the same chunks.
#include "support/jpeg_walk_reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Chunk sizes come from the input itself, so the fuzzer steers the cuts as well as the bytes.
QList<qsizetype> chunkSizes(const uint8_t* data, size_t size)
{
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (size_t i = 0; i < size && i < 8; ++i)
        state = (state ^ data[i]) * 0x100000001B3u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    // Mostly tiny chunks, which cut inside markers and length fields; now and then larger ones.
    static constexpr qsizetype limits[] = {1, 2, 3, 5, 17, 300, 5000};
    QList<qsizetype> sizes;
    for (size_t total = 0; total < size;) {
        const uint64_t r = next();
        const qsizetype chunk = static_cast<qsizetype>((r >> 8) % (limits[r % 7] + 1));
        sizes << chunk;
        total += static_cast<size_t>(chunk);
    }
    return sizes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView stream(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString difference = checkChunkedFeed(stream, chunkSizes(data, size));
    if (!difference.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(difference));
        std::abort();
    }
    return 0;
}
