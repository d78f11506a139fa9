#include "frames/entropy_scan.h"

#include <bit>
#include <cstring>

// Nearly every byte of a camera stream is entropy-coded data, and it has to be both searched for
// markers and copied into the picture that owns it. memchr stops at every 0xFF (one in ~250 bytes
// of a noisy picture, almost all of them stuffed) and then memcpy reads the bytes a second time.
// The vector scans below judge 64 bytes together with their successors at once, so they run
// through stuffed bytes without stopping and store the bytes while they hold them.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VARNO_SCAN_X86 1
#endif

namespace {

constexpr uint8_t markerByte = 0xFF;

inline bool endsScan(uint8_t next)
{
    return next != 0x00 && next != markerByte && (next & 0xF8) != 0xD0;
}

// Byte by byte from `from`, for what is left after the blocks.
int64_t scanTail(const char* bytes, int64_t from, int64_t size, char* copy)
{
    int64_t i = from;
    for (; i + 1 < size; ++i) {
        if (copy)
            copy[i] = bytes[i];
        if (static_cast<uint8_t>(bytes[i]) == markerByte &&
            endsScan(static_cast<uint8_t>(bytes[i + 1])))
            return i;
    }
    if (copy)
        copy[i] = bytes[i];
    return size - 1;
}

int64_t scanPortable(const char* bytes, int64_t size, char* copy)
{
    if (copy)
        std::memcpy(copy, bytes, static_cast<size_t>(size));
    for (int64_t i = 0; i + 1 < size; ++i) {
        const void* hit = std::memchr(bytes + i, markerByte, static_cast<size_t>(size - 1 - i));
        if (!hit)
            break;
        i = static_cast<const char*>(hit) - bytes;
        if (endsScan(static_cast<uint8_t>(bytes[i + 1])))
            return i;
    }
    return size - 1;
}

#ifdef VARNO_SCAN_X86

constexpr int64_t blockSize = 64;

// One bit per lane of `a` that holds 0xFF while the same lane of `next` (the bytes one further on)
// holds a marker code.
inline int sse2Stops(__m128i a, __m128i next)
{
    const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
    const __m128i restart =
        _mm_cmpeq_epi8(_mm_and_si128(next, _mm_set1_epi8(static_cast<char>(0xF8))),
                       _mm_set1_epi8(static_cast<char>(0xD0)));
    const __m128i continues = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(next, _mm_setzero_si128()), _mm_cmpeq_epi8(next, ff)), restart);
    return _mm_movemask_epi8(_mm_andnot_si128(continues, _mm_cmpeq_epi8(a, ff)));
}

// 64 bytes at bytes[0, 64), reading bytes[64] as the last successor: one bit per scan-ending 0xFF.
inline uint64_t sse2Block(const char* bytes, char* copy)
{
    const auto load = [bytes](int at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    };
    const __m128i a0 = load(0), a1 = load(16), a2 = load(32), a3 = load(48);
    if (copy) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy), a0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + 16), a1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + 32), a2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + 48), a3);
    }
    // Most blocks hold no 0xFF at all: one test for the four lanes.
    const __m128i highest = _mm_max_epu8(_mm_max_epu8(a0, a1), _mm_max_epu8(a2, a3));
    if (!_mm_movemask_epi8(_mm_cmpeq_epi8(highest, _mm_set1_epi8(static_cast<char>(0xFF)))))
        return 0;
    return uint64_t(uint16_t(sse2Stops(a0, load(1)))) |
           uint64_t(uint16_t(sse2Stops(a1, load(17)))) << 16 |
           uint64_t(uint16_t(sse2Stops(a2, load(33)))) << 32 |
           uint64_t(uint16_t(sse2Stops(a3, load(49)))) << 48;
}

int64_t scanSse2(const char* bytes, int64_t size, char* copy)
{
    int64_t i = 0;
    for (; i + blockSize < size; i += blockSize) {
        if (const uint64_t stops = sse2Block(bytes + i, copy ? copy + i : nullptr))
            return i + std::countr_zero(stops);
    }
    return scanTail(bytes, i, size, copy);
}

__attribute__((target("avx2"))) inline __m256i avx2Load(const char* bytes)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

__attribute__((target("avx2"))) inline __m256i avx2Stops(__m256i a, __m256i next)
{
    const __m256i ff = _mm256_set1_epi8(static_cast<char>(0xFF));
    const __m256i restart =
        _mm256_cmpeq_epi8(_mm256_and_si256(next, _mm256_set1_epi8(static_cast<char>(0xF8))),
                          _mm256_set1_epi8(static_cast<char>(0xD0)));
    const __m256i continues =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(next, _mm256_setzero_si256()),
                                        _mm256_cmpeq_epi8(next, ff)),
                        restart);
    return _mm256_andnot_si256(continues, _mm256_cmpeq_epi8(a, ff));
}

// As sse2Block, in two 32-byte lanes. Judging every lane costs less here than a branch on whether
// the block holds a 0xFF at all, which one block in five does.
__attribute__((target("avx2"))) inline uint64_t avx2Block(const char* bytes, char* copy)
{
    const __m256i a0 = avx2Load(bytes), a1 = avx2Load(bytes + 32);
    if (copy) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy), a0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy + 32), a1);
    }
    const __m256i s0 = avx2Stops(a0, avx2Load(bytes + 1)), s1 = avx2Stops(a1, avx2Load(bytes + 33));
    const __m256i any = _mm256_or_si256(s0, s1);
    if (_mm256_testz_si256(any, any))
        return 0;
    return uint64_t(uint32_t(_mm256_movemask_epi8(s0))) |
           uint64_t(uint32_t(_mm256_movemask_epi8(s1))) << 32;
}

__attribute__((target("avx2"))) int64_t scanAvx2(const char* bytes, int64_t size, char* copy)
{
    int64_t i = 0;
    for (; i + blockSize < size; i += blockSize) {
        if (const uint64_t stops = avx2Block(bytes + i, copy ? copy + i : nullptr))
            return i + std::countr_zero(stops);
    }
    return scanTail(bytes, i, size, copy);
}

bool hasAvx2()
{
    return __builtin_cpu_supports("avx2");
}

#endif

} // namespace

int64_t scanEntropyData(const char* bytes, int64_t size, char* copy)
{
#ifdef VARNO_SCAN_X86
    return hasAvx2() ? scanAvx2(bytes, size, copy) : scanSse2(bytes, size, copy);
#else
    return scanPortable(bytes, size, copy);
#endif
}

std::vector<EntropyScanner> entropyScanners()
{
    std::vector<EntropyScanner> scanners{{"portable", scanPortable}};
#ifdef VARNO_SCAN_X86
    scanners.push_back({"sse2", scanSse2});
    if (hasAvx2())
        scanners.push_back({"avx2", scanAvx2});
#endif
    return scanners;
}
