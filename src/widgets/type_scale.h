#pragma once

#include <QFont>

// The text styles of the interface, as sizes relative to the application font. GUI thread only.
enum class TextStyle { title2, title3, body, callout, caption, caption2 };

// `base` (the application font when omitted) scaled to the style's size; only the size changes.
QFont scaledFont(TextStyle style);
QFont scaledFont(TextStyle style, const QFont& base);
