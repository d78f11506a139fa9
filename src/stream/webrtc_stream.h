#pragma once

#include "net/ice_candidates.h"
#include "stream/pipeline.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class CertificateTrust;
class PictureSurface;
class WebRtcReceiver;

namespace HomeAssistant {
class WebRtcSignalling;
}

// A Home Assistant camera's WebRTC stream, set up over the server's WebSocket interface and
// received with GStreamer. Its pictures are shown on a surface of its own, published as the
// controller's player once the first one has come (ready: live, the decoded picture dropped), so
// it takes over from the proxy as a played stream does.
//
// Every way it cannot play ends in one report: `notOffered` when the server does not stream the
// camera over WebRTC, `failed` when it should have but did not (the offer was refused, no answer,
// no picture within the start limit, the connection broke) or broke after it played. After a
// report the stream does nothing more; the owner then destroys it (not inside the report). The
// reasons are for the log, in English: the user sees the proxy's picture, then HLS, instead.
// GUI thread only.
class WebRtcStream : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::seconds startLimit{5};

    struct Handlers
    {
        std::function<void()> ready;
        std::function<void(const QString& why)> notOffered;
        // `hadPlayed`: the stream had shown pictures before it broke.
        std::function<void(const QString& why, bool hadPlayed)> failed;
    };

    // Whether this machine can receive WebRTC at all; the first call that finds a plugin missing
    // names it in the log, once per program.
    static bool available();

    WebRtcStream(const QUrl& base, const QString& token, const QString& entity,
                 std::shared_ptr<CertificateTrust> trust, PipelineSink sink, DelayFactory delays,
                 Handlers handlers);
    // Withdraws the surface from the controller, then ends the connection and the session.
    ~WebRtcStream() override;

    // The size of the camera's pictures; empty until the first.
    QSize ownSize() const;
    // Takes the surface back from the controller (the proxy is to show the camera again); the
    // stream shows nothing more.
    void withdraw();

private:
    void offered(const QList<Ice::Server>& servers);
    void picture(const QImage& picture);
    void fail(const QString& why);
    void report(const std::function<void()>& call);

    PipelineSink sink_;
    DelayFactory delays_;
    Handlers handlers_;
    std::unique_ptr<PictureSurface> surface_;
    std::unique_ptr<PendingDelay> startLimit_;
    std::unique_ptr<WebRtcReceiver> receiver_;
    std::unique_ptr<HomeAssistant::WebRtcSignalling> signalling_;
    bool ready_ = false;
    bool reported_ = false;
};
