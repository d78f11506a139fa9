#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

// How a camera's picture is obtained. The raw values are what the camera list stores.
enum class SourceKind { device, mjpeg, snapshot, player, homeassistant, ffmpeg };

// In declaration order, the order in which kinds are listed for the user.
inline constexpr std::array<SourceKind, 6> allSourceKinds{
    SourceKind::device, SourceKind::mjpeg,         SourceKind::snapshot,
    SourceKind::player, SourceKind::homeassistant, SourceKind::ffmpeg};

QString rawValue(SourceKind kind);
// Exact, case-sensitive match of one of the six raw values; anything else is no kind.
std::optional<SourceKind> sourceKindFromRawValue(QStringView text);
// Whether cameras of the kind may name a second, smaller stream for the grid: the kinds whose
// pictures come from their address alone.
bool takesGridAddress(SourceKind kind);
