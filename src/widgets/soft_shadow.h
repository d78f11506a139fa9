#pragma once

#include <QColor>
#include <QImage>

// A blurred copy of `shape`'s alpha in `colour`, `radius` pixels larger on every side: drawn
// under light text and symbols at (−radius, −radius) plus a small offset, it keeps them legible
// over any picture without putting a box behind them. Pure function: any thread.
QImage softShadow(const QImage& shape, int radius, const QColor& colour);
