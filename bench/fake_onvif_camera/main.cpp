// The ONVIF camera of the tests (tests/support/fake_onvif_device), as a program for
// scripts/screenshots: it answers WS-Discovery probes and serves the device, media and PTZ
// services on a free port of 127.0.0.1, until it is killed or its standard input closes. Its
// probes arrive only through a network interface that carries multicast, so run it in a network
// namespace of its own (tests/support/in_test_network.sh) and nothing leaves the machine.
// Prints "ready <device service URL>".
//
//   varno-fake-onvif-camera --stream-url URL [--sub-url URL] [--name NAME] [--model MODEL]
//                           [--user USER --password PASSWORD]
//
// The main profile (1920x1080, with PTZ) streams --stream-url, the sub profile (640x360)
// --sub-url, or the main address when none is given.

#include "support/fake_onvif_device.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption stream(QStringLiteral("stream-url"),
                                    QStringLiteral("The main profile's stream."),
                                    QStringLiteral("url"));
    const QCommandLineOption sub(QStringLiteral("sub-url"),
                                 QStringLiteral("The sub profile's stream."), QStringLiteral("url"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("The camera's name."),
                                  QStringLiteral("name"), QStringLiteral("Front Door"));
    const QCommandLineOption model(QStringLiteral("model"), QStringLiteral("The camera's model."),
                                   QStringLiteral("model"), QStringLiteral("Dome 4"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("The ONVIF user."),
                                  QStringLiteral("user"), QStringLiteral("admin"));
    const QCommandLineOption password(QStringLiteral("password"),
                                      QStringLiteral("The ONVIF user's password."),
                                      QStringLiteral("password"), QStringLiteral("s3cret"));
    parser.addOptions({stream, sub, name, model, user, password});
    parser.process(app);
    if (!parser.isSet(stream)) {
        std::fprintf(stderr, "varno-fake-onvif-camera: --stream-url is needed\n");
        return 2;
    }

    FakeOnvifDevice::Options options;
    options.name = parser.value(name);
    options.model = parser.value(model);
    options.user = parser.value(user);
    options.password = parser.value(password);
    const QString main = parser.value(stream);
    options.profiles = {{QStringLiteral("main"), QSize(1920, 1080), main, true},
                        {QStringLiteral("sub"), QSize(640, 360),
                         parser.isSet(sub) ? parser.value(sub) : main, false}};
    FakeOnvifDevice device(options);
    if (!device.listenForProbes()) {
        std::fprintf(stderr, "varno-fake-onvif-camera: no interface to hear probes on "
                             "(run it in a namespace whose loopback carries multicast)\n");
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

    std::printf("ready %s\n", device.deviceService().toString().toUtf8().constData());
    std::fflush(stdout);
    return app.exec();
}
