#pragma once

#include "net/ice_candidates.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

// One WebRTC peer connection that receives a camera's video through GStreamer's webrtcbin: it
// offers to receive H.264 (packetization mode 1) and audio, which it throws away, gathers its own
// ICE candidates, and decodes the video (VA-API where GStreamer has a working decoder for it, else
// libav) into pictures. No ICE server is used beyond the ones it is given.
//
// Threads: made, used and destroyed on the GUI thread; every handler runs there, from the event
// loop, never inside a call of the owner, and none after destruction (which ends the GStreamer
// pipeline and its threads before it returns). The owner may destroy the receiver in a handler.
class WebRtcReceiver : public QObject
{
    Q_OBJECT

public:
    using IceServer = Ice::Server;
    using Candidate = Ice::Candidate;
    struct Handlers
    {
        // The SDP offer to send to the other side.
        std::function<void(const QString& sdp)> offer;
        // One of this side's candidates, to send once the other side can take it.
        std::function<void(const Candidate& candidate)> candidate;
        // The newest decoded picture (pictures are coalesced: a busy GUI thread skips some).
        std::function<void(const QImage& picture)> picture;
        // The connection failed or ended: GStreamer's words, or this class's own.
        std::function<void(const QString& description)> failed;
    };

    // The GStreamer elements this needs that the machine lacks; empty when it has them all.
    static QStringList missingElements();

    WebRtcReceiver(QList<IceServer> iceServers, Handlers handlers, QObject* parent = nullptr);
    ~WebRtcReceiver() override;

    void setAnswer(const QString& sdp);
    void addRemoteCandidate(const Candidate& candidate);

private:
    class Callbacks;

    void start(const QList<IceServer>& iceServers);
    void fail(const QString& description);
    void showNewest();

    Handlers handlers_;
    std::shared_ptr<Callbacks> callbacks_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
    // The media ids of the offer's m-lines, in order, to place candidates named by id alone.
    QStringList mids_;
    bool failed_ = false;
};
