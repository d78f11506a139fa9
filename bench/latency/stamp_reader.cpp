// Reads the clock stamps of bench/latency/stamp_source.cpp back from a window on the X display,
// many times a second, and says how old the picture on screen is: the stamp's moment against the
// moment the screen was read (both CLOCK_MONOTONIC, milliseconds).
//
//   varno-stamp-reader --window <id> [--seconds 15] [--wait 20] [--settle 3] [--interval-ms 5]
//
// Waits up to --wait seconds for a first stamp anywhere in the window (a player starting, a
// picture of another source coming first), lets the player settle for --settle seconds, then
// reads one line of it, the one through the
// middle of the stamp, for --seconds; a line that stops decoding is looked for again. Prints
//   latency <median> <min> <p10> <p90> <samples> <reads> <pictures/s>
// in milliseconds, where samples are the reads that decoded and pictures/s the different stamps
// seen a second; "latency none" when no stamp came. Exit status 1 then.

#include "stamp_code.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

bool xFailed = false;

int ignoreErrors(Display*, XErrorEvent*)
{
    xFailed = true;
    return 0;
}

struct Reader
{
    Display* display;
    Window window;

    // Brightness of the window's lines [top, top + count), one vector per line; empty on failure
    // (the window unmapped or gone).
    std::vector<std::vector<uint8_t>> lines(int top, int count, int* widthOut)
    {
        XWindowAttributes attributes{};
        xFailed = false;
        if (!XGetWindowAttributes(display, window, &attributes) || xFailed ||
            attributes.map_state != IsViewable)
            return {};
        const int width = attributes.width;
        const int height = attributes.height;
        *widthOut = width;
        top = std::clamp(top, 0, height - 1);
        count = std::clamp(count, 1, height - top);
        XImage* image = XGetImage(display, window, 0, top, unsigned(width), unsigned(count),
                                  AllPlanes, ZPixmap);
        XSync(display, False);
        if (!image || xFailed) {
            if (image)
                XDestroyImage(image);
            return {};
        }
        std::vector<std::vector<uint8_t>> out(size_t(count),
                                              std::vector<uint8_t>(size_t(width), 0));
        const auto shiftOf = [](unsigned long mask) {
            int shift = 0;
            while (mask && !(mask & 1)) {
                mask >>= 1;
                ++shift;
            }
            return shift;
        };
        const int rs = shiftOf(image->red_mask);
        const int gs = shiftOf(image->green_mask);
        const int bs = shiftOf(image->blue_mask);
        for (int y = 0; y < count; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned long pixel;
                if (image->bits_per_pixel == 32 && image->byte_order == LSBFirst) {
                    uint32_t value;
                    std::memcpy(&value, image->data + y * image->bytes_per_line + x * 4, 4);
                    pixel = value;
                } else {
                    pixel = XGetPixel(image, x, y);
                }
                const int r = int((pixel & image->red_mask) >> rs) & 0xff;
                const int g = int((pixel & image->green_mask) >> gs) & 0xff;
                const int b = int((pixel & image->blue_mask) >> bs) & 0xff;
                out[size_t(y)][size_t(x)] = uint8_t((77 * r + 150 * g + 29 * b) >> 8);
            }
        }
        XDestroyImage(image);
        return out;
    }

    // The line through the middle of the lines that hold a stamp; none without one.
    std::optional<int> findLine()
    {
        int width = 0;
        const std::vector<std::vector<uint8_t>> all = lines(0, 1 << 15, &width);
        std::vector<int> found;
        for (size_t y = 0; y < all.size(); y += 2) {
            if (stamp::findInLine(all[y].data(), width))
                found.push_back(int(y));
        }
        if (found.empty())
            return std::nullopt;
        return found[found.size() / 2];
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    unsigned long window = 0;
    double seconds = 15;
    double wait = 20;
    double settle = 3;
    int intervalMs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--window")
            window = std::strtoul(argv[i + 1], nullptr, 0);
        else if (name == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else if (name == "--wait")
            wait = std::atof(argv[i + 1]);
        else if (name == "--settle")
            settle = std::atof(argv[i + 1]);
        else if (name == "--interval-ms")
            intervalMs = std::atoi(argv[i + 1]);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display || !window) {
        std::fprintf(stderr, "varno-stamp-reader: no display or no --window\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    Reader reader{display, Window(window)};

    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(intervalMs);
    std::optional<int> line;
    const auto giveUp = Clock::now() + std::chrono::duration<double>(wait);
    while (!(line = reader.findLine())) {
        if (Clock::now() > giveUp) {
            std::printf("latency none\n");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    if (const std::optional<int> found = reader.findLine())
        line = found;

    std::vector<double> ages;
    std::set<uint32_t> stamps;
    long reads = 0;
    int misses = 0;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    auto next = Clock::now();
    while (Clock::now() < end) {
        next += interval;
        ++reads;
        int width = 0;
        const uint32_t before = stamp::nowMs();
        const std::vector<std::vector<uint8_t>> got = reader.lines(*line, 1, &width);
        const uint32_t after = stamp::nowMs();
        std::optional<uint32_t> value;
        if (!got.empty())
            value = stamp::findInLine(got[0].data(), width);
        if (value) {
            misses = 0;
            // The screen was read somewhere between the two moments.
            const double age = stamp::age(before, *value) + stamp::age(after, before) / 2.0;
            if (age < 60'000) {
                ages.push_back(age);
                stamps.insert(*value);
            }
        } else if (++misses >= 20) {
            misses = 0;
            if (const std::optional<int> found = reader.findLine())
                line = found;
        }
        std::this_thread::sleep_until(next);
    }
    if (ages.empty()) {
        std::printf("latency none\n");
        return 1;
    }
    std::printf("latency %.1f %.1f %.1f %.1f %zu %ld %.1f\n", percentile(ages, 0.5),
                percentile(ages, 0.0), percentile(ages, 0.1), percentile(ages, 0.9), ages.size(),
                reads, double(stamps.size()) / seconds);
    XCloseDisplay(display);
    return 0;
}
