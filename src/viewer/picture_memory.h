#pragma once

#include "sources/camera_source.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <optional>

class SourceStore;
class StreamController;
class VideoSurface;

// The last picture each camera showed, so a view that appears again can draw it at once while
// its stream reconnects. One picture per camera, at the size it was shown, in memory only. A
// picture belongs to the camera's address, kind and device as they were when it was taken:
// editing any of them, or deleting the camera, forgets it; renaming keeps it. A picture from the
// grid stream stands for the camera in the single view too (it is the same camera, smaller), but
// editing the grid address forgets it, as the picture may not show what the new address does; a
// picture from the main stream outlives edits of the grid address. GUI thread only.
class PictureMemory : public QObject
{
    Q_OBJECT

public:
    // Cameras edited or deleted in `store` are forgotten; the store must outlive this object.
    explicit PictureMemory(SourceStore& store, QObject* parent = nullptr);

    // Remembers each picture `stream` shows: its decoded pictures as they change, and the newest
    // picture of a surface that draws its own (a player, a local camera) when the stream lets
    // go of it.
    void follow(StreamController& stream);

    // The picture remembered for `source`; null when there is none, or when it was taken from
    // the camera at another address.
    QImage picture(const std::optional<CameraSource>& source) const;

    // `fromGridAddress`: the picture came from the camera's grid address.
    void remember(const CameraSource& source, QImage picture, bool fromGridAddress = false);
    void forget(const QUuid& id);

Q_SIGNALS:
    // The picture of camera `id` was forgotten.
    void forgotten(const QUuid& id);

private:
    struct Entry
    {
        CameraSource source;
        QImage picture;
        bool fromGridAddress = false;
    };

    // Whether the picture of `taken` may stand for `source`.
    static bool sameCamera(const Entry& taken, const CameraSource& source);
    void forgetEdited();

    SourceStore& store_;
    QHash<QUuid, Entry> pictures_;
};
