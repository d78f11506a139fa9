#pragma once

#include "net/camera_relay.h"
#include "stream/pipeline.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class MpvPlayer;

// A stream played by the media player and shown in the controller's place of the decoded
// pictures: published as the controller's player, ready = live with the decoded picture dropped,
// and its presentation size as the camera's aspect ratio.
//
// Without a failure action, a stream that fails is reported with retry (mpv's description, "The
// video could not be opened." without one, "The stream closed." at its end); one that was ready
// first gives the picture back, so a dead stream never stays live. With a failure action, that
// action alone decides. A stream played through the relay keeps its relay address for as long as
// it lives, and a failure whose cause was the camera's TLS handshake is told as the relay saw it,
// with the certificate the user may trust. GUI thread only.
class PlayedStream : public QObject
{
    Q_OBJECT

public:
    // Plays `relay`'s address when there is a relay, else `url` as it is.
    PlayedStream(const QUrl& url, std::unique_ptr<CameraRelay::Stream> relay, PipelineSink sink,
                 std::function<void()> onReady = {}, std::function<void()> onFailure = {});
    // Withdraws the player from the controller, then lets it go.
    ~PlayedStream() override;

private:
    void failed(const QString& description);

    PipelineSink sink_;
    std::function<void()> onReady_;
    std::function<void()> onFailure_;
    std::unique_ptr<CameraRelay::Stream> relay_;
    std::unique_ptr<MpvPlayer> player_;
    bool ready_ = false;
};
