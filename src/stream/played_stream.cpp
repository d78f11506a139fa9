#include "stream/played_stream.h"

#include "base/messages.h"
#include "stream/mpv_player.h"

#include <QCoreApplication>

PlayedStream::PlayedStream(const QUrl& url, std::unique_ptr<CameraRelay::Stream> relay,
                           PipelineSink sink, std::function<void()> onReady,
                           std::function<void()> onFailure)
    : sink_(std::move(sink)), onReady_(std::move(onReady)), onFailure_(std::move(onFailure)),
      relay_(std::move(relay)),
      player_(std::make_unique<MpvPlayer>(relay_ ? relay_->address() : url, nullptr,
                                          relay_ ? relay_->liveSegmentLength()
                                                 : MpvPlayer::SegmentLength()))
{
    connect(player_.get(), &MpvPlayer::ready, this, [this] {
        if (!sink_.isCurrent())
            return;
        ready_ = true;
        sink_.setPlayerReady(true);
        sink_.setLive();
        sink_.clearFrame();
        if (onReady_)
            onReady_();
    });
    connect(player_.get(), &MpvPlayer::failed, this, &PlayedStream::failed);
    connect(player_.get(), &MpvPlayer::ended, this, [this] { failed(Messages::streamClosed()); });
    connect(player_.get(), &MpvPlayer::presentationSizeChanged, this, [this](QSize size) {
        if (size.height() > 0)
            sink_.setAspect(double(size.width()) / size.height());
    });
    sink_.setPlayer(player_.get());
}

PlayedStream::~PlayedStream()
{
    player_->disconnect(this);
    sink_.setPlayer(nullptr);
}

void PlayedStream::failed(const QString& description)
{
    if (!sink_.isCurrent())
        return;
    // The failure action may end this stream; it is called last.
    if (onFailure_) {
        onFailure_();
        return;
    }
    if (std::exchange(ready_, false))
        sink_.setPlayerReady(false);
    if (const auto handshake = relay_ ? relay_->takeHandshakeFailure() : std::nullopt) {
        sink_.fail(handshake->description, true, handshake->refused);
        return;
    }
    if (description.isEmpty())
        //: Failure text over a video stream camera's picture in the popup and on its page in the
        //: settings, when the player gives no reason of its own.
        sink_.fail(QCoreApplication::translate("PlayedStream", "The video could not be opened."),
                   true);
    else
        sink_.fail(description, true);
}
