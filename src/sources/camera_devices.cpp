/*
 * Turns what a CaptureSystem reports into single choices: find() resolves a stored deviceID to a
 * device, and highFormat() reduces a format list to one entry. Nothing is kept between calls, and
 * having no match is an empty optional rather than an error.
 */
#include "sources/camera_devices.h"

#include <algorithm>

namespace CameraDevices {

QList<CameraDevice> all(const CaptureSystem& system)
{
    return system.devices();
}

std::optional<CameraDevice> find(const QString& deviceID, const CaptureSystem& system)
{
    const QList<CameraDevice> devices = system.devices();
    if (!deviceID.isEmpty()) {
        const auto match = std::find_if(devices.begin(), devices.end(), [&](const auto& device) {
            return device.uniqueID == deviceID;
        });
        return match == devices.end() ? std::nullopt : std::optional(*match);
    }
    if (std::optional<CameraDevice> chosen = system.defaultDevice())
        return chosen;
    return devices.isEmpty() ? std::nullopt : std::optional(devices.first());
}

std::optional<CameraFormat> highFormat(const QList<CameraFormat>& formats)
{
    const auto pixels = [](const CameraFormat& f) {
        // Widened before multiplying, so that a huge resolution cannot overflow int.
        return qint64(f.resolution.width()) * f.resolution.height();
    };
    const auto fits = [](const CameraFormat& f) {
        return f.resolution.width() <= 1920 && f.resolution.height() <= 1080;
    };
    // Settled over the whole list first because it reverses the size comparison: 1280×720 with
    // 3840×2160 gives 1280×720, but 2560×1440 with 3840×2160 gives 2560×1440.
    const bool anyFits = std::any_of(formats.begin(), formats.end(), fits);
    std::optional<CameraFormat> best;
    for (const CameraFormat& format : formats) {
        if (anyFits && !fits(format))
            continue;
        if (!best) {
            best = format;
            continue;
        }
        // Within the bound the larger picture wins; past it (nothing fits) the smaller one.
        const qint64 mine = pixels(format);
        const qint64 theirs = pixels(*best);
        // On a full tie the format listed earlier stays.
        const bool better = mine == theirs ? format.maxFrameRate > best->maxFrameRate
                                           : (anyFits ? mine > theirs : mine < theirs);
        if (better)
            best = format;
    }
    return best;
}

} // namespace CameraDevices
