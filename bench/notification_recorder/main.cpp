// The notification server of the tests (tests/support/fake_notification_server) as a program for
// the benchmarks: it takes org.freedesktop.Notifications on the session bus and prints one line
// per Notify call, "notify <ms since the epoch> <summary> <picture width>x<picture height>", until
// it is killed or its standard input closes. Prints "ready" once it holds the name.

#include "support/fake_notification_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    FakeNotificationServer server;
    if (!server.start()) {
        std::fprintf(stderr, "varno-notification-recorder: the session bus has a server already\n");
        return 1;
    }
    QObject::connect(&server, &FakeNotificationServer::notified, &app, [&server] {
        const FakeNotificationServer::Notification& n = server.notifications().last();
        std::printf("notify %lld %s %dx%d\n",
                    static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                    n.summary.toUtf8().constData(), n.picture.width(), n.picture.height());
        std::fflush(stdout);
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
