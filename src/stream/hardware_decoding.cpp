/*
 * Picks the render node for decoding and gives the result to whoever asks. A request is answered
 * on the spot when the result is known or nothing needs checking; otherwise it joins a list while
 * a single worker task runs the blocking search. The result comes back as a queued call on the
 * application object's thread, which stores it and answers the list, so the waiting state needs no
 * lock.
 */
#include "stream/hardware_decoding.h"

#include "platform/render_nodes.h"
#include "sources/ffmpeg.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThreadPool>

namespace {

bool turnedOff()
{
    return qEnvironmentVariable("VARNO_HWDEC")
               .trimmed()
               .compare(QLatin1String("no"), Qt::CaseInsensitive) == 0;
}

// One tiny picture decoded through the device: opening it alone is what fails where the driver
// does not fit the GPU.
bool ffmpegOpensDevice(const QString& node)
{
    const std::optional<QString> program = FFmpeg::path();
    if (!program)
        return false;
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(*program, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                            QStringLiteral("error"), QStringLiteral("-nostdin"),
                            QStringLiteral("-init_hw_device"), QStringLiteral("vaapi=va:") + node,
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("nullsrc=s=64x64:d=0.04"), QStringLiteral("-f"),
                            QStringLiteral("null"), QStringLiteral("-")});
    // Also false when the program could not start. Past ten seconds it is killed, and the second
    // wait lets it end before the QProcess is destroyed.
    if (!ffmpeg.waitForFinished(10000)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
        return false;
    }
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

} // namespace

HardwareDecoding::HardwareDecoding(ListNodes listNodes, CheckNode checkNode)
    : listNodes_(std::move(listNodes)), checkNode_(std::move(checkNode))
{
}

std::shared_ptr<HardwareDecoding> HardwareDecoding::system()
{
    static const auto instance = std::make_shared<HardwareDecoding>(renderNodes, ffmpegOpensDevice);
    return instance;
}

std::shared_ptr<HardwareDecoding> HardwareDecoding::none()
{
    return std::make_shared<HardwareDecoding>([] { return QStringList(); },
                                              [](const QString&) { return false; });
}

std::optional<QString> HardwareDecoding::find(const ListNodes& listNodes,
                                              const CheckNode& checkNode)
{
    if (turnedOff())
        return std::nullopt;
    for (const QString& node : listNodes()) {
        if (checkNode(node))
            return node;
    }
    return std::nullopt;
}

void HardwareDecoding::node(QObject* context, Answer answer)
{
    // The outer optional says whether the search is settled, the inner one whether it found a
    // node: here "known, none" is stored without starting a worker.
    if (!node_ && !checking_ && (turnedOff() || listNodes_().isEmpty()))
        node_ = std::optional<QString>();
    if (node_) {
        answer(*node_);
        return;
    }
    waiting_.emplace_back(context, std::move(answer));
    if (checking_)
        return;
    checking_ = true;
    // The captured self keeps the object alive until the result is delivered, so a shared_ptr must
    // own it.
    QThreadPool::globalInstance()->start([self = shared_from_this()] {
        std::optional<QString> node = find(self->listNodes_, self->checkNode_);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, node] { self->known(node); },
            Qt::QueuedConnection);
    });
}

void HardwareDecoding::known(std::optional<QString> node)
{
    checking_ = false;
    node_ = node;
    // The list is emptied before the answers run, so one that calls node() again gets the stored
    // result and cannot disturb the loop.
    for (auto& [context, answer] : std::exchange(waiting_, {})) {
        if (context)
            answer(node);
    }
}
