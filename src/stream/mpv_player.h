#pragma once

#include "stream/video_surface.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// One stream played by libmpv: HLS playlists, MP4 and whatever else mpv opens over HTTP. Muted,
// one second buffered ahead, no user configuration, scripts or youtube-dl, and never any camera
// credentials (cameras are reached through CameraRelay). A live HLS stream starts at its newest
// segment, and one that has fallen more than two segments behind where it started (paused, or
// starved by a slow network) is opened again at its newest segment instead of playing the past;
// the last picture stays on show meanwhile. A stream without a live segment length (VOD, MP4)
// never jumps. What mpv fetches itself has its TLS
// certificate checked against the system's authorities. mpv decodes and scales on a thread of the
// player's own, straight to the size the view shows, so only pictures of that size cross to the
// GUI thread.
//
// Destroying the player returns at once: mpv is shut down on the player's thread (it can hang on
// a stalled network read), and nothing of it reaches this object or its receivers afterwards.
// GUI thread only; the signals are emitted there.
class MpvPlayer final : public VideoSurface
{
    Q_OBJECT

public:
    // The target segment length of the live playlist being played, if any; asked on the player's
    // thread.
    using SegmentLength = std::function<std::optional<std::chrono::milliseconds>()>;

    explicit MpvPlayer(const QUrl& url, QObject* parent = nullptr, SegmentLength liveSegment = {});
    ~MpvPlayer() override;

    bool hasPicture() const override;
    void paint(QPainter& painter, const QRectF& box, bool fill, bool mirror) override;
    QImage currentPicture() const override;
    QSize presentationSize() const override { return presentationSize_; }

    void pause();

    // What mpv reports for an error code, as it comes.
    static QString describeError(int error);

    class Engine;

Q_SIGNALS:
    // The first picture of the stream can be shown.
    void ready();
    // The stream could not be opened or broke off; mpv's description.
    void failed(const QString& description);
    // The stream came to its end.
    void ended();

private:
    std::shared_ptr<Engine> engine_;
    QSize presentationSize_;
};
