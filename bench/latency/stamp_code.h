#pragma once

// The clock stamp that the latency benchmark's source draws into every picture and its screen
// reader reads back: a row of black and white blocks across the middle third of the picture, on
// grey, large enough to come through JPEG and H.264 and scaling down to a 400-pixel view.
//
//   grey quiet zone | B W B | 24 bits, most significant first (W = 1) | parity | W B W | grey
//
// The bits are CLOCK_MONOTONIC in milliseconds modulo 2^24 (wrapping every 4.6 hours); the
// parity unit makes the number of white units among bits and parity even. Nothing else in the
// picture is black or white, so only the code can decode.

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

namespace stamp {

constexpr int dataBits = 24;
constexpr uint32_t dataMask = (1u << dataBits) - 1;
constexpr int units = 3 + dataBits + 1 + 3;
// Classes of a pixel's brightness (0..255).
constexpr int darkBelow = 80;
constexpr int brightAbove = 175;

inline uint32_t nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint32_t((uint64_t(now.tv_sec) * 1000 + uint64_t(now.tv_nsec) / 1'000'000) & dataMask);
}

// The units of a stamp, true for white.
inline std::vector<bool> unitsOf(uint32_t value)
{
    std::vector<bool> out{false, true, false};
    int ones = 0;
    for (int bit = dataBits - 1; bit >= 0; --bit) {
        const bool one = (value >> bit) & 1u;
        ones += one;
        out.push_back(one);
    }
    out.push_back(ones % 2 == 1);
    out.insert(out.end(), {true, false, true});
    return out;
}

// Decodes the units sampled at their centres; none when the markers or the parity are wrong.
inline std::optional<uint32_t> valueOf(const std::vector<bool>& sampled)
{
    if (sampled.size() != size_t(units))
        return std::nullopt;
    if (sampled[0] || !sampled[1] || sampled[2] || !sampled[units - 3] || sampled[units - 2] ||
        !sampled[units - 1])
        return std::nullopt;
    uint32_t value = 0;
    int ones = 0;
    for (int i = 0; i < dataBits; ++i) {
        value = (value << 1) | uint32_t(sampled[3 + i]);
        ones += sampled[3 + i];
    }
    if ((ones + sampled[3 + dataBits]) % 2 != 0)
        return std::nullopt;
    return value;
}

// Milliseconds from `stamp` to `now`, both modulo 2^24.
inline uint32_t age(uint32_t now, uint32_t stamp)
{
    return (now - stamp) & dataMask;
}

// Finds a stamp in one line of brightness values: a grey run, the code, a grey run. Tries every
// start that follows grey and every end that is followed by grey, shortest code first.
inline std::optional<uint32_t> findInLine(const uint8_t* luma, int width)
{
    constexpr int quiet = 4; // grey pixels needed around the code
    auto grey = [&](int x) { return luma[x] >= darkBelow && luma[x] <= brightAbove; };
    auto greyRun = [&](int from, int to) {
        for (int x = from; x < to; ++x)
            if (x < 0 || x >= width || !grey(x))
                return false;
        return true;
    };
    std::vector<int> starts;
    std::vector<int> ends;
    for (int x = quiet; x < width - quiet; ++x) {
        if (luma[x] < darkBelow && greyRun(x - quiet, x))
            starts.push_back(x);
        if (luma[x] > brightAbove && greyRun(x + 1, x + 1 + quiet))
            ends.push_back(x + 1);
    }
    std::vector<bool> sampled(units);
    for (const int start : starts) {
        for (const int end : ends) {
            const double unit = double(end - start) / units;
            if (unit < 3.0)
                continue;
            for (int i = 0; i < units; ++i) {
                const int centre = start + int((i + 0.5) * unit);
                const int sum = luma[centre - 1] + luma[centre] + luma[centre + 1];
                sampled[i] = sum > 3 * 128;
            }
            if (const std::optional<uint32_t> value = valueOf(sampled))
                return value;
        }
    }
    return std::nullopt;
}

} // namespace stamp
