#include "support/webrtc_sender.h"

#include "stream/gstreamer.h"
#include "stream/queued_calls.h"

#include <QDebug>
#include <QMetaObject>

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>


class WebRtcSender::Callbacks
{
public:
    using Held = std::shared_ptr<Callbacks>;

    explicit Callbacks(WebRtcSender* sender) : calls_(sender) {}

    void cut() { calls_.cut(); }

    void toSender(std::function<void(WebRtcSender&)> call) { calls_.post(std::move(call)); }

    void fail(const QString& description)
    {
        toSender([description](WebRtcSender& sender) {
            if (sender.handlers_.failed)
                sender.handlers_.failed(description);
        });
    }

    static gpointer hold(const Held& callbacks) { return new Held(callbacks); }
    static void release(gpointer data) { delete static_cast<Held*>(data); }
    static void releaseClosure(gpointer data, GClosure*) { release(data); }
    static Callbacks& of(gpointer data) { return **static_cast<Held*>(data); }

    struct Step
    {
        GstElement* webrtc;
        Held callbacks;
    };
    static void releaseStep(gpointer data) { delete static_cast<Step*>(data); }

    static void offerSet(GstPromise* promise, gpointer data)
    {
        auto* step = static_cast<Step*>(data);
        const GstStructure* reply = gst_promise_get_reply(promise);
        if (reply && gst_structure_has_field(reply, "error")) {
            step->callbacks->fail(QStringLiteral("the offer was refused"));
            return;
        }
        GstPromise* answer = gst_promise_new_with_change_func(
            &answerCreated, new Step{step->webrtc, step->callbacks}, &releaseStep);
        g_signal_emit_by_name(step->webrtc, "create-answer", nullptr, answer);
        gst_promise_unref(answer);
    }

    static void answerCreated(GstPromise* promise, gpointer data)
    {
        auto* step = static_cast<Step*>(data);
        const GstStructure* reply = gst_promise_get_reply(promise);
        GstWebRTCSessionDescription* answer = nullptr;
        if (reply)
            gst_structure_get(reply, "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &answer,
                              nullptr);
        if (!answer) {
            step->callbacks->fail(QStringLiteral("no answer could be made"));
            return;
        }
        g_signal_emit_by_name(step->webrtc, "set-local-description", answer, nullptr);
        gchar* text = gst_sdp_message_as_text(answer->sdp);
        const QString sdp = QString::fromUtf8(text);
        g_free(text);
        gst_webrtc_session_description_free(answer);
        step->callbacks->toSender([sdp](WebRtcSender& sender) {
            if (sender.handlers_.answer)
                sender.handlers_.answer(sdp);
        });
    }

    static void iceCandidate(GstElement*, guint mLineIndex, gchar* candidate, gpointer data)
    {
        const QString text = QString::fromUtf8(candidate);
        of(data).toSender([text, index = int(mLineIndex)](WebRtcSender& sender) {
            if (sender.handlers_.candidate)
                sender.handlers_.candidate({text, index, QString()});
        });
    }

    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data)
    {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            of(data).fail(QString::fromUtf8(error ? error->message : "error"));
            g_clear_error(&error);
        }
        // A dropped message is the handler's to release.
    gst_message_unref(message);
    return GST_BUS_DROP;
    }

private:
    QueuedCalls<WebRtcSender> calls_;
};

WebRtcSender::WebRtcSender(QString source, Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), callbacks_(std::make_shared<Callbacks>(this))
{
    Gstreamer::initialise();
    const QString description =
        source + QStringLiteral(
                     " ! videoconvert ! queue max-size-buffers=1 leaky=downstream"
                     " ! x264enc tune=zerolatency speed-preset=ultrafast key-int-max=30"
                     " bitrate=2000 ! video/x-h264,profile=constrained-baseline"
                     " ! rtph264pay config-interval=-1 aggregate-mode=zero-latency pt=96"
                     " ! application/x-rtp,media=video,encoding-name=H264,payload=96"
                     " ! webrtcbin name=sender bundle-policy=max-bundle");
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.toUtf8().constData(), &error);
    if (!pipeline_) {
        callbacks_->fail(QString::fromUtf8(error ? error->message : "no pipeline"));
        g_clear_error(&error);
        return;
    }
    g_clear_error(&error);
    webrtc_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sender");
    gst_object_unref(webrtc_); // the pipeline holds it
    g_signal_connect_data(webrtc_, "on-ice-candidate", G_CALLBACK(&Callbacks::iceCandidate),
                          Callbacks::hold(callbacks_), &Callbacks::releaseClosure,
                          GConnectFlags(0));
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &Callbacks::busMessage, Callbacks::hold(callbacks_),
                             &Callbacks::release);
    gst_object_unref(bus);
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

WebRtcSender::~WebRtcSender()
{
    stop();
}

void WebRtcSender::stop()
{
    callbacks_->cut();
    if (!pipeline_)
        return;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    webrtc_ = nullptr;
}

void WebRtcSender::takeOffer(const QString& sdp)
{
    if (!webrtc_)
        return;
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
    GstWebRTCSessionDescription* offer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_OFFER, message);
    GstPromise* promise = gst_promise_new_with_change_func(
        &Callbacks::offerSet, new Callbacks::Step{webrtc_, callbacks_}, &Callbacks::releaseStep);
    g_signal_emit_by_name(webrtc_, "set-remote-description", offer, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(offer);
}

void WebRtcSender::addRemoteCandidate(const Ice::Candidate& candidate)
{
    if (webrtc_ && candidate.mLineIndex)
        g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(*candidate.mLineIndex),
                              candidate.candidate.toUtf8().constData());
}
