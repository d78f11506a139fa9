#pragma once

#include <QImage>

class QVideoFrame;

// The picture of a captured video frame, converted once, straight into an image that paints fast
// (Format_RGB32): libyuv for the formats a capture sink hands out (YUYV, UYVY, NV12, NV21, I420,
// YV12, 8-bit grey, 32-bit RGB), Qt's own conversion for anything rarer. A null image when the
// frame cannot be read. Any thread.
QImage imageFromVideoFrame(const QVideoFrame& frame);
