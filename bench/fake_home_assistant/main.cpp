// The Home Assistant server of the tests (tests/support/fake_home_assistant), as a program for the
// benchmarks: one camera entity, its MJPEG proxy and a "camera/stream" answer, on a free port of
// 127.0.0.1 until it is killed or its standard input closes. Prints "ready <base URL> <token>".
//
//   varno-fake-home-assistant [--entity camera.yard] [--stream-url URL] [--doorbells N]
//                             [--webrtc-source GST-LAUNCH-FRAGMENT]
//
// --stream-url is the playlist address "camera/stream" hands out (e.g. a live HLS stream of
// bench/hls_live_server.py); without it the fake's own master playlist is used. --doorbells adds
// N doors, camera.door_<i> with its doorbell event.door_<i>_doorbell (i from 1); a line
// "ring <i>" on standard input presses one and prints "rang <i> <ms since the epoch>" as the
// event leaves for the subscribers. --webrtc-source offers the cameras over WebRTC, each offer
// answered by a GStreamer sender that encodes this source (a gst-launch fragment producing raw
// video, e.g. "videotestsrc is-live=true"); without it the server predates WebRTC.

#include "support/fake_home_assistant.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

QString randomHex(int bytes)
{
    QByteArray data(bytes, Qt::Uninitialized);
    for (char& byte : data)
        byte = char(QRandomGenerator::system()->bounded(256));
    return QString::fromLatin1(data.toHex());
}

} // namespace

int main(int argc, char** argv)
{
    // The proxy's pictures are drawn with QPainter and saved as JPEG, which needs QtGui.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption entityOption(QStringLiteral("entity"), QStringLiteral("Camera entity."),
                                          QStringLiteral("id"), QStringLiteral("camera.yard"));
    const QCommandLineOption streamOption(QStringLiteral("stream-url"),
                                          QStringLiteral("Playlist that camera/stream hands out."),
                                          QStringLiteral("url"));
    const QCommandLineOption doorbellsOption(QStringLiteral("doorbells"),
                                             QStringLiteral("Doors with a doorbell each."),
                                             QStringLiteral("count"), QStringLiteral("0"));
    const QCommandLineOption webRtcOption(
        QStringLiteral("webrtc-source"),
        QStringLiteral("Offer WebRTC, sending this gst-launch fragment's video."),
        QStringLiteral("fragment"));
    parser.addOptions({entityOption, streamOption, doorbellsOption, webRtcOption});
    parser.process(app);

    FakeHomeAssistant server;
    server.setToken(randomHex(24));
    if (parser.isSet(webRtcOption)) {
        server.setWebRtc(FakeHomeAssistant::WebRtc::offered);
        server.setWebRtcSource(parser.value(webRtcOption));
    }
    const QString entity = parser.value(entityOption);
    QJsonArray states{QJsonObject{
        {QStringLiteral("entity_id"), entity},
        {QStringLiteral("state"), QStringLiteral("streaming")},
        {QStringLiteral("attributes"),
         QJsonObject{{QStringLiteral("access_token"), randomHex(16)},
                     {QStringLiteral("friendly_name"), QStringLiteral("Yard")}}},
    }};
    const int doorbells = parser.value(doorbellsOption).toInt();
    for (int i = 1; i <= doorbells; ++i) {
        states.append(QJsonObject{
            {QStringLiteral("entity_id"), QStringLiteral("camera.door_%1").arg(i)},
            {QStringLiteral("state"), QStringLiteral("idle")},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("friendly_name"), QStringLiteral("Door %1").arg(i)}}}});
        states.append(QJsonObject{
            {QStringLiteral("entity_id"), QStringLiteral("event.door_%1_doorbell").arg(i)},
            {QStringLiteral("state"), QStringLiteral("unknown")},
            {QStringLiteral("attributes"),
             QJsonObject{{QStringLiteral("friendly_name"), QStringLiteral("Doorbell %1").arg(i)},
                         {QStringLiteral("device_class"), QStringLiteral("doorbell")}}}});
    }
    server.setStates(states);
    if (parser.isSet(streamOption))
        server.setStreamURL(parser.value(streamOption));
    if (!server.listen()) {
        std::fprintf(stderr, "varno-fake-home-assistant: cannot listen on 127.0.0.1\n");
        return 1;
    }

    // Ends when standard input closes, so a script that holds it open decides.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray typed;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &typed, &server] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        typed.append(buffer, got);
        for (qsizetype end = typed.indexOf('\n'); end >= 0; end = typed.indexOf('\n')) {
            const QList<QByteArray> words = typed.left(end).trimmed().split(' ');
            typed.remove(0, end + 1);
            if (words.size() != 2 || words.first() != "ring")
                continue;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            std::printf("rang %s %lld\n", words.last().constData(),
                        static_cast<long long>(now.toMSecsSinceEpoch()));
            std::fflush(stdout);
            server.setEntityState(QStringLiteral("event.door_%1_doorbell")
                                      .arg(QString::fromLatin1(words.last())),
                                  now.toString(Qt::ISODateWithMs));
        }
    });

    std::printf("ready %s %s\n", server.baseURL().toString().toUtf8().constData(),
                server.token().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
