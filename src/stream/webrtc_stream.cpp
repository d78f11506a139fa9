#include "stream/webrtc_stream.h"

#include "homeassistant/home_assistant.h"
#include "homeassistant/webrtc_signalling.h"
#include "stream/picture_surface.h"
#include "stream/webrtc_receiver.h"

#include <QDebug>

namespace {

} // namespace

bool WebRtcStream::available()
{
    static const QStringList missing = [] {
        const QStringList elements = WebRtcReceiver::missingElements();
        if (!elements.isEmpty())
            qWarning().noquote()
                << "Home Assistant cameras play over HLS: GStreamer lacks the elements"
                << elements.join(QStringLiteral(", "))
                << "(packages gstreamer1.0-plugins-bad, gstreamer1.0-nice, gstreamer1.0-libav)";
        return elements;
    }();
    return missing.isEmpty();
}

WebRtcStream::WebRtcStream(const QUrl& base, const QString& token, const QString& entity,
                           std::shared_ptr<CertificateTrust> trust, PipelineSink sink,
                           DelayFactory delays, Handlers handlers)
    : sink_(std::move(sink)), delays_(std::move(delays)), handlers_(std::move(handlers)),
      surface_(std::make_unique<PictureSurface>())
{
    signalling_ = std::make_unique<HomeAssistant::WebRtcSignalling>(
        HomeAssistant::webSocketURL(base), token, entity, std::move(trust),
        HomeAssistant::WebRtcSignalling::Handlers{
            [this](const QList<Ice::Server>& servers) { offered(servers); },
            [this](const QString& why) {
                if (reported_)
                    return;
                report([this, why] {
                    if (handlers_.notOffered)
                        handlers_.notOffered(why);
                });
            },
            [this](const QString& sdp) {
                if (receiver_)
                    receiver_->setAnswer(sdp);
            },
            [this](const Ice::Candidate& candidate) {
                if (receiver_)
                    receiver_->addRemoteCandidate(candidate);
            },
            [this](const QString& why) { fail(why); },
        },
        HomeAssistant::transferTimeout);
}

WebRtcStream::~WebRtcStream()
{
    withdraw();
    // The pipeline first, so that nothing of it calls back while the session ends.
    receiver_.reset();
    signalling_.reset();
}

QSize WebRtcStream::ownSize() const
{
    return surface_->picture().size();
}

void WebRtcStream::offered(const QList<Ice::Server>& servers)
{
    startLimit_ = delays_(startLimit, [this] {
        fail(QStringLiteral("The WebRTC stream showed no picture within %1 s.").arg(startLimit.count()));
    });
    receiver_ = std::make_unique<WebRtcReceiver>(
        servers, WebRtcReceiver::Handlers{
                     [this](const QString& sdp) { signalling_->sendOffer(sdp); },
                     [this](const Ice::Candidate& candidate) {
                         signalling_->sendCandidate(candidate);
                     },
                     [this](const QImage& image) { picture(image); },
                     [this](const QString& why) { fail(why); },
                 });
}

void WebRtcStream::picture(const QImage& picture)
{
    if (reported_ || !sink_.isCurrent())
        return;
    const bool sizeChanged = picture.size() != surface_->picture().size();
    surface_->show(picture);
    if (sizeChanged && picture.height() > 0)
        sink_.setAspect(double(picture.width()) / picture.height());
    if (ready_)
        return;
    ready_ = true;
    startLimit_.reset();
    sink_.setPlayer(surface_.get());
    sink_.setWebRtc(true);
    sink_.setPlayerReady(true);
    sink_.setLive();
    sink_.clearFrame();
    if (handlers_.ready)
        handlers_.ready();
}

void WebRtcStream::withdraw()
{
    reported_ = true;
    startLimit_.reset();
    if (!std::exchange(ready_, false))
        return;
    sink_.setPlayer(nullptr);
    sink_.setWebRtc(false);
    sink_.setPlayerReady(false);
}

void WebRtcStream::fail(const QString& why)
{
    const bool hadPlayed = ready_;
    if (reported_)
        return;
    withdraw();
    report([this, why, hadPlayed] {
        if (handlers_.failed)
            handlers_.failed(why, hadPlayed);
    });
}

void WebRtcStream::report(const std::function<void()>& call)
{
    reported_ = true;
    startLimit_.reset();
    QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
}
