#pragma once

#include "stream/status.h"

#include <QColor>

// The one colour that sums a stream's status up: idle grey, connecting orange, live green,
// failed red. Shared by the status dot and the tile labels. Pure; any thread.
QColor statusColor(const Status& status);
// The same, except that a live stream whose picture went stale takes the connecting colour.
QColor statusColor(const Status& status, bool stale);
