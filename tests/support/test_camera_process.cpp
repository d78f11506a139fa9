#include "support/test_camera_process.h"

#include <QRegularExpression>

#include <csignal>
#include <sys/prctl.h>

namespace {

QUrl withQuery(QUrl url, const QString& query)
{
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

} // namespace

TestCameraProcess::~TestCameraProcess()
{
    if (process_.state() != QProcess::NotRunning) {
        setPaused(false); // a stopped process would not act on the request to end
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(1000);
    }
}

bool TestCameraProcess::start(const QStringList& arguments)
{
    process_.setProgram(QStringLiteral(VARNO_TESTCAM_PATH));
    process_.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0")} + arguments);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A test that crashes must not leave the camera running: it would hold the test's output
    // open, and ctest would wait for it until its time-out.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process_.start();
    if (!process_.waitForStarted(5000))
        return false;

    QByteArray output;
    while (!output.contains('\n') && process_.waitForReadyRead(20000))
        output += process_.readAll();
    const QString firstLine = QString::fromUtf8(output.left(output.indexOf('\n')));
    static const QRegularExpression urls(
        QStringLiteral("(http://\\S+/stream\\.mjpeg)\\s+(http://\\S+/snapshot\\.jpg)"));
    const QRegularExpressionMatch match = urls.match(firstLine);
    if (!match.hasMatch())
        return false;
    stream_ = QUrl(match.captured(1));
    snapshot_ = QUrl(match.captured(2));
    return true;
}

void TestCameraProcess::setPaused(bool paused)
{
    if (paused == paused_ || process_.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process_.processId()), paused ? SIGSTOP : SIGCONT);
    paused_ = paused;
}

QUrl TestCameraProcess::stream(const QString& query) const
{
    return withQuery(stream_, query);
}

QUrl TestCameraProcess::snapshot(const QString& query) const
{
    return withQuery(snapshot_, query);
}
