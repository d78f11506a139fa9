#pragma once

#include <QByteArray>
#include <QImage>

#include <turbojpeg.h>

#include <cstdint>

// JPEG pictures made on the spot for the frame tests: encoded from painted images, with
// metadata segments spliced in, or written by hand where an encoder would need gigabytes.

// Encodes with TurboJPEG; returns an empty array if encoding fails.
QByteArray encodeJpeg(const QImage& image, int subsampling = TJSAMP_420, bool progressive = false,
                      int quality = 90);

// FF <marker> <length> <payload>.
QByteArray jpegSegment(uint8_t marker, const QByteArray& payload);

// A TIFF block whose IFD0 holds one orientation entry of the given TIFF type (3 SHORT, 4 LONG).
QByteArray orientationTiff(int orientation, bool bigEndian, uint16_t type = 3);

// "Exif\0\0" followed by the TIFF block, as an APP1 segment carries it.
QByteArray exifPayload(const QByteArray& tiff);

// The picture with bytes inserted right after its SOI marker.
QByteArray insertAfterSoi(const QByteArray& jpeg, const QByteArray& bytes);

// The picture with an APP1 EXIF segment carrying the orientation.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation, bool bigEndian = false);

// A decodable greyscale baseline picture whose 8x8 blocks are all flat: six bits per block, so
// even 100 megapixels take about a megabyte.
QByteArray flatGreyJpeg(int width, int height);

// Where the entropy-coded data of the first scan starts, or -1.
qsizetype scanDataStart(const QByteArray& jpeg);
