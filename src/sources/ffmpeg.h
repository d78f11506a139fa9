#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Finds the ffmpeg program that decodes ffmpeg cameras. Asked afresh on every call, so an ffmpeg
// installed while Varno runs is found at the next start of a camera. Any thread.
namespace FFmpeg {

// The first of this system's usual places that holds a file this user may execute.
std::optional<QString> path();
// The same over the given places, in their order.
std::optional<QString> path(const QStringList& candidates);

} // namespace FFmpeg
