#pragma once

#include <QColor>
#include <QSize>
#include <QVideoFrame>

// A video frame of one colour in `format`, written the way a capture sink lays it out (YUV as
// BT.601 video range, grey at full range). Formats: YUYV, UYVY, NV12, NV21, YUV420P, YV12, Y8
// and the 32-bit RGB ones.
QVideoFrame solidVideoFrame(QVideoFrameFormat::PixelFormat format, QSize size, QColor colour);
