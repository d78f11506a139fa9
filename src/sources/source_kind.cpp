#include "sources/source_kind.h"

QString rawValue(SourceKind kind)
{
    switch (kind) {
    case SourceKind::device:
        return QStringLiteral("device");
    case SourceKind::mjpeg:
        return QStringLiteral("mjpeg");
    case SourceKind::snapshot:
        return QStringLiteral("snapshot");
    case SourceKind::player:
        return QStringLiteral("player");
    case SourceKind::homeassistant:
        return QStringLiteral("homeassistant");
    case SourceKind::ffmpeg:
        return QStringLiteral("ffmpeg");
    }
    return {};
}

std::optional<SourceKind> sourceKindFromRawValue(QStringView text)
{
    for (SourceKind kind : allSourceKinds) {
        if (text == rawValue(kind))
            return kind;
    }
    return std::nullopt;
}

bool takesGridAddress(SourceKind kind)
{
    switch (kind) {
    case SourceKind::mjpeg:
    case SourceKind::snapshot:
    case SourceKind::player:
    case SourceKind::ffmpeg:
        return true;
    case SourceKind::device:
    case SourceKind::homeassistant:
        break;
    }
    return false;
}
