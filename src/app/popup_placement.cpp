/*
 * Finds the top-left corner for the tray popup and the tray menu: a start point beside the icon
 * comes first, then each axis is clamped into the free area.
 */
#include "app/popup_placement.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

int clampStart(int start, int length, int areaStart, int areaLength)
{
    // The area's start is applied last, so it wins when the length does not fit: 1200 in an area
    // of 1000 from 0 gives at most -200, then 0.
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

// Below the icon, or above it on a bottom panel (which lies below the free area, so its icons
// count as the lower half too).
int verticalStart(int height, QRect anchor, QRect available)
{
    const bool above = anchor.center().y() > available.center().y();
    // QRect::bottom() is the last row inside, hence the + 1: an icon on rows 0 to 23 puts the
    // window at 28, with four rows free.
    return above ? anchor.top() - popupGap - height : anchor.bottom() + 1 + popupGap;
}

} // namespace

QPoint popupPosition(QSize popup, std::optional<QRect> icon, QPoint pointer, QRect available)
{
    const QRect anchor = icon && icon->isValid() ? *icon : QRect(pointer, QSize(1, 1));
    const int x = anchor.center().x() - popup.width() / 2;
    const int y = verticalStart(popup.height(), anchor, available);
    return {clampStart(x, popup.width(), available.left(), available.width()),
            clampStart(y, popup.height(), available.top(), available.height())};
}

QPoint menuPosition(QSize menu, QRect icon, QRect available)
{
    const int y = verticalStart(menu.height(), icon, available);
    return {clampStart(icon.left(), menu.width(), available.left(), available.width()),
            clampStart(y, menu.height(), available.top(), available.height())};
}

bool compositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
