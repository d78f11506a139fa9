#include "app/popup_placement.h"

#include <algorithm>

namespace {

int clampStart(int start, int length, int areaStart, int areaLength)
{
    return std::max(areaStart, std::min(start, areaStart + areaLength - length));
}

} // namespace

QPoint popupPosition(QSize popup, std::optional<QRect> icon, QPoint pointer, QRect available)
{
    const QRect anchor = icon && icon->isValid() ? *icon : QRect(pointer, QSize(1, 1));
    // A bottom panel lies below the free area, so its icons count as the lower half too.
    const bool above = anchor.center().y() > available.center().y();

    const int x = anchor.center().x() - popup.width() / 2;
    const int y = above ? anchor.top() - popupGap - popup.height() : anchor.bottom() + 1 + popupGap;
    return {clampStart(x, popup.width(), available.left(), available.width()),
            clampStart(y, popup.height(), available.top(), available.height())};
}
