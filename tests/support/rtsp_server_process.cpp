#include "support/rtsp_server_process.h"

#include <csignal>
#include <sys/prctl.h>

RtspServerProcess::~RtspServerProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }
}

bool RtspServerProcess::makeClip(const QString& path, QSize size, int fps, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString source =
        QStringLiteral("testsrc=size=%1x%2:rate=%3").arg(size.width()).arg(size.height()).arg(fps);
    // A key picture every second, so a client that joins sees a picture soon.
    ffmpeg.start(QStringLiteral("/usr/bin/ffmpeg"),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                  QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"), source, QStringLiteral("-t"),
                  QString::number(seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                  QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
                  QString::number(fps), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

bool RtspServerProcess::start(const QString& media, const std::optional<QString>& user,
                              const QString& password)
{
    QStringList arguments{QStringLiteral(VARNO_RTSP_SERVER), QStringLiteral("--media"), media};
    if (user)
        arguments << QStringLiteral("--user") << *user << QStringLiteral("--password") << password;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Debian's interpreter, which has GStreamer's bindings, whatever python comes first on PATH.
    process_.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!process_.waitForStarted(5000))
        return false;
    QByteArray output;
    while (!output.contains('\n') && process_.waitForReadyRead(20000))
        output += process_.readAll();
    const QByteArray line = output.left(output.indexOf('\n')).trimmed();
    if (!line.startsWith("ready "))
        return false;
    address_ = QUrl(QString::fromUtf8(line.mid(6)));
    return address_.isValid();
}
