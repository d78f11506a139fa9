#pragma once

#include "homeassistant/pending.h"
#include "stream/pipeline.h"

#include <QUrl>

#include <chrono>
#include <memory>

class CertificateTrust;
class PlayedStream;

// A Home Assistant camera. The server's MJPEG proxy shows a picture at once; meanwhile the server
// is asked for a live HLS stream, which takes over once it plays (the proxy stops). An HLS stream
// that cannot be had, or fails later, leaves the proxy on: it is asked for again after 5, 10, 15
// and 20 s, five attempts in all per start. A camera the server reports as offline fails with
// retry. GUI thread only; destroying the pipeline ends every request, wait and pause.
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
};
