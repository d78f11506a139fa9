#include "platform/ffmpeg_locations.h"

QStringList ffmpegLocations()
{
    // A hand-built ffmpeg before the distribution's.
    return {QStringLiteral("/usr/local/bin/ffmpeg"), QStringLiteral("/usr/bin/ffmpeg")};
}
