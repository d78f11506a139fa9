#include "stream/ffmpeg_pipeline.h"

#include "frames/frame_assembler.h"
#include "frames/messages.h"
#include "net/camera_relay.h"
#include "platform/child_process.h"
#include "sources/ffmpeg.h"
#include "sources/text_cleanup.h"
#include "stream/last_line.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace {

constexpr int unboundedWidth = 1280;
constexpr qint64 socketTimeoutMicroseconds = 30'000'000;

bool takesSocketTimeout(const QString& address)
{
    const qsizetype colon = address.indexOf(u':');
    if (colon < 0)
        return false;
    const QStringView scheme = QStringView(address).left(colon);
    return scheme == u"rtsp" || scheme == u"rtsps" || scheme == u"http" || scheme == u"https";
}

QString notFound()
{
    return QCoreApplication::translate(
        "FFmpegPipeline", "ffmpeg was not found. Install it with: sudo apt install ffmpeg");
}

QString couldNotStart(const QString& description)
{
    return QCoreApplication::translate("FFmpegPipeline", "ffmpeg could not start: %1")
        .arg(description);
}

// ffmpeg names the address it failed on as it was given, password and all; the status line is
// on screen, so the user name and password are taken out.
QString withoutCredentials(QString line)
{
    static const QRegularExpression userInfo(
        QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://)[^/\\s]*@"));
    return line.replace(userInfo, QStringLiteral("\\1"));
}

QString endMessage(const QString& lastLine, int status)
{
    if (!lastLine.isEmpty())
        return QStringLiteral("ffmpeg: ") + withoutCredentials(lastLine);
    return QCoreApplication::translate("FFmpegPipeline", "ffmpeg stopped (code %1).").arg(status);
}

} // namespace

FFmpegPipeline::Locate FFmpegPipeline::defaultLocate()
{
    return [] { return FFmpeg::path(); };
}

QStringList FFmpegPipeline::arguments(const QString& address, std::optional<int> maxPixelSize)
{
    // Input options: read without buffering ahead, and favour delay over smoothness.
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"),        QStringLiteral("-nostdin"),
                          QStringLiteral("-fflags"),      QStringLiteral("nobuffer"),
                          QStringLiteral("-flags"),       QStringLiteral("low_delay")};
    // Also "rtsps": RTSP over UDP loses pictures on ordinary networks.
    if (address.startsWith(QLatin1String("rtsp")))
        arguments << QStringLiteral("-rtsp_transport") << QStringLiteral("tcp");
    // Once live, a camera that goes quiet would hold ffmpeg in a read for ever. Longer than the
    // controller's connecting limit, so a camera that never answers shows Varno's own text. Only
    // for protocols whose "timeout" is a socket time-out: rtmp's means "listen", and one that no
    // protocol takes makes ffmpeg exit with "Option timeout not found.".
    if (takesSocketTimeout(address))
        arguments << QStringLiteral("-timeout") << QString::number(socketTimeoutMicroseconds);
    const int width = maxPixelSize.value_or(unboundedWidth);
    arguments << QStringLiteral("-i") << address << QStringLiteral("-an") << QStringLiteral("-vf")
              << QStringLiteral("scale='min(%1,iw)':-2,fps=15").arg(width) << QStringLiteral("-f")
              << QStringLiteral("mjpeg") << QStringLiteral("-q:v") << QStringLiteral("5")
              << QStringLiteral("pipe:1");
    return arguments;
}

FFmpegPipeline::FFmpegPipeline(PipelineContext context, const Locate& locate)
{
    const PipelineSink sink = context.sink;
    const std::optional<QString> program = locate();
    if (!program) {
        sink.fail(notFound(), false);
        return;
    }
    // ffmpeg judges the address itself, except an http(s) one: ffmpeg reads that through the
    // relay, which holds the camera's credentials and checks its certificate (ffmpeg 5.1 can do
    // neither safely), so no secret of it is in ffmpeg's arguments.
    QString address = trimmedBlanks(context.source.url);
    if (address.isEmpty()) {
        sink.fail(Messages::addressNotValid(), false);
        return;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        const std::optional<QNetworkRequest> request = cameraRequest(context);
        if (!request)
            return;
        QString error;
        relay_ = CameraRelay::open(*request, /*relaysOtherOrigins=*/true, &error);
        if (!relay_) {
            sink.fail(Messages::relayNotOpened(error), true);
            return;
        }
        address = relay_->address().toString(QUrl::FullyEncoded);
    }
    const QStringList arguments = FFmpegPipeline::arguments(address, context.maxPixelSize);

    // Each attempt has its own assembler and last line; the reader thread holds them.
    auto assembler = std::make_shared<FrameAssembler>(
        context.maxPixelSize, [sink](QImage image) { sink.post(std::move(image)); });
    auto lastLine = std::make_shared<LastLine>();
    ChildProcess::Handlers handlers;
    handlers.output = [assembler](QByteArrayView chunk) { assembler->feed(chunk); };
    handlers.errorOutput = [lastLine](QByteArrayView chunk) { lastLine->update(chunk); };
    // Also after a stop: the report then belongs to a finished generation and is ignored.
    handlers.finished = [lastLine, sink, relay = relay_](int status) {
        if (const auto handshake = relay ? relay->takeHandshakeFailure() : std::nullopt)
            sink.postError(handshake->description, true, handshake->refused);
        else
            sink.postError(endMessage(lastLine->text(), status), true);
    };
    QString error;
    process_ = ChildProcess::start(*program, arguments, std::move(handlers), &error);
    if (!process_)
        sink.fail(couldNotStart(error), false);
}

FFmpegPipeline::~FFmpegPipeline() = default;
