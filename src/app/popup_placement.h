#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Where the popup's top-left corner goes. It hangs centred under the tray icon, or stands on top
// of it when the icon sits in the lower half of the screen (a bottom panel); with no icon geometry
// (trays that do not tell it) the mouse pointer stands in for the icon. The popup always stays
// inside `available`, the free area of the icon's screen; one larger than that area keeps its
// top-left corner in it. Pure function: any thread.
QPoint popupPosition(QSize popup, std::optional<QRect> icon, QPoint pointer, QRect available);

// Where the tray menu's top-left corner goes: level with the icon's left edge, just below it, or
// just above it when the icon sits in the lower half of the screen; always inside `available`.
// Pure function: any thread.
QPoint menuPosition(QSize menu, QRect icon, QRect available);

// Whether the compositor places every window, as on Wayland: a program then cannot put its popup
// or its menu anywhere, and a window without a parent takes part in a tiling layout unless its size
// is fixed. GUI thread, once the application exists.
bool compositorPlacesWindows();

// Space between the icon and the popup or the menu.
inline constexpr int popupGap = 4;
