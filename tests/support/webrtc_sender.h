#pragma once

#include "net/ice_candidates.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

typedef struct _GstElement GstElement;

// The camera's side of a WebRTC stream for tests and benchmarks: a GStreamer pipeline that
// encodes a live source as H.264 (x264, zero latency, constrained baseline) and answers one offer
// with webrtcbin, sending its host candidates. The source is a gst-launch fragment that produces
// raw video; by default a moving test pattern, 640 x 360 at 30 pictures a second.
//
// GUI thread only; handlers run from the event loop. stop() (and destruction) ends the pipeline
// at once, as a camera that goes away does.
class WebRtcSender : public QObject
{
public:
    static constexpr const char* testPattern =
        "videotestsrc is-live=true pattern=ball ! video/x-raw,width=640,height=360,framerate=30/1";

    struct Handlers
    {
        std::function<void(const QString& sdp)> answer;
        std::function<void(const Ice::Candidate& candidate)> candidate;
        std::function<void(const QString& description)> failed;
    };

    WebRtcSender(QString source, Handlers handlers, QObject* parent = nullptr);
    ~WebRtcSender() override;

    void takeOffer(const QString& sdp);
    void addRemoteCandidate(const Ice::Candidate& candidate);
    void stop();
    bool running() const { return pipeline_ != nullptr; }

private:
    class Callbacks;

    Handlers handlers_;
    std::shared_ptr<Callbacks> callbacks_;
    GstElement* pipeline_ = nullptr;
    GstElement* webrtc_ = nullptr;
};
