#include "stream/webrtc_receiver.h"

#include "base/messages.h"
#include "stream/gstreamer.h"
#include "stream/queued_calls.h"

#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <mutex>

namespace {

// H.264 in the profiles cameras send, each with packetization mode 1 (what Home Assistant's
// frontend offers too), then the audio codecs a camera may answer with.
constexpr const char* videoCaps =
    "application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=96,"
    "packetization-mode=(string)1,profile-level-id=(string)42e01f,"
    "level-asymmetry-allowed=(string)1;"
    "application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=97,"
    "packetization-mode=(string)1,profile-level-id=(string)4d001f,"
    "level-asymmetry-allowed=(string)1;"
    "application/x-rtp,media=video,encoding-name=H264,clock-rate=90000,payload=98,"
    "packetization-mode=(string)1,profile-level-id=(string)640032,"
    "level-asymmetry-allowed=(string)1";
constexpr const char* audioCaps =
    "application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111,"
    "encoding-params=(string)2;"
    "application/x-rtp,media=audio,encoding-name=PCMU,clock-rate=8000,payload=0;"
    "application/x-rtp,media=audio,encoding-name=PCMA,clock-rate=8000,payload=8";

// How long the jitter buffer holds packets for reordering: enough for a local network's jitter,
// and far below what HLS costs.
constexpr guint jitterLatencyMs = 50;

// "stun:host:port" (what browsers' configurations name) as webrtcbin spells it.
QByteArray webrtcbinAddress(const QString& url, const QString& username, const QString& credential)
{
    const int colon = url.indexOf(u':');
    if (colon <= 0)
        return {};
    const QString scheme = url.left(colon).toLower();
    QString rest = url.mid(colon + 1);
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    if (scheme == QLatin1String("stun"))
        return "stun://" + rest.toUtf8();
    if (scheme != QLatin1String("turn") && scheme != QLatin1String("turns"))
        return {};
    const QByteArray user = QUrl::toPercentEncoding(username);
    const QByteArray password = QUrl::toPercentEncoding(credential);
    return scheme.toUtf8() + "://" + user + ':' + password + '@' + rest.toUtf8();
}

QString elementError(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    const QString text = error ? QString::fromUtf8(error->message) : QString();
    g_clear_error(&error);
    g_free(debug);
    return text;
}

void releaseSample(void* sample)
{
    auto* mapped = static_cast<std::pair<GstSample*, GstVideoFrame>*>(sample);
    gst_video_frame_unmap(&mapped->second);
    gst_sample_unref(mapped->first);
    delete mapped;
}

// The sample's picture as a QImage over GStreamer's own memory: no copy, released with the image.
QImage imageOf(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    auto* mapped = new std::pair<GstSample*, GstVideoFrame>(gst_sample_ref(sample), {});
    if (!gst_video_frame_map(&mapped->second, &info, buffer, GST_MAP_READ)) {
        gst_sample_unref(mapped->first);
        delete mapped;
        return {};
    }
    const GstVideoFrame& frame = mapped->second;
    return QImage(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                  GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
                  GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32, releaseSample,
                  mapped);
}

GstElement* make(const char* factory)
{
    return gst_element_factory_make(factory, nullptr);
}

} // namespace

namespace {

void videoBranch(GstElement* pipeline, GstPad* pad, GstAppSinkCallbacks* sinkCallbacks,
                 gpointer sinkData, GDestroyNotify releaseSinkData)
{
    GstElement* depay = make("rtph264depay");
    GstElement* parse = make("h264parse");
    // A VA-API decoder is only registered where a render node decodes; VARNO_HWDEC=no keeps
    // decoding in software, as it does for the other camera kinds.
    GstElement* decoder = nullptr;
    if (qEnvironmentVariable("VARNO_HWDEC") != QLatin1String("no"))
        decoder = make("vah264dec");
    if (!decoder) {
        decoder = make("avdec_h264");
        // Frame threads each hold a picture back; slices do not.
        gst_util_set_object_arg(G_OBJECT(decoder), "thread-type", "slice");
    }
    GstElement* convert = make("videoconvert");
    GstElement* sink = make("appsink");
    g_object_set(depay, "request-keyframe", TRUE, nullptr);
    GstCaps* rgb = gst_caps_from_string("video/x-raw,format=BGRx");
    g_object_set(sink, "caps", rgb, "sync", FALSE, "max-buffers", 1u, "drop", TRUE, "qos", FALSE,
                 "enable-last-sample", FALSE, nullptr);
    gst_caps_unref(rgb);
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), sinkCallbacks, sinkData, releaseSinkData);
    gst_bin_add_many(GST_BIN(pipeline), depay, parse, decoder, convert, sink, nullptr);
    gst_element_link_many(depay, parse, decoder, convert, sink, nullptr);
    for (GstElement* element : {sink, convert, decoder, parse, depay})
        gst_element_sync_state_with_parent(element);
    GstPad* input = gst_element_get_static_pad(depay, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
}

void discardBranch(GstElement* pipeline, GstPad* pad)
{
    GstElement* sink = make("fakesink");
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* input = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, input);
    gst_object_unref(input);
}

} // namespace

// What GStreamer's threads reach: the receiver's queued calls, cut on destruction so that nothing
// they send arrives at a receiver that has gone, and the newest picture waiting for the GUI thread. Its static members
// are the handlers of GStreamer's signals; each holds the callbacks for as long as GStreamer keeps
// the handler.
class WebRtcReceiver::Callbacks
{
public:
    using Held = std::shared_ptr<Callbacks>;

    explicit Callbacks(WebRtcReceiver* receiver) : calls_(receiver) {}

    void cut() { calls_.cut(); }

    void toReceiver(std::function<void(WebRtcReceiver&)> call) { calls_.post(std::move(call)); }

    void fail(const QString& description)
    {
        toReceiver([description](WebRtcReceiver& receiver) { receiver.fail(description); });
    }

    void putPicture(QImage picture)
    {
        std::lock_guard guard(pictureLock_);
        const bool wasEmpty = waiting_.isNull();
        waiting_ = std::move(picture);
        if (wasEmpty)
            toReceiver([](WebRtcReceiver& receiver) { receiver.showNewest(); });
    }

    QImage takePicture()
    {
        std::lock_guard guard(pictureLock_);
        return std::exchange(waiting_, QImage());
    }

    static gpointer hold(const Held& callbacks) { return new Held(callbacks); }
    static void release(gpointer data) { delete static_cast<Held*>(data); }
    static void releaseClosure(gpointer data, GClosure*) { release(data); }
    static Callbacks& of(gpointer data) { return **static_cast<Held*>(data); }

    static void negotiationNeeded(GstElement* webrtc, gpointer data);
    static void offerCreated(GstPromise* promise, gpointer data);
    static void iceCandidate(GstElement*, guint mLineIndex, gchar* candidate, gpointer data);
    static void connectionStateChanged(GstElement* webrtc, GParamSpec*, gpointer data);
    static void padAdded(GstElement* webrtc, GstPad* pad, gpointer data);
    static GstFlowReturn newSample(GstAppSink* sink, gpointer data);
    static GstBusSyncReply busMessage(GstBus*, GstMessage* message, gpointer data);
    static void answerSet(GstPromise* promise, gpointer data);

private:
    // The offer's own data: the element that makes it, and the callbacks to report to.
    struct OfferRequest
    {
        GstElement* webrtc;
        Held callbacks;
    };

    QueuedCalls<WebRtcReceiver> calls_;
    std::mutex pictureLock_;
    QImage waiting_;
};

void WebRtcReceiver::Callbacks::negotiationNeeded(GstElement* webrtc, gpointer data)
{
    auto* request = new OfferRequest{webrtc, *static_cast<Held*>(data)};
    GstPromise* promise = gst_promise_new_with_change_func(
        &Callbacks::offerCreated, request,
        [](gpointer request) { delete static_cast<OfferRequest*>(request); });
    g_signal_emit_by_name(webrtc, "create-offer", nullptr, promise);
    gst_promise_unref(promise);
}

void WebRtcReceiver::Callbacks::offerCreated(GstPromise* promise, gpointer data)
{
    auto* request = static_cast<OfferRequest*>(data);
    Callbacks& callbacks = *request->callbacks;
    const GstStructure* reply = gst_promise_get_reply(promise);
    GstWebRTCSessionDescription* description = nullptr;
    if (reply)
        gst_structure_get(reply, "offer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description,
                          nullptr);
    if (!description) {
        callbacks.fail(QStringLiteral("No WebRTC offer could be made."));
        return;
    }
    g_signal_emit_by_name(request->webrtc, "set-local-description", description, nullptr);
    QStringList mids;
    for (guint i = 0; i < gst_sdp_message_medias_len(description->sdp); ++i)
        mids.append(QString::fromUtf8(gst_sdp_media_get_attribute_val(
            gst_sdp_message_get_media(description->sdp, i), "mid")));
    gchar* text = gst_sdp_message_as_text(description->sdp);
    const QString sdp = QString::fromUtf8(text);
    g_free(text);
    gst_webrtc_session_description_free(description);
    callbacks.toReceiver([sdp, mids](WebRtcReceiver& receiver) {
        receiver.mids_ = mids;
        if (receiver.handlers_.offer && !receiver.failed_)
            receiver.handlers_.offer(sdp);
    });
}

void WebRtcReceiver::Callbacks::iceCandidate(GstElement*, guint mLineIndex, gchar* candidate,
                                             gpointer data)
{
    const QString text = QString::fromUtf8(candidate);
    of(data).toReceiver([text, index = int(mLineIndex)](WebRtcReceiver& receiver) {
        if (!receiver.handlers_.candidate || receiver.failed_)
            return;
        receiver.handlers_.candidate(
            {text, index, index < receiver.mids_.size() ? receiver.mids_[index] : QString()});
    });
}

void WebRtcReceiver::Callbacks::connectionStateChanged(GstElement* webrtc, GParamSpec*,
                                                       gpointer data)
{
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtc, "connection-state", &state, nullptr);
    if (state == GST_WEBRTC_PEER_CONNECTION_STATE_FAILED ||
        state == GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED)
        of(data).fail(QStringLiteral("The WebRTC connection was lost."));
}

GstFlowReturn WebRtcReceiver::Callbacks::newSample(GstAppSink* sink, gpointer data)
{
    GstSample* sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    QImage picture = imageOf(sample);
    gst_sample_unref(sample);
    if (!picture.isNull())
        of(data).putPicture(std::move(picture));
    return GST_FLOW_OK;
}

void WebRtcReceiver::Callbacks::padAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(webrtc));
    if (!pipeline)
        return;
    // The pad's caps say only "application/x-rtp" when it appears; its transceiver knows.
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    GstWebRTCKind kind = GST_WEBRTC_KIND_UNKNOWN;
    if (transceiver) {
        g_object_get(transceiver, "kind", &kind, nullptr);
        gst_object_unref(transceiver);
    }
    if (kind == GST_WEBRTC_KIND_VIDEO) {
        static GstAppSinkCallbacks sinkCallbacks = [] {
            GstAppSinkCallbacks callbacks{};
            callbacks.new_sample = &Callbacks::newSample;
            return callbacks;
        }();
        videoBranch(pipeline, pad, &sinkCallbacks, hold(*static_cast<Held*>(data)), &release);
    } else {
        discardBranch(pipeline, pad);
    }
    gst_object_unref(pipeline);
}

GstBusSyncReply WebRtcReceiver::Callbacks::busMessage(GstBus*, GstMessage* message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR)
        of(data).fail(elementError(message));
    else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
        of(data).fail(Messages::streamClosed());
    // A dropped message is the handler's to release.
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void WebRtcReceiver::Callbacks::answerSet(GstPromise* promise, gpointer data)
{
    const GstStructure* reply = gst_promise_get_reply(promise);
    if (reply && gst_structure_has_field(reply, "error"))
        of(data).fail(QStringLiteral("The camera's WebRTC answer was refused."));
}

QStringList WebRtcReceiver::missingElements()
{
    if (!Gstreamer::initialise())
        return {QStringLiteral("GStreamer")};
    QStringList missing;
    for (const char* name : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpdec", "rtpbin",
                             "rtph264depay", "h264parse", "avdec_h264", "videoconvert", "appsink",
                             "fakesink"}) {
        GstElementFactory* factory = gst_element_factory_find(name);
        if (!factory)
            missing.append(QString::fromLatin1(name));
        else
            gst_object_unref(factory);
    }
    return missing;
}

WebRtcReceiver::WebRtcReceiver(QList<IceServer> iceServers, Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)),
      callbacks_(std::make_shared<Callbacks>(this))
{
    // Failures found while starting are told from the event loop, as every other report.
    QMetaObject::invokeMethod(
        this, [this, iceServers = std::move(iceServers)] { start(iceServers); },
        Qt::QueuedConnection);
}

WebRtcReceiver::~WebRtcReceiver()
{
    callbacks_->cut();
    if (pipeline_) {
        // Joins the streaming threads and webrtcbin's own; the ICE agent goes with the pipeline.
        gst_element_set_state(pipeline_, GST_STATE_NULL);
        gst_object_unref(pipeline_);
    }
}

void WebRtcReceiver::fail(const QString& description)
{
    if (std::exchange(failed_, true))
        return;
    if (handlers_.failed)
        handlers_.failed(description);
}

void WebRtcReceiver::showNewest()
{
    QImage picture = callbacks_->takePicture();
    if (!picture.isNull() && !failed_ && handlers_.picture)
        handlers_.picture(picture);
}

void WebRtcReceiver::start(const QList<IceServer>& iceServers)
{
    const QStringList missing = missingElements();
    if (!missing.isEmpty()) {
        fail(QStringLiteral("GStreamer lacks %1.").arg(missing.join(QStringLiteral(", "))));
        return;
    }
    pipeline_ = gst_pipeline_new(nullptr);
    gst_object_ref_sink(pipeline_);
    webrtc_ = make("webrtcbin");
    g_object_set(webrtc_, "latency", jitterLatencyMs, nullptr);
    gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", "max-bundle");
    bool stunSet = false;
    for (const IceServer& server : iceServers) {
        for (const QString& url : server.urls) {
            const QByteArray address = webrtcbinAddress(url, server.username, server.credential);
            if (address.startsWith("stun://")) {
                // webrtcbin takes one STUN server; the first named is the server's choice.
                if (!std::exchange(stunSet, true))
                    g_object_set(webrtc_, "stun-server", address.constData(), nullptr);
            } else if (!address.isEmpty()) {
                gboolean added = FALSE;
                g_signal_emit_by_name(webrtc_, "add-turn-server", address.constData(), &added);
            }
        }
    }
    gst_bin_add(GST_BIN(pipeline_), webrtc_);

    for (const char* caps : {videoCaps, audioCaps}) {
        GstCaps* offered = gst_caps_from_string(caps);
        GstWebRTCRTPTransceiver* transceiver = nullptr;
        g_signal_emit_by_name(webrtc_, "add-transceiver",
                              GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, offered,
                              &transceiver);
        gst_caps_unref(offered);
        if (transceiver)
            gst_object_unref(transceiver);
    }

    const auto connect = [this](const char* signal, GCallback handler) {
        g_signal_connect_data(webrtc_, signal, handler, Callbacks::hold(callbacks_),
                              &Callbacks::releaseClosure, GConnectFlags(0));
    };
    connect("on-negotiation-needed", G_CALLBACK(&Callbacks::negotiationNeeded));
    connect("on-ice-candidate", G_CALLBACK(&Callbacks::iceCandidate));
    connect("notify::connection-state", G_CALLBACK(&Callbacks::connectionStateChanged));
    connect("pad-added", G_CALLBACK(&Callbacks::padAdded));

    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus, &Callbacks::busMessage, Callbacks::hold(callbacks_),
                             &Callbacks::release);
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        fail(QStringLiteral("The WebRTC pipeline could not start."));
}

void WebRtcReceiver::setAnswer(const QString& sdp)
{
    if (!webrtc_ || failed_)
        return;
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
    if (!message || gst_sdp_message_medias_len(message) == 0) {
        if (message)
            gst_sdp_message_free(message);
        fail(QStringLiteral("The camera's WebRTC answer could not be read."));
        return;
    }
    GstWebRTCSessionDescription* answer =
        gst_webrtc_session_description_new(GST_WEBRTC_SDP_TYPE_ANSWER, message);
    GstPromise* promise = gst_promise_new_with_change_func(
        &Callbacks::answerSet, Callbacks::hold(callbacks_), &Callbacks::release);
    g_signal_emit_by_name(webrtc_, "set-remote-description", answer, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(answer);
}

void WebRtcReceiver::addRemoteCandidate(const Candidate& candidate)
{
    if (!webrtc_ || failed_ || candidate.candidate.isEmpty())
        return;
    int index = candidate.mLineIndex.value_or(-1);
    if (index < 0)
        index = int(mids_.indexOf(candidate.mid));
    if (index < 0)
        return;
    // Browsers' form carries the "candidate:" prefix; the SDP line webrtcbin parses does too.
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(index),
                          candidate.candidate.toUtf8().constData());
}
