#include "stream/ffmpeg_pipeline.h"

#include "base/messages.h"
#include "base/text_cleanup.h"
#include "frames/raw_picture_reader.h"
#include "net/camera_relay.h"
#include "platform/child_process.h"
#include "sources/ffmpeg.h"
#include "stream/ffmpeg_error_output.h"
#include "stream/hardware_decoding.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <atomic>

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
    //: Failure text over an RTSP camera's picture in the popup and on its page in the settings.
    //: Keep the command as it is.
    return QCoreApplication::translate(
        "FFmpegPipeline", "ffmpeg was not found. Install it with: sudo apt install ffmpeg");
}

QString couldNotStart(const QString& description)
{
    //: Failure text over an RTSP camera's picture in the popup and on its page in the settings. %1:
    //: the system's own reason, in its words.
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

// What ffmpeg 5.1 says when a picture of another size than its stream header's reaches the
// YUV4MPEG2 writer ("-autoscale 0"): the camera changed its resolution.
constexpr QLatin1StringView sizeChangedLine("av_interleaved_write_frame(): Invalid argument");

QString unreadablePictures()
{
    //: Failure text over an RTSP camera's picture in the popup and on its page in the settings.
    return QCoreApplication::translate("FFmpegPipeline",
                                       "ffmpeg sent pictures that Varno cannot read.");
}

QString endMessage(const QString& lastLine, int status)
{
    if (!lastLine.isEmpty())
        return QStringLiteral("ffmpeg: ") + withoutCredentials(lastLine);
    //: Failure text over an RTSP camera's picture in the popup and on its page in the settings. %1:
    //: the program's exit code, a number.
    return QCoreApplication::translate("FFmpegPipeline", "ffmpeg stopped (code %1).").arg(status);
}

} // namespace

QString FFmpegPipeline::displayRateFilter()
{
    // ffmpeg's own "fps" filter picks the picture nearest each slot of the new rate, so it hands
    // a picture on only once the next one has come: every picture on screen was a camera picture
    // period late. This one decides on each picture as it comes. Register 0 holds the next slot
    // (1/15 s apart, kept on its grid so that 25 or 20 a second still give 15) and register 1
    // whether it was set. A picture is taken when it is within half its own period of the slot;
    // the first one, one without a time, and one whose time jumped back over two slots or ahead
    // past the next slot start the grid again at that picture, so that a camera's clock that
    // jumps neither freezes the picture nor lets a burst through.
    return QStringLiteral("select='if(not(ld(1))+isnan(t)+lt(t,ld(0)-2/15)+gte(t,ld(0)+1/15),"
                          "st(1,1);st(0,t+1/15);1,"
                          "if(gte(t,ld(0)-min(1/30,(t-prev_t)/2)),st(0,ld(0)+1/15);1,0))'");
}

FFmpegPipeline::Locate FFmpegPipeline::defaultLocate()
{
    return [] { return FFmpeg::path(); };
}

QStringList FFmpegPipeline::arguments(const QString& address, std::optional<int> maxPixelSize,
                                      const std::optional<QString>& hardwareNode)
{
    // Every line of the error output names its level: error lines say why ffmpeg stopped, info
    // lines describe the camera's video. Input options: look at the stream no longer than it
    // takes to know its kind (an RTSP camera says what it sends), and favour delay over
    // smoothness. What ffmpeg reads while it looks is decoded too ("-fflags nobuffer" would drop
    // it, and with it the key picture a camera that already streams sends once a second).
    QStringList arguments{QStringLiteral("-hide_banner"),
                          QStringLiteral("-loglevel"),
                          QStringLiteral("level+info"),
                          QStringLiteral("-nostats"),
                          QStringLiteral("-nostdin"),
                          QStringLiteral("-analyzeduration"),
                          QStringLiteral("1"),
                          QStringLiteral("-flags"),
                          QStringLiteral("low_delay")};
    if (hardwareNode)
        arguments << QStringLiteral("-hwaccel") << QStringLiteral("vaapi")
                  << QStringLiteral("-hwaccel_device") << *hardwareNode;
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
    // Pictures are dropped to the display rate before they are scaled, then scaled by averaging
    // (a quarter of the default bicubic's cost, and no aliasing when shrinking a lot), and written
    // raw: a JPEG round trip would cost more than the scaling. "-fps_mode passthrough" writes each
    // picture as it is (at the camera's rate ffmpeg would repeat every kept picture to fill the
    // gaps). "-autoscale 0" keeps ffmpeg from stretching the pictures of a camera that changes its
    // resolution to the first size; it stops instead.
    arguments << QStringLiteral("-i") << address << QStringLiteral("-an") << QStringLiteral("-vf")
              << QStringLiteral("%1,scale='min(%2,iw)':-2:flags=area,format=yuv420p|yuvj420p")
                     .arg(displayRateFilter())
                     .arg(width)
              << QStringLiteral("-fps_mode") << QStringLiteral("passthrough")
              << QStringLiteral("-autoscale") << QStringLiteral("0") << QStringLiteral("-f")
              << QStringLiteral("yuv4mpegpipe") << QStringLiteral("pipe:1");
    return arguments;
}

// One ffmpeg process: its reader, its error output and what became of it. The reader thread holds
// it; every attempt has its own.
struct FFmpegPipeline::Run
{
    explicit Run(bool hardware) : hardware(hardware) {}

    const bool hardware;
    FFmpegErrorOutput errors;
    std::unique_ptr<RawPictureReader> reader;
    std::atomic<bool> pictured = false;
    std::atomic<RawPictureReader::Fault> fault = RawPictureReader::Fault::none;
};

FFmpegPipeline::FFmpegPipeline(PipelineContext context, const Locate& locate,
                               std::shared_ptr<HardwareDecoding> hardware)
    : sink_(context.sink), maxPixelSize_(context.maxPixelSize),
      reports_(std::make_shared<QueuedCalls<FFmpegPipeline>>(this)), delays_(context.delays)
{
    const std::optional<QString> program = locate();
    if (!program) {
        sink_.fail(notFound(), false);
        return;
    }
    program_ = *program;
    // ffmpeg judges the address itself, except an http(s) one: ffmpeg reads that through the
    // relay, which holds the camera's credentials and checks its certificate (ffmpeg 5.1 can do
    // neither safely), so no secret of it is in ffmpeg's arguments.
    address_ = trimmedBlanks(context.source.url);
    if (address_.isEmpty()) {
        sink_.fail(Messages::addressNotValid(), false);
        return;
    }
    const QUrl url(address_, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https") {
        const std::optional<QNetworkRequest> request = cameraRequest(context);
        if (!request)
            return;
        QString error;
        relay_ = CameraRelay::open(*request, /*relaysOtherOrigins=*/true, &error);
        if (!relay_) {
            sink_.fail(Messages::relayNotOpened(error), true);
            return;
        }
        address_ = relay_->address().toString(QUrl::FullyEncoded);
    }
    if (!hardware)
        hardware = HardwareDecoding::system();
    hardware->node(this, [this](const std::optional<QString>& node) { launch(node); });
}

FFmpegPipeline::~FFmpegPipeline()
{
    reports_->cut();
}

void FFmpegPipeline::launch(const std::optional<QString>& hardwareNode)
{
    auto run = std::make_shared<Run>(hardwareNode.has_value());
    // The run is shared with its own handlers; the reader holds it only weakly.
    const std::weak_ptr<Run> weakRun = run;
    run->reader = std::make_unique<RawPictureReader>(
        [sink = sink_, weakRun](QImage image) {
            if (const auto run = weakRun.lock())
                run->pictured = true;
            sink.post(std::move(image));
        },
        [weakRun]() -> std::optional<ColourMatrix> {
            if (const auto run = weakRun.lock())
                return run->errors.sourceMatrix();
            return std::nullopt;
        });
    ChildProcess::Handlers handlers;
    handlers.output = [run, reports = reports_](QByteArrayView chunk) {
        if (run->fault != RawPictureReader::Fault::none)
            return;
        const RawPictureReader::Fault fault = run->reader->feed(chunk);
        if (fault == RawPictureReader::Fault::none)
            return;
        run->fault = fault;
        reports->post([run](FFmpegPipeline& pipeline) { pipeline.unreadable(run); });
    };
    handlers.errorOutput = [run](QByteArrayView chunk) { run->errors.update(chunk); };
    handlers.finished = [run, reports = reports_](int status) {
        run->errors.finish();
        reports->post([run, status](FFmpegPipeline& pipeline) { pipeline.ended(run, status); });
    };
    if (run_ && !run_->errors.sourceSize().isEmpty())
        earlierOwnSize_ = run_->errors.sourceSize();
    run_ = run;
    hardwareNode_ = hardwareNode;
    QString error;
    process_ = ChildProcess::start(program_, arguments(address_, maxPixelSize_, hardwareNode),
                                   std::move(handlers), &error);
    if (!process_)
        sink_.fail(couldNotStart(error), false);
}

void FFmpegPipeline::ended(const std::shared_ptr<Run>& run, int status)
{
    if (run != run_ || run->fault != RawPictureReader::Fault::none)
        return;
    if (run->hardware && !run->pictured) {
        launch(std::nullopt);
        return;
    }
    const QString lastLine = run->errors.lastLine();
    if (run->pictured && lastLine.endsWith(sizeChangedLine)) {
        sizeChanged();
        return;
    }
    if (const auto handshake = relay_ ? relay_->takeHandshakeFailure() : std::nullopt)
        sink_.fail(handshake->description, true, handshake->refused);
    else
        sink_.fail(endMessage(lastLine, status), true);
}

void FFmpegPipeline::sizeChanged()
{
    // Once is a camera switching streams; again and again is a camera that cannot settle, and
    // starting ffmpeg at once every time would cost a whole decoder start each time.
    std::chrono::milliseconds wait{0};
    if (sizeWindow_) {
        ++quickSizeChanges_;
        wait = backOffDelay(quickSizeChanges_);
    }
    sizeWindow_.reset();
    const auto relaunch = [this] {
        relaunch_.reset();
        sizeWindow_ = delays_(sizeChangeWindow, [this] {
            sizeWindow_.reset();
            quickSizeChanges_ = 0;
        });
        launch(hardwareNode_);
    };
    if (wait.count() == 0) {
        relaunch();
        return;
    }
    process_.reset();
    relaunch_ = delays_(wait, relaunch);
}

void FFmpegPipeline::setMaxPixelSize(std::optional<int> maxPixelSize)
{
    if (maxPixelSize == maxPixelSize_)
        return;
    maxPixelSize_ = maxPixelSize;
    // A wait for a start (hardware check, size-change back-off) starts at the new size anyway.
    if (!process_ || relaunch_)
        return;
    // The old program goes first: two decoders of one camera would only compete.
    process_.reset();
    launch(hardwareNode_);
}

QSize FFmpegPipeline::ownSize() const
{
    const QSize described = run_ ? run_->errors.sourceSize() : QSize();
    return described.isEmpty() ? earlierOwnSize_ : described;
}

void FFmpegPipeline::unreadable(const std::shared_ptr<Run>& run)
{
    if (run != run_)
        return;
    process_.reset();
    if (run->fault == RawPictureReader::Fault::tooLarge)
        sink_.fail(Messages::pictureTooLarge(RawPictureReader::pictureCeiling / 1'048'576), true);
    else
        sink_.fail(unreadablePictures(), true);
}
