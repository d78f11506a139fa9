#pragma once

// Qt leaves windows of the popup type out of the application's accessible children
// (QAccessibleApplication skips Qt::Popup), so over AT-SPI a screen reader finds no window at all
// while the camera popup is open. This installs an accessibility factory whose application object
// lists every top-level window, popups included. Call once at start, before any window shows.
// GUI thread only.
void listPopupsForAssistiveTechnology();
