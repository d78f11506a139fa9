// A stored camera list as it may be found: written by this version, a newer or an older one, or
// edited by hand. Whatever the bytes, a list that reads is written back, and what is written
// reads back as the same list, unreadable elements and unknown keys in their places included,
// and is written again byte for byte the same.
#include "fuzz_support.h"
#include "sources/camera_source.h"

namespace {

// What operator== leaves out on purpose: the keys of a newer version, kept as they were read.
bool sameUnknownKeys(const CameraSource& a, const CameraSource& b)
{
    return a.unknownKeys.json == b.unknownKeys.json && a.onvif.has_value() == b.onvif.has_value() &&
           (!a.onvif || a.onvif->asRead.json == b.onvif->asRead.json);
}

bool sameList(const CameraList& a, const CameraList& b)
{
    if (a.sources != b.sources || a.unreadable.readOrder != b.unreadable.readOrder ||
        a.unreadable.size() != b.unreadable.size())
        return false;
    for (qsizetype i = 0; i < a.sources.size(); ++i) {
        if (!sameUnknownKeys(a.sources.at(i), b.sources.at(i)))
            return false;
    }
    for (qsizetype i = 0; i < a.unreadable.size(); ++i) {
        const UnreadableCameras::Element& x = a.unreadable.elements.at(i);
        const UnreadableCameras::Element& y = b.unreadable.elements.at(i);
        if (x.json != y.json || x.readableBefore != y.readableBefore)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<CameraList> read =
        CameraSource::decodeList(fuzz::bytesOf(data, size).toByteArray());
    if (!read)
        return 0;
    const QByteArray written = CameraSource::encodeList(read->sources, read->unreadable);
    fuzz::require(!written.isEmpty(), "a list that reads is written back");
    const std::optional<CameraList> again = CameraSource::decodeList(written);
    fuzz::require(again.has_value(), "what is written reads");
    if (!sameList(*read, *again))
        fuzz::fail(QStringLiteral("the list reads back otherwise: %1")
                       .arg(QString::fromUtf8(written.left(2000))));
    fuzz::require(CameraSource::encodeList(again->sources, again->unreadable) == written,
                  "what is read back is written byte for byte the same");
    return 0;
}
