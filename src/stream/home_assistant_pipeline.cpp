#include "stream/home_assistant_pipeline.h"

#include "base/messages.h"
#include "homeassistant/home_assistant.h"
#include "net/camera_policy.h"
#include "net/camera_relay.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "stream/mjpeg_pipeline.h"
#include "stream/played_stream.h"
#include "stream/webrtc_stream.h"

#include <QCoreApplication>
#include <QDebug>

HomeAssistantPipeline::HomeAssistantPipeline(PipelineContext context,
                                             std::chrono::duration<double> playlistTimeout)
    : context_(context), playlistTimeout_(playlistTimeout),
      trust_(std::make_shared<CertificateTrust>(context.source.certificateSHA256)), proxy_(context)
{
    const PipelineSink& sink = context_.sink;
    const std::optional<QUrl> base = HomeAssistant::baseURL(context_.source.url);
    if (!base) {
        sink.fail(HomeAssistant::Failure::invalidAddress(), false);
        return;
    }
    if (!context_.source.entity || context_.source.entity->isEmpty()) {
        //: Failure text over a Home Assistant camera's picture in the popup and on its page in the
        //: settings while none of the server's cameras is chosen. "Settings" is the settings
        //: window, as the tray menu names it.
        sink.fail(
            QCoreApplication::translate("HomeAssistantPipeline", "Pick a camera in Settings."),
            false);
        return;
    }
    if (!context_.token || context_.token->isEmpty()) {
        sink.fail(HomeAssistant::Failure::tokenNeeded(), false);
        return;
    }
    base_ = *base;
    entity_ = *context_.source.entity;
    token_ = *context_.token;
    // Same camera id, so the proxy's request carries the camera's token.
    proxy_.source.url =
        HomeAssistant::appendingPath(base_, QStringLiteral("api/camera_proxy_stream/") +
                                                HomeAssistant::pathSegment(entity_))
            .toString(QUrl::FullyEncoded);

    // The proxy's first picture does not wait for anything the server is asked.
    startProxy();
    checkState();
}

HomeAssistantPipeline::~HomeAssistantPipeline() = default;

void HomeAssistantPipeline::setMaxPixelSize(std::optional<int> maxPixelSize)
{
    proxy_.maxPixelSize = maxPixelSize;
    if (mjpeg_)
        mjpeg_->setMaxPixelSize(maxPixelSize);
}

QSize HomeAssistantPipeline::ownSize() const
{
    if (webrtc_ && !webrtc_->ownSize().isEmpty())
        return webrtc_->ownSize();
    return mjpeg_ ? mjpeg_->ownSize() : QSize();
}

void HomeAssistantPipeline::startProxy()
{
    // Only the first proxy of a start waits for anything: later ones come back after a stream.
    if (proxySettled_)
        mjpeg_ = std::make_unique<MJPEGPipeline>(proxy_);
    else
        mjpeg_ = std::make_unique<MJPEGPipeline>(proxy_, [this] { proxySettled(); });
}

// A stream is set up only once the proxy's first picture is on show: the first picture never
// waits for the stream's negotiation, nor shares the CPU with it.
void HomeAssistantPipeline::proxySettled()
{
    proxySettled_ = true;
    if (stateChecked_)
        chooseStream();
}

void HomeAssistantPipeline::chooseStream()
{
    if (!context_.sink.isCurrent())
        return;
    if (!webRtcTried_ && WebRtcStream::available())
        startWebRtc();
    else
        startStream(0);
}

void HomeAssistantPipeline::startWebRtc()
{
    webRtcTried_ = true;
    webrtc_ = std::make_unique<WebRtcStream>(
        base_, token_, entity_, trust_, context_.sink, context_.delays,
        WebRtcStream::Handlers{
            [this] { mjpeg_.reset(); },
            [this](const QString&) {
                dropWebRtc();
                startStream(0);
            },
            [this](const QString& why, bool hadPlayed) {
                qInfo().noquote() << "Home Assistant WebRTC stream of" << entity_
                                  << (hadPlayed ? "broke:" : "failed:") << why;
                dropWebRtc();
                if (!mjpeg_)
                    startProxy();
                startStream(0);
            },
        });
}

void HomeAssistantPipeline::dropWebRtc()
{
    // Called from the stream's own report: it goes once that has returned.
    if (WebRtcStream* stream = webrtc_.release())
        stream->deleteLater();
}

void HomeAssistantPipeline::checkState()
{
    request_ = HomeAssistant::entity(
        base_, token_, entity_,
        [this](HomeAssistant::Result<HomeAssistant::EntityAnswer> answer) {
            // An unanswered question counts as no state: the stream is tried all the same.
            const QString state =
                answer.ok() ? answer.value().state.value_or(QString()) : QString();
            if (state == QLatin1String("unavailable") || state == QLatin1String("unknown")) {
                mjpeg_.reset();
                //: Failure text over a Home Assistant camera's picture in the popup and on its
                //: page in the settings. %1: Home Assistant's own word for the state
                //: ("unavailable" or "unknown"), untranslated.
                context_.sink.fail(
                    QCoreApplication::translate("HomeAssistantPipeline",
                                                "Home Assistant reports this camera as offline "
                                                "(%1).")
                        .arg(state),
                    true);
                return;
            }
            stateChecked_ = true;
            if (proxySettled_)
                chooseStream();
        },
        trust_);
}

void HomeAssistantPipeline::startStream(int attempt)
{
    // This may run after a pause, when the sink may no longer be current.
    if (!context_.sink.isCurrent())
        return;
    request_ = HomeAssistant::hlsURL(
        base_, token_, entity_,
        [this, attempt](HomeAssistant::Result<QUrl> address) {
            if (!address.ok()) {
                gaveUp(attempt);
                return;
            }
            play(address.value(), attempt);
        },
        trust_);
}

void HomeAssistantPipeline::play(const QUrl& playlist, int attempt)
{
    request_ = HomeAssistant::waitForPlaylist(
        playlist, playlistTimeout_,
        [this, playlist, attempt](bool ready) {
            // A sink that is no longer current takes this path too; gaveUp() checks it again and
            // then schedules nothing.
            if (!ready || !context_.sink.isCurrent()) {
                gaveUp(attempt);
                return;
            }
            context_.sink.setHlsURL(playlist);
            // Kept for recoverFromStall(), which is not told the attempt and must count on from
            // it.
            playerAttempt_ = attempt;
            // The address the server hands out carries its own authorisation; the relay adds
            // none, and holds the server's certificate to the trust of the camera.
            QNetworkRequest request = serverRequest(playlist, trust_);
            followRedirectsByHand(request);
            QString error;
            std::unique_ptr<CameraRelay::Stream> relay =
                CameraRelay::open(request, /*relaysOtherOrigins=*/false, &error);
            if (!relay) {
                context_.sink.fail(Messages::relayNotOpened(error), true);
                return;
            }
            // The proxy stays until the player's first callback drops it, so both can exist for a
            // while. The second callback counts the failure as a used attempt.
            player_ = std::make_unique<PlayedStream>(
                playlist, std::move(relay), context_.sink, [this] { mjpeg_.reset(); },
                [this, attempt] { fallBack(attempt + 1); });
        },
        HomeAssistant::playlistRetryInterval, trust_);
}

bool HomeAssistantPipeline::recoverFromStall()
{
    if (webrtc_) {
        webrtc_->withdraw();
        dropWebRtc();
        if (!mjpeg_)
            startProxy();
        startStream(0);
        return true;
    }
    if (!player_)
        return false;
    fallBack(playerAttempt_ + 1);
    return true;
}

void HomeAssistantPipeline::gaveUp(int attempt)
{
    // After the last attempt nothing more is scheduled and the proxy remains the picture.
    if (attempt < lastAttempt && context_.sink.isCurrent())
        retryStream(attempt + 1);
}

void HomeAssistantPipeline::retryStream(int attempt)
{
    // The pause grows with the attempt: 5 seconds before attempt 1, 10 before attempt 2. Attempt 0
    // comes straight from checkState() and never waits.
    pause_ = context_.delays(std::chrono::seconds(5 * attempt),
                             [this, attempt] { startStream(attempt); });
}

// The player failed: the proxy shows the camera again, and the status stays as the proxy keeps it.
void HomeAssistantPipeline::fallBack(int nextAttempt)
{
    if (!context_.sink.isCurrent())
        return;
    // Called from the player's own signal: it goes once that has returned.
    if (PlayedStream* player = player_.release())
        player->deleteLater();
    // The sink is cleared of the player, its readiness and its address together, so nothing in it
    // still refers to the stream given up.
    context_.sink.setPlayer(nullptr);
    context_.sink.setPlayerReady(false);
    context_.sink.setHlsURL(std::nullopt);
    // A player that failed before its first callback left the proxy running, and that one is kept
    // rather than connected anew.
    if (!mjpeg_)
        startProxy();
    // The number is already the next attempt's, hence "<=" where gaveUp(), given the current one,
    // has "<".
    if (nextAttempt <= lastAttempt)
        retryStream(nextAttempt);
}
