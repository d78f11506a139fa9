/*
 * Maps a stream's status to its colour; the stale variant only swaps the status before using the
 * same table.
 */
#include "widgets/status_color.h"

QColor statusColor(const Status& status)
{
    switch (status.kind) {
    case Status::Kind::idle:
        return QColor(142, 142, 147);
    case Status::Kind::connecting:
        return QColor(255, 149, 0);
    case Status::Kind::live:
        return QColor(52, 199, 89);
    case Status::Kind::failed:
        return QColor(255, 59, 48);
    }
    return QColor(142, 142, 147);
}

QColor statusColor(const Status& status, bool stale)
{
    // Only a live status is overridden: a failed stream stays red even when its picture is stale.
    if (stale && status.kind == Status::Kind::live)
        return statusColor(Status::connecting());
    return statusColor(status);
}
