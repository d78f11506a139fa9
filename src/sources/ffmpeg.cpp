/*
 * Returns the first candidate path that is an executable regular file; the overload without
 * arguments takes its candidates from ffmpegLocations(), and no match gives an empty optional.
 */
#include "sources/ffmpeg.h"

#include "platform/ffmpeg_locations.h"

#include <QFileInfo>

namespace FFmpeg {

std::optional<QString> path()
{
    return path(ffmpegLocations());
}

std::optional<QString> path(const QStringList& candidates)
{
    for (const QString& candidate : candidates) {
        // A directory has the execute bit too.
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return candidate;
    }
    return std::nullopt;
}

} // namespace FFmpeg
