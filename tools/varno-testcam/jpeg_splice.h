#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// Splicing freshly encoded top rows into a pre-encoded JPEG. A baseline JPEG with restart
// markers is a chain of independently coded intervals (each restarts the DC prediction and ends
// byte-aligned), so when two encodings share their tables and width, the first intervals of one
// can be swapped for those of the other byte for byte. Pure functions, any thread.

// Where the parts of a single-scan baseline JPEG lie.
struct JpegLayout
{
    qsizetype heightOffset = 0; // the frame header's two height bytes
    qsizetype scanStart = 0;    // first byte of entropy-coded data
    qsizetype end = 0;          // the EOI marker's first byte
    QList<qsizetype> restarts;  // the RSTn markers' first bytes, in order
};

// The layout, or none for anything but a well-formed single-scan baseline JPEG.
std::optional<JpegLayout> jpegLayout(QByteArrayView jpeg);

// `frame` with its first intervals replaced by all intervals of `strip`, an encoding of a
// picture of the same width whose height is a whole number of intervals. Empty when the two do
// not fit together: any header difference but the height, no restart markers, or a strip that
// is not shorter than the frame.
QByteArray spliceTop(QByteArrayView frame, const JpegLayout& frameLayout, QByteArrayView strip);
