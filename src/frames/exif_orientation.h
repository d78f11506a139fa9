#pragma once

#include <QByteArrayView>

// The EXIF orientation (1 to 8) of a JPEG picture: 1 means stored upright, 2 to 8 name the
// mirror and rotation that make it upright. A picture without a readable orientation tag in an
// APP1 "Exif" segment before its first scan gives 1. Never reads outside the bytes it is given.
// Pure: callable from any thread.
int exifOrientation(QByteArrayView jpeg);
