#include "frames/frame_assembler.h"

#include "frames/decode_image.h"

#include <utility>

FrameAssembler::FrameAssembler(std::optional<int> maxPixelSize, FrameCallback onFrame)
    : onFrame_(std::move(onFrame)), maxPixelSize_(maxPixelSize)
{
}

void FrameAssembler::feed(QByteArrayView data)
{
    const QList<QByteArray> pictures = parser_.feed(data);
    // Only the newest picture that decodes is worth showing; older ones are never decoded.
    for (auto picture = pictures.crbegin(); picture != pictures.crend(); ++picture) {
        QSize size;
        QImage image = decodeImage(*picture, maxPixelSize_, &size);
        if (!image.isNull()) {
            ownSize_ = size;
            if (onFrame_) {
                onFrame_(std::move(image));
            }
            return;
        }
    }
}
