#pragma once

#include <QByteArrayView>

// What decodeImage needs from the segments before a JPEG picture's first scan, read without
// decoding anything. Never reads outside the bytes it is given. Pure: callable from any thread.
struct JpegHeader
{
    // EXIF orientation: 1 means stored upright, 2 to 8 name the mirror and rotation that make the
    // picture upright. 1 when no APP1 "Exif" segment before the first scan has a readable tag.
    int orientation = 1;
    // Whether the first scan carries every component of a sequential frame, so that no other
    // scan follows. False for progressive pictures and for one scan per component.
    bool singleScan = true;
};

JpegHeader readJpegHeader(QByteArrayView jpeg);
