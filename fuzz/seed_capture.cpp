// Captures the fuzz targets' seed corpora from real traffic: what the tests' own peers (the HTTP
// test server with its Digest guard, the fake ONVIF camera, the fake Home Assistant), ffmpeg and
// mpv send over loopback, and the camera lists this version writes. scripts/fuzz runs it, inside
// a network namespace of its own where it can, before a target's first run.
//
//   fuzz_seed_capture <corpus folder> [--no-multicast]
//
// Writes <corpus folder>/<target>/<seed> for every target. --no-multicast leaves out the
// discovery answers, whose capture joins the discovery group on every interface: only in a
// private network is that loopback traffic alone.

#include "fuzz_probe_ids.h"
#include "onvif/discovery.h"
#include "onvif/event_messages.h"
#include "onvif/onvif_messages.h"
#include "onvif/soap_envelope.h"
#include "seed_traffic.h"
#include "sources/camera_source.h"
#include "support/digest_guard.h"
#include "support/fake_home_assistant.h"
#include "support/fake_onvif_device.h"
#include "support/http_test_server.h"
#include "support/jpeg_samples.h"

#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>

#include <cstdio>

namespace {

using namespace std::chrono_literals;

std::optional<QString> ffmpegProgram()
{
    const QString path = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

// What FFmpegPipeline::arguments asks ffmpeg for: pictures dropped to 15 a second, scaled to
// the bound, 4:2:0 of either range, written raw down the pipe.
QStringList pipeArguments(const QString& input, int bound)
{
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-analyzeduration"),
            QStringLiteral("1"),
            QStringLiteral("-flags"),
            QStringLiteral("low_delay"),
            QStringLiteral("-i"),
            input,
            QStringLiteral("-an"),
            QStringLiteral("-vf"),
            QStringLiteral("fps=15,scale='min(%1,iw)':-2:flags=area,format=yuv420p|yuvj420p")
                .arg(bound),
            QStringLiteral("-autoscale"),
            QStringLiteral("0"),
            QStringLiteral("-f"),
            QStringLiteral("yuv4mpegpipe"),
            QStringLiteral("pipe:1")};
}

// The corpus folder: one subfolder per target.
class Seeds
{
public:
    explicit Seeds(QString folder) : folder_(std::move(folder)) {}

    void add(const char* target, const QString& name, const QByteArray& bytes)
    {
        if (bytes.isEmpty()) {
            std::fprintf(stderr, "seed capture: nothing for %s/%s\n", target, qPrintable(name));
            return;
        }
        const QDir dir(folder_ + u'/' + QLatin1String(target));
        dir.mkpath(QStringLiteral("."));
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

private:
    QString folder_;
};

// Entity states of a server with cameras named and unnamed, in German and other order, and a light.
QJsonArray states()
{
    const auto entity = [](const char* id, const char* name) {
        QJsonObject attributes{{QStringLiteral("access_token"), QStringLiteral("a1b2c3")}};
        if (name)
            attributes.insert(QStringLiteral("friendly_name"), QString::fromUtf8(name));
        return QJsonObject{{QStringLiteral("entity_id"), QLatin1String(id)},
                           {QStringLiteral("state"), QStringLiteral("streaming")},
                           {QStringLiteral("attributes"), attributes}};
    };
    QJsonObject motion = entity("binary_sensor.front_motion", "Haustür Bewegung");
    motion.insert(QStringLiteral("state"), QStringLiteral("off"));
    motion[QStringLiteral("attributes")] =
        QJsonObject{{QStringLiteral("device_class"), QStringLiteral("motion")},
                    {QStringLiteral("friendly_name"), QStringLiteral("Haustür Bewegung")}};
    QJsonObject doorbell = entity("event.front_doorbell", "Klingel");
    doorbell.insert(QStringLiteral("state"), QStringLiteral("unknown"));
    doorbell[QStringLiteral("attributes")] =
        QJsonObject{{QStringLiteral("device_class"), QStringLiteral("doorbell")},
                    {QStringLiteral("friendly_name"), QStringLiteral("Klingel")}};
    QJsonObject yard = entity("binary_sensor.yard", "Hof Anwesenheit");
    yard[QStringLiteral("attributes")] =
        QJsonObject{{QStringLiteral("device_class"), QStringLiteral("occupancy")}};
    return {entity("camera.yard", "Hof"),
            entity("camera.kitchen", "Küche"),
            entity("camera.garage", nullptr),
            entity("camera.zeta", "Ärger"),
            entity("light.porch", "Porch"),
            motion,
            doorbell,
            yard};
}

// One camera of every kind, with what each kind keeps.
QList<CameraSource> camerasOfEveryKind()
{
    QList<CameraSource> cameras;
    const auto add = [&cameras](SourceKind kind, const char* name, const char* url) {
        CameraSource camera;
        camera.id = QUuid::createUuid();
        camera.name = QString::fromUtf8(name);
        camera.kind = kind;
        camera.url = QString::fromUtf8(url);
        cameras << camera;
        return &cameras.last();
    };
    add(SourceKind::mjpeg, "Einfahrt", "http://admin:pw@192.168.1.20/video.mjpg")->inGrid = true;
    CameraSource* snapshot = add(SourceKind::snapshot, "Hof", "https://cam.local/snap.jpg");
    snapshot->interval = 0.5;
    snapshot->certificateSHA256 = QString(64, u'a');
    add(SourceKind::device, "Camera", "")->mirror = true;
    add(SourceKind::player, "Stream", "https://cdn.example/live/index.m3u8")->gridURL =
        QStringLiteral("https://cdn.example/live/small.m3u8");
    add(SourceKind::homeassistant, "Küche", "http://homeassistant.local:8123")->entity =
        QStringLiteral("camera.kitchen");
    CameraSource* onvif =
        add(SourceKind::ffmpeg, "Front Door — PC-1", "rtsp://admin:s3cret@192.168.1.64:554/main");
    onvif->gridURL = QStringLiteral("rtsp://admin:s3cret@192.168.1.64:554/sub");
    onvif->onvif = OnvifLink(QStringLiteral("http://192.168.1.64/onvif/device_service"),
                             QStringLiteral("main"), true);
    return cameras;
}

QByteArray picture(QSize size, QColor colour, int subsampling = TJSAMP_420,
                   bool progressive = false)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    painter.fillRect(0, 0, size.width() / 2, size.height() / 2, Qt::white);
    painter.end();
    return encodeJpeg(image, subsampling, progressive);
}

// MJPEG bodies of the HTTP test server and of the fake Home Assistant's camera proxy.
void captureMjpeg(Seeds& seeds)
{
    HttpTestServer server;
    const QList<QByteArray> pictures = {
        picture({32, 24}, Qt::red),
        withExifOrientation(picture({24, 16}, Qt::green, TJSAMP_444, true), 6),
        flatGreyJpeg(16, 16),
    };
    server.route("/three", HttpTestServer::mjpeg(pictures, 0ms, 3));
    server.route("/cut",
                 HttpTestServer::mjpeg(pictures, 0ms, 2, HttpTestServer::End::closeMidPicture));
    for (const QByteArray path : {"/three", "/cut"}) {
        const QByteArray answer = seed::exchange(server.port(), seed::get(path));
        seeds.add("frame_assembler", "test-server" + path.mid(1), seed::bodyOf(answer));
        seeds.add("jpeg_stream_parser", "test-server" + path.mid(1), seed::bodyOf(answer));
    }

    FakeHomeAssistant home;
    home.setStates(states());
    home.setFramePeriod(1ms);
    if (home.listen()) {
        const QByteArray answer =
            seed::exchange(quint16(home.baseURL().port()),
                           seed::get("/api/camera_proxy_stream/camera.yard",
                                     {{"Authorization", "Bearer test-token"}}),
                           2s, 6000);
        seeds.add("frame_assembler", "home-assistant-proxy", seed::bodyOf(answer));
    }
}

// The WWW-Authenticate fields of the Digest guard's and the fake camera's 401s, one field a line.
void captureChallenges(Seeds& seeds)
{
    struct Case
    {
        const char* name;
        QList<QByteArray> algorithms;
        bool oneHeader;
        bool staleOnce;
    };
    const Case cases[] = {
        {"md5", {"MD5"}, false, false},
        {"md5-sha256", {"MD5", "SHA-256"}, false, false},
        {"sha256-md5-one-field", {"SHA-256", "MD5"}, true, false},
        {"stale", {"SHA-256"}, false, true},
    };
    for (const Case& c : cases) {
        DigestGuard guard({.user = "admin",
                           .password = "s3cret",
                           .algorithms = c.algorithms,
                           .oneHeader = c.oneHeader,
                           .staleOnce = c.staleOnce});
        HttpTestServer server;
        server.setGuard(
            [&guard](const HttpTestServer::Request& request) { return guard.check(request); });
        server.route("/video", HttpTestServer::body(200, "ok"));
        QByteArray answer = seed::exchange(server.port(), seed::get("/video"));
        if (c.staleOnce) // answered correctly once, the guard says the nonce is stale
            answer = seed::exchange(server.port(),
                                    seed::get("/video", {seed::digestAnswer(answer, "/video")}));
        seeds.add("digest_challenge", QLatin1String(c.name),
                  seed::fieldValues(answer, "WWW-Authenticate").join('\n'));
    }

    FakeOnvifDevice::Options basicOnly;
    basicOnly.basicOnly = true;
    basicOnly.basicOnlyChallenges = {"Basic realm=\"camera\"",
                                     "Digest realm=\"x\", qop=\"auth-int\", nonce=\"n\""};
    FakeOnvifDevice camera(basicOnly);
    const QByteArray answer =
        seed::exchange(camera.port(), seed::soapPost(OnvifMessages::getServices(), {}));
    seeds.add("digest_challenge", QStringLiteral("onvif-basic-only"),
              seed::fieldValues(answer, "WWW-Authenticate").join('\n'));
}

// The fake camera's answers to every ONVIF request Varno makes, and its faults.
void captureOnvifAnswers(Seeds& seeds)
{
    FakeOnvifDevice::Options options;
    options.profiles = {{"main", {1920, 1080}, "rtsp://127.0.0.1:8554/main", true},
                        {"sub", {640, 360}, "rtsp://127.0.0.1:8554/sub", false}};
    options.presets = {{"1", "Front door"}, {"2", "Einfahrt & Tor"}};
    FakeOnvifDevice camera(options);
    const UsernameToken token{options.user, options.password, QDateTime::currentDateTimeUtc(),
                              freshNonce()};
    const std::pair<const char*, BodyWriter> calls[] = {
        {"GetServices", OnvifMessages::getServices()},
        {"GetCapabilities", OnvifMessages::getCapabilities()},
        {"GetDeviceInformation", OnvifMessages::getDeviceInformation()},
        {"GetProfiles", OnvifMessages::getProfiles()},
        {"GetStreamUri", OnvifMessages::getStreamUri(QStringLiteral("main"))},
        {"GetPresets", OnvifMessages::getPresets(QStringLiteral("main"))},
        {"GotoPreset", OnvifMessages::gotoPreset(QStringLiteral("main"), QStringLiteral("1"))},
        {"ContinuousMove", OnvifMessages::continuousMove(QStringLiteral("main"), 0.5, -0.5, 0)},
        {"Stop", OnvifMessages::stop(QStringLiteral("main"))},
    };
    seeds.add("onvif_answer", QStringLiteral("GetSystemDateAndTime"),
              seed::bodyOf(seed::exchange(
                  camera.port(), seed::soapPost(OnvifMessages::getSystemDateAndTime(), {}))));
    for (const auto& [name, body] : calls) {
        UsernameToken fresh = token;
        fresh.nonce = freshNonce();
        seeds.add("onvif_answer", QLatin1String(name),
                  seed::bodyOf(seed::exchange(camera.port(), seed::soapPost(body, fresh))));
    }
    UsernameToken wrong = token;
    wrong.password = QStringLiteral("wrong");
    seeds.add("onvif_answer", QStringLiteral("fault-not-authorized"),
              seed::bodyOf(seed::exchange(camera.port(),
                                          seed::soapPost(OnvifMessages::getProfiles(), wrong))));

    FakeOnvifDevice::Options older = options;
    older.capabilitiesOnly = true;
    older.failedAuthenticationFault = true;
    FakeOnvifDevice oldCamera(older);
    UsernameToken fresh = token;
    fresh.nonce = freshNonce();
    seeds.add("onvif_answer", QStringLiteral("fault-action-not-supported"),
              seed::bodyOf(seed::exchange(oldCamera.port(),
                                          seed::soapPost(OnvifMessages::getServices(), fresh))));
    wrong.nonce = freshNonce();
    seeds.add("onvif_answer", QStringLiteral("fault-failed-authentication"),
              seed::bodyOf(seed::exchange(oldCamera.port(),
                                          seed::soapPost(OnvifMessages::getProfiles(), wrong))));
}

// The fake camera's answers on its event service: a pull-point subscription whose reference
// parameter names it, a pull that brings the motion the camera saw before, renewal and the end.
void captureEventAnswers(Seeds& seeds)
{
    FakeOnvifDevice::Options options;
    options.subscriptionInReferenceParameter = true;
    FakeOnvifDevice camera(options);
    camera.sendMotion(true);
    const auto token = [&options] {
        return UsernameToken{options.user, options.password, QDateTime::currentDateTimeUtc(),
                             freshNonce()};
    };
    const QByteArray created = seed::bodyOf(seed::exchange(
        camera.port(),
        seed::soapPost(OnvifMessages::createPullPointSubscription(std::chrono::seconds(60)),
                       token(), "/onvif/event_service")));
    seeds.add("onvif_answer", QStringLiteral("CreatePullPointSubscription"), created);
    const std::optional<XmlElement> envelope = readXml(created, soapAnswerCeiling);
    const XmlElement* body = envelope ? soapBody(*envelope) : nullptr;
    const std::optional<OnvifMessages::PullPoint> point =
        body && !body->children.isEmpty() ? OnvifMessages::pullPoint(body->children.first())
                                          : std::nullopt;
    if (!point)
        return;
    const QByteArray path =
        QUrl(point->address).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    const std::pair<const char*, std::pair<QString, BodyWriter>> calls[] = {
        {"PullMessages",
         {OnvifMessages::EventAction::pullMessages,
          OnvifMessages::pullMessages(std::chrono::seconds(1), 10)}},
        {"Renew",
         {OnvifMessages::EventAction::renew, OnvifMessages::renew(std::chrono::seconds(60))}},
        {"Unsubscribe", {OnvifMessages::EventAction::unsubscribe, OnvifMessages::unsubscribe()}},
    };
    for (const auto& [name, call] : calls) {
        const auto& [action, request] = call;
        seeds.add("onvif_answer", QLatin1String(name),
                  seed::bodyOf(seed::exchange(
                      camera.port(),
                      seed::soapPost(request, token(), path,
                                     OnvifMessages::addressing(action, point->address,
                                                               point->referenceParameters)))));
    }
}

// The fake camera's answers to probes, sound and unsound, to one of the ids the target takes.
void captureProbeMatches(Seeds& seeds)
{
    using ProbeAnswer = FakeOnvifDevice::Options::ProbeAnswer;
    const std::pair<const char*, ProbeAnswer> answers[] = {
        {"sound", ProbeAnswer::sound},
        {"later-namespace", ProbeAnswer::laterNamespace},
        {"other-relates-to", ProbeAnswer::otherRelatesTo},
        {"other-host", ProbeAnswer::otherHost},
    };
    const QString id = *fuzz::probeIds().cbegin();
    for (const auto& [name, kind] : answers) {
        FakeOnvifDevice::Options options;
        options.probeAnswer = kind;
        options.name = QStringLiteral("Haustür Süd");
        FakeOnvifDevice camera(options);
        if (!camera.listenForProbes()) {
            std::fprintf(stderr, "seed capture: the fake camera cannot take probes\n");
            return;
        }
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost);
        probe.writeDatagram(probeMessage(id), QHostAddress(QStringLiteral("239.255.255.250")),
                            3702);
        if (seed::waitFor([&probe] { return probe.hasPendingDatagrams(); }, 3s))
            seeds.add("probe_match", QLatin1String(name), probe.receiveDatagram().data());
    }
}

// The fake Home Assistant's REST answers and WebSocket messages.
void captureHomeAssistant(Seeds& seeds)
{
    FakeHomeAssistant home;
    home.setStates(states());
    if (!home.listen())
        return;
    const quint16 port = quint16(home.baseURL().port());
    const seed::Headers bearer = {{"Authorization", "Bearer test-token"}};
    seeds.add("home_assistant", QStringLiteral("states"),
              seed::bodyOf(seed::exchange(port, seed::get("/api/states", bearer))));
    seeds.add("home_assistant", QStringLiteral("state"),
              seed::bodyOf(seed::exchange(port, seed::get("/api/states/camera.yard", bearer))));
    seeds.add("home_assistant", QStringLiteral("state-404"),
              seed::bodyOf(seed::exchange(port, seed::get("/api/states/camera.none", bearer))));

    const QList<QByteArray> good = seed::webSocketExchange(home.baseURL(), "test-token");
    for (qsizetype i = 0; i < good.size(); ++i)
        seeds.add("home_assistant", QStringLiteral("websocket-%1").arg(i), good.at(i));
    home.setStreamError(QStringLiteral("start_stream_failed"),
                        QStringLiteral("Kamera antwortet nicht"));
    const QList<QByteArray> failed = seed::webSocketExchange(home.baseURL(), "test-token");
    seeds.add("home_assistant", QStringLiteral("websocket-error"), failed.value(2));
    const QList<QByteArray> refused = seed::webSocketExchange(home.baseURL(), "wrong");
    seeds.add("home_assistant", QStringLiteral("websocket-auth-invalid"), refused.value(1));
    // An entity subscription: its first event, then a motion sensor that turns on and off, a
    // doorbell that rings and a sensor that goes, one message a line as the target reads them.
    const QJsonObject subscribe{
        {QStringLiteral("id"), 2},
        {QStringLiteral("type"), QStringLiteral("subscribe_entities")},
        {QStringLiteral("entity_ids"),
         QJsonArray{QStringLiteral("binary_sensor.front_motion"),
                    QStringLiteral("event.front_doorbell"), QStringLiteral("binary_sensor.yard")}}};
    const QList<QByteArray> events = seed::webSocketSession(
        home.baseURL(), "test-token", subscribe,
        [&home] {
            home.setEntityState(QStringLiteral("binary_sensor.front_motion"), QStringLiteral("on"));
            home.setEntityState(
                QStringLiteral("binary_sensor.front_motion"), QStringLiteral("off"),
                QJsonObject{{QStringLiteral("device_class"), QStringLiteral("motion")}});
            home.setEntityState(QStringLiteral("event.front_doorbell"),
                                QStringLiteral("2024-05-01T12:00:00.123+00:00"));
            home.removeEntity(QStringLiteral("binary_sensor.yard"));
        },
        8);
    seeds.add("home_assistant", QStringLiteral("subscription"), events.mid(2).join('\n'));

    // The fake must not go while it still winds a connection down.
    seed::waitFor([&home] { return home.closeCodes().size() == home.webSocketConnections(); },
                  std::chrono::seconds(5));
}

// The request heads ffmpeg and mpv send the relay, and the playlists: ffmpeg's own HLS output
// and the fake Home Assistant's master playlist.
void capturePlayersAndPlaylists(Seeds& seeds)
{
    const std::optional<QString> ffmpeg = ffmpegProgram();
    if (ffmpeg) {
        const QList<QByteArray> heads = seed::playerRequests(
            *ffmpeg, {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                      QStringLiteral("quiet"), QStringLiteral("-i"), QStringLiteral("%1"),
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
        seeds.add("relay_request", QStringLiteral("ffmpeg"), heads.join());
    }
    const QList<QByteArray> mpvHeads = seed::playerRequests(
        QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--really-quiet"),
                                QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
                                QStringLiteral("--length=1"), QStringLiteral("%1")});
    seeds.add("relay_request", QStringLiteral("mpv"), mpvHeads.join());

    FakeHomeAssistant home;
    if (home.listen())
        seeds.add("playlist_rewrite", QStringLiteral("home-assistant-master"),
                  seed::bodyOf(seed::exchange(quint16(home.baseURL().port()),
                                              seed::get(home.playlistPath().toUtf8()))));
    if (!ffmpeg)
        return;
    for (const auto& [name, playlist] : seed::ffmpegPlaylists(*ffmpeg))
        seeds.add("playlist_rewrite", name, playlist);
}

// What ffmpeg writes down the pipe with Varno's arguments, from short clips of full and limited
// range at a few bounds.
void captureRawPictures(Seeds& seeds)
{
    const std::optional<QString> ffmpeg = ffmpegProgram();
    if (!ffmpeg)
        return;
    QTemporaryDir dir;
    const QList<std::pair<QString, QStringList>> clips = {
        {QStringLiteral("full-range.avi"), {QStringLiteral("-c:v"), QStringLiteral("mjpeg")}},
        {QStringLiteral("limited-range.avi"), {QStringLiteral("-c:v"), QStringLiteral("mpeg4")}},
    };
    for (const auto& [clip, codec] : clips) {
        const QString path = dir.filePath(clip);
        seed::run(*ffmpeg,
                  QStringList{QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("testsrc2=size=64x48:rate=15"),
                              QStringLiteral("-frames:v"), QStringLiteral("3")} +
                      codec + QStringList{path});
        for (const int bound : {9, 16}) {
            const QByteArray stream = seed::run(*ffmpeg, pipeArguments(path, bound));
            seeds.add("raw_picture_reader", QStringLiteral("%1-%2").arg(clip).arg(bound), stream);
        }
    }
}

// Camera lists as this version writes them: every kind, and one with an element of a newer one.
void captureCameraLists(Seeds& seeds)
{
    const QList<CameraSource> cameras = camerasOfEveryKind();
    seeds.add("camera_list", QStringLiteral("every-kind"), CameraSource::encodeList(cameras));
    const QByteArray newer =
        R"([{"id":"7D3C1E2F-0A4B-4C5D-8E6F-708192A3B4C5","name":"Garten","kind":"webrtc",)"
        R"("url":"https://cam.local/rtc","deviceID":"","mirror":false,"interval":2,"zoom":1.5}])";
    const std::optional<CameraList> read = CameraSource::decodeList(newer);
    if (read) {
        CameraList list = *read;
        list.sources = cameras.mid(0, 2);
        list.unreadable.readOrder = {cameras.at(0).id};
        list.unreadable.elements.first().readableBefore = 1;
        seeds.add("camera_list", QStringLiteral("with-newer-kind"),
                  CameraSource::encodeList(list.sources, list.unreadable));
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The fakes draw their pictures with QPainter.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "usage: fuzz_seed_capture <corpus folder> [--no-multicast]\n");
        return 2;
    }
    Seeds seeds(arguments.at(1));
    captureMjpeg(seeds);
    captureChallenges(seeds);
    captureOnvifAnswers(seeds);
    captureEventAnswers(seeds);
    if (!arguments.contains(QStringLiteral("--no-multicast")))
        captureProbeMatches(seeds);
    captureHomeAssistant(seeds);
    capturePlayersAndPlaylists(seeds);
    captureRawPictures(seeds);
    captureCameraLists(seeds);
    return 0;
}
