// varno-testcam: a small HTTP camera for tests, demos and benchmarks. See --help.

#include "channel_pool.h"
#include "http_server.h"
#include "options.h"
#include "platform/quit_on_signal.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

namespace {

QByteArray urlOf(const QHostAddress& address, quint16 port, const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(address.toString());
    url.setPort(port);
    url.setPath(path);
    return url.toEncoded();
}

} // namespace

int main(int argc, char* argv[])
{
    // TurboJPEG 2.1 takes restart intervals only from the environment. One per row of MCUs lets
    // frames take new top rows without a full encode (see FrameChannel); the other variables
    // would change the tables or the scan, so they are cleared. Set before any encoder exists.
    qputenv("TJ_RESTART", "1");
    qunsetenv("TJ_OPTIMIZE");
    qunsetenv("TJ_ARITHMETIC");
    qunsetenv("TJ_PROGRESSIVE");

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varno-testcam"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VARNO_VERSION));

    const auto parsed = readCommandLine(QCoreApplication::arguments());
    if (const QString* error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "varno-testcam: %s\n", qPrintable(*error));
        return 1;
    }
    const Options& options = std::get<Options>(parsed);

    const std::unique_ptr<QuitOnSignal> quitOnSignal = makeQuitOnSignal();
    if (!quitOnSignal->isActive())
        std::fprintf(stderr,
                     "varno-testcam: SIGTERM, SIGINT and SIGHUP cannot be caught; they kill.\n");

    ChannelPool pool(options.format, options.ringFrames);
    pool.defaultChannel().prepare();
    HttpServer server(pool, options.faults, options.verbose);
    if (!server.listen(options.bind, options.port)) {
        std::fprintf(stderr, "varno-testcam: cannot listen on %s port %u: %s\n",
                     qPrintable(options.bind.toString()), unsigned(options.port),
                     qPrintable(server.errorString()));
        return 1;
    }
    // Tests and scripts read this line to learn the port.
    std::printf(
        "varno-testcam %s %s\n",
        urlOf(server.address(), server.port(), QStringLiteral("/stream.mjpeg")).constData(),
        urlOf(server.address(), server.port(), QStringLiteral("/snapshot.jpg")).constData());
    std::fflush(stdout);
    return app.exec();
}
