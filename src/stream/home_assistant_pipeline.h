#pragma once

#include "homeassistant/pending.h"
#include "stream/pipeline.h"

#include <QUrl>

#include <chrono>
#include <memory>

class CertificateTrust;
class PlayedStream;
class WebRtcStream;

// A Home Assistant camera. The server's MJPEG proxy shows a picture at once. Once it has (or has
// ended without one), the server is asked how it streams the camera: over WebRTC where it offers
// that, which takes over once its first picture comes (the proxy stops); otherwise, and when
// WebRTC fails, shows nothing within its start limit or breaks later, over live HLS, which takes
// over once it plays. An HLS stream that cannot be had, or fails later, leaves the proxy on: it is
// asked for again after 5, 10, 15 and 20 s, five attempts in all per start. WebRTC is tried once
// per start. A camera the server reports as offline fails with retry. GUI thread only; destroying
// the pipeline ends every request, wait, pause and stream.
class HomeAssistantPipeline final : public Pipeline
{
public:
    static constexpr std::chrono::seconds defaultPlaylistTimeout{30};

    // `playlistTimeout`: how long a fresh playlist may take to appear.
    explicit HomeAssistantPipeline(
        PipelineContext context,
        std::chrono::duration<double> playlistTimeout = defaultPlaylistTimeout);
    ~HomeAssistantPipeline() override;

    // A frozen HLS player hands back to the proxy, as a failed one does.
    bool recoverFromStall() override;
    // The proxy's pictures follow the bound; the HLS player draws at the size it is painted.
    void setMaxPixelSize(std::optional<int> maxPixelSize) override;
    QSize ownSize() const override;

private:
    static constexpr int lastAttempt = 4;

    void checkState();
    void proxySettled();
    void chooseStream();
    void startWebRtc();
    void dropWebRtc();
    void startStream(int attempt);
    void play(const QUrl& playlist, int attempt);
    void gaveUp(int attempt);
    void retryStream(int attempt);
    void fallBack(int nextAttempt);
    void startProxy();

    PipelineContext context_;
    std::chrono::duration<double> playlistTimeout_;
    QUrl base_;
    QString token_;
    QString entity_;
    // The server's certificate as the camera trusts it, for the questions asked of the server.
    std::shared_ptr<CertificateTrust> trust_;
    PipelineContext proxy_;
    std::unique_ptr<Pipeline> mjpeg_;
    HomeAssistant::Pending request_;
    std::unique_ptr<PendingDelay> pause_;
    std::unique_ptr<PlayedStream> player_;
    int playerAttempt_ = 0;
    std::unique_ptr<WebRtcStream> webrtc_;
    bool webRtcTried_ = false;
    bool proxySettled_ = false;
    bool stateChecked_ = false;
};
