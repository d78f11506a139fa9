#pragma once

#include <QString>

// Blanks (spaces and tabs) removed from both ends. A line break is kept: around an address it is
// a typing error that a request must not hide.
QString trimmedBlanks(const QString& text);

// Characters below U+0020 and U+007F removed. Header values reach HTTP, mpv and ffmpeg's
// "-headers"; a CR or LF inside a token would start a header line of its own there.
QString withoutControlCharacters(const QString& text);
