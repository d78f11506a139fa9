#pragma once

// What the fuzz targets share: the cuts of a stream, and the stop on a broken property.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline QByteArrayView bytesOf(const uint8_t* data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// A broken property is a crash for libFuzzer, which then keeps the input that broke it.
[[noreturn]] inline void fail(const QString& what)
{
    std::fprintf(stderr, "broken property: %s\n", qPrintable(what));
    std::abort();
}

inline void require(bool holds, const char* property)
{
    if (!holds)
        fail(QString::fromUtf8(property));
}

// A number taken from the first bytes of the input, so that the fuzzer steers what a target
// derives from it (cuts, bounds) along with the bytes themselves.
inline uint64_t seedOf(QByteArrayView input)
{
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (qsizetype i = 0; i < input.size() && i < 8; ++i)
        state = (state ^ uint8_t(input[i])) * 0x100000001B3u;
    return state;
}

// Chunk sizes that add up to at least `size`: mostly tiny ones, which cut inside markers, length
// fields and header lines; now and then larger ones.
inline QList<qsizetype> chunkSizes(uint64_t seed, qsizetype size)
{
    uint64_t state = seed;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    static constexpr qsizetype limits[] = {1, 2, 3, 5, 17, 300, 5000};
    QList<qsizetype> sizes;
    for (qsizetype total = 0; total < size;) {
        const uint64_t r = next();
        const qsizetype chunk = static_cast<qsizetype>((r >> 8) % (limits[r % 7] + 1));
        sizes << chunk;
        total += chunk;
    }
    return sizes;
}

// The input cut by chunkSizes.
inline QList<QByteArrayView> chunksOf(QByteArrayView input)
{
    QList<QByteArrayView> chunks;
    qsizetype at = 0;
    for (const qsizetype size : chunkSizes(seedOf(input), input.size())) {
        const qsizetype taken = std::min(size, input.size() - at);
        chunks << input.sliced(at, taken);
        at += taken;
    }
    return chunks;
}

} // namespace fuzz
