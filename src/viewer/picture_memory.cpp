#include "viewer/picture_memory.h"

#include "sources/source_store.h"
#include "stream/stream_controller.h"
#include "stream/video_surface.h"

#include <algorithm>
#include <memory>

PictureMemory::PictureMemory(SourceStore& store, QObject* parent) : QObject(parent), store_(store)
{
    connect(&store_, &SourceStore::sourcesChanged, this, &PictureMemory::forgetEdited);
}

void PictureMemory::follow(StreamController& stream)
{
    connect(&stream, &StreamController::frameChanged, this, [this, &stream] {
        // A stopping stream empties its frame: the picture before that is the one to keep.
        if (stream.source() && !stream.frame().isNull())
            remember(*stream.source(), stream.frame());
    });

    // A surface is withdrawn before its pipeline destroys it, and the stream's source (and a
    // player's readiness) are still set then, so its newest picture can be taken on the way out.
    // A player that never took over from the decoded pictures was not on show.
    struct Surfaces
    {
        QPointer<VideoSurface> player;
        QPointer<VideoSurface> captureSession;
    };
    auto held = std::make_shared<Surfaces>();
    const auto track = [this, &stream](QPointer<VideoSurface>& before, VideoSurface* now,
                                       bool shown) {
        if (shown && before && before != now && before->hasPicture() && stream.source())
            remember(*stream.source(), before->currentPicture());
        before = now;
    };
    connect(&stream, &StreamController::playerChanged, this,
            [held, track, &stream] { track(held->player, stream.player(), stream.playerReady()); });
    connect(&stream, &StreamController::captureSessionChanged, this,
            [held, track, &stream] { track(held->captureSession, stream.captureSession(), true); });
}

QImage PictureMemory::picture(const std::optional<CameraSource>& source) const
{
    if (!source)
        return {};
    const auto found = pictures_.constFind(source->id);
    if (found == pictures_.cend() || !sameCamera(found->source, *source))
        return {};
    return found->picture;
}

void PictureMemory::remember(const CameraSource& source, QImage picture)
{
    if (picture.isNull())
        return;
    // Called for every picture of a stream: the common case only swaps the image.
    const auto found = pictures_.find(source.id);
    if (found != pictures_.end() && sameCamera(found->source, source)) {
        found->picture = std::move(picture);
        return;
    }
    pictures_.insert(source.id, Entry{source, std::move(picture)});
}

void PictureMemory::forget(const QUuid& id)
{
    if (pictures_.remove(id))
        Q_EMIT forgotten(id);
}

bool PictureMemory::sameCamera(const CameraSource& taken, const CameraSource& source)
{
    return taken.id == source.id && taken.kind == source.kind && taken.url == source.url &&
           taken.deviceID == source.deviceID && taken.entity == source.entity;
}

void PictureMemory::forgetEdited()
{
    const QList<CameraSource> sources = store_.sources();
    QList<QUuid> stale;
    for (auto it = pictures_.cbegin(); it != pictures_.cend(); ++it) {
        const bool kept = std::any_of(sources.cbegin(), sources.cend(), [&](const CameraSource& s) {
            return sameCamera(it->source, s);
        });
        if (!kept)
            stale.append(it.key());
    }
    for (const QUuid& id : std::as_const(stale))
        forget(id);
}
