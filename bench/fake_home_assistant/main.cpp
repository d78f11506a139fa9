// The Home Assistant server of the tests (tests/support/fake_home_assistant), as a program for the
// benchmarks: one camera entity, its MJPEG proxy and a "camera/stream" answer, on a free port of
// 127.0.0.1 until it is killed or its standard input closes. Prints "ready <base URL> <token>".
//
//   varno-fake-home-assistant [--entity camera.yard] [--stream-url URL]
//
// --stream-url is the playlist address "camera/stream" hands out (e.g. a live HLS stream of
// bench/hls_live_server.py); without it the fake's own master playlist is used.

#include "support/fake_home_assistant.h"

#include <QCommandLineParser>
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
    parser.addOptions({entityOption, streamOption});
    parser.process(app);

    FakeHomeAssistant server;
    server.setToken(randomHex(24));
    const QString entity = parser.value(entityOption);
    server.setStates(QJsonArray{QJsonObject{
        {QStringLiteral("entity_id"), entity},
        {QStringLiteral("state"), QStringLiteral("streaming")},
        {QStringLiteral("attributes"),
         QJsonObject{{QStringLiteral("access_token"), randomHex(16)},
                     {QStringLiteral("friendly_name"), QStringLiteral("Yard")}}},
    }});
    if (parser.isSet(streamOption))
        server.setStreamURL(parser.value(streamOption));
    if (!server.listen()) {
        std::fprintf(stderr, "varno-fake-home-assistant: cannot listen on 127.0.0.1\n");
        return 1;
    }

    // Ends when standard input closes, so a script that holds it open decides.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });

    std::printf("ready %s %s\n", server.baseURL().toString().toUtf8().constData(),
                server.token().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
