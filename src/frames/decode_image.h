#pragma once

#include <QByteArrayView>
#include <QImage>

#include <optional>

// Decodes one JPEG picture. With a maximum size the longer side of the result is exactly that
// size or less (never enlarged), the aspect ratio is kept, scaling happens during decoding, and
// the EXIF orientation is applied. A maximum size below 1 counts as none. A null image means the
// bytes do not decode (corrupt or truncated), or the header claims more than 100 megapixels.
// `ownSize`, when given, receives the picture's size as its header states it, before any
// scaling or turning (left alone when there is no readable header).
// Pure: callable from any thread, never from the GUI thread in the pipelines.
QImage decodeImage(QByteArrayView jpeg, std::optional<int> maxPixelSize, QSize* ownSize = nullptr);
