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
            remember(*stream.source(), stream.frame(), stream.streamsGridAddress());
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
            remember(*stream.source(), before->currentPicture(), stream.streamsGridAddress());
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
    if (found == pictures_.cend() || !sameCamera(*found, *source))
        return {};
    return found->picture;
}

void PictureMemory::remember(const CameraSource& source, QImage picture, bool fromGridAddress)
{
    if (picture.isNull())
        return;
    // Called for every picture of a stream: the common case only swaps the image.
    const auto found = pictures_.find(source.id);
    if (found != pictures_.end() && found->fromGridAddress == fromGridAddress &&
        sameCamera(*found, source)) {
        found->picture = std::move(picture);
        return;
    }
    pictures_.insert(source.id, Entry{source, std::move(picture), fromGridAddress});
}

void PictureMemory::forget(const QUuid& id)
{
    if (pictures_.remove(id))
        Q_EMIT forgotten(id);
}

bool PictureMemory::sameCamera(const Entry& taken, const CameraSource& source)
{
    const CameraSource& camera = taken.source;
    return camera.id == source.id && camera.kind == source.kind && camera.url == source.url &&
           camera.deviceID == source.deviceID && camera.entity == source.entity &&
           (!taken.fromGridAddress || camera.gridURL == source.gridURL);
}

void PictureMemory::forgetEdited()
{
    const QList<CameraSource> sources = store_.sources();
    QList<QUuid> stale;
    for (auto it = pictures_.cbegin(); it != pictures_.cend(); ++it) {
        const bool kept = std::any_of(sources.cbegin(), sources.cend(),
                                      [&](const CameraSource& s) { return sameCamera(*it, s); });
        if (!kept)
            stale.append(it.key());
    }
    for (const QUuid& id : std::as_const(stale))
        forget(id);
}
