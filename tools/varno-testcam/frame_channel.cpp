/*
 * Makes numbered JPEG frames of a moving pattern, where the number follows from the clock and the
 * frame rate. Backgrounds are encoded once into a ring, and each frame only encodes a top strip
 * with the overlay and splices it onto the cached picture. If splicing fails, whole frames are
 * encoded from then on. Frames come on request from current(), or from a timer that watch() starts
 * and that runs while frameReady has a receiver.
 */
#include "frame_channel.h"

#include <QMetaMethod>

#include <cmath>

FrameChannel::FrameChannel(const FrameFormat& format, int ringFrames, const QElapsedTimer& clock,
                           QObject* parent)
    : QObject(parent), format_(format), clock_(clock), pattern_(format.size),
      ring_(size_t(std::max(1, ringFrames)))
{
    const int mcu = JpegEncoder::mcuRowHeight;
    // Rounds up to whole MCU rows, where a splice is possible: with rows of 16, an overlay of 20
    // needs a strip of 32.
    const int stripRows = (pattern_.overlayRows() + mcu - 1) / mcu * mcu;
    // The frame must keep at least one interval of its own after the strip.
    spliceable_ = stripRows < format.size.height();
    if (spliceable_)
        strip_ = QImage(format.size.width(), stripRows, QImage::Format_RGB32);
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameChannel::tick);
}

FrameChannel::~FrameChannel() = default;

void FrameChannel::prepare()
{
    for (qint64 i = 0; spliceable_ && i < qint64(ring_.size()); ++i)
        slotFor(i);
}

Frame FrameChannel::current()
{
    const qint64 due = dueNumber();
    // Calls within the same frame interval share one encoded picture.
    if (latest_.number < due)
        latest_ = produce(due);
    return latest_;
}

void FrameChannel::watch()
{
    // Connect to frameReady first, since tick() stops when it finds no receiver.
    if (!timer_.isActive())
        scheduleNext();
}

bool FrameChannel::watched() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&FrameChannel::frameReady));
}

qint64 FrameChannel::dueNumber() const
{
    // 2.55 seconds at 10 fps give frame 25.
    return qint64(std::floor(double(clock_.nsecsElapsed()) * format_.fps / 1e9));
}

double FrameChannel::phaseOf(qint64 number) const
{
    // The pattern repeats with the ring: frame 45 in a ring of 40 has phase 5/40, the same as
    // frame 5.
    return double(number % qint64(ring_.size())) / double(ring_.size());
}

const FrameChannel::Slot* FrameChannel::slotFor(qint64 number)
{
    Slot& slot = ring_[size_t(number % qint64(ring_.size()))];
    if (!slot.jpeg.isEmpty())
        return &slot;
    QImage image(format_.size, QImage::Format_RGB32);
    pattern_.drawBackground(image, 0, phaseOf(number));
    QByteArray jpeg = encoder_.encode(image, format_.quality);
    const std::optional<JpegLayout> layout = jpegLayout(jpeg);
    if (!layout || layout->restarts.isEmpty()) {
        giveUpSplicing();
        return nullptr;
    }
    jpeg.squeeze(); // the encoder's worst-case buffer is many times the picture
    slot.jpeg = std::move(jpeg);
    slot.layout = *layout;
    return &slot;
}

Frame FrameChannel::produce(qint64 number)
{
    const QTime now = QTime::currentTime();
    if (spliceable_) {
        if (const Slot* slot = slotFor(number)) {
            // Same phase and quality as the cached picture, so the strip continues it without a
            // seam.
            pattern_.drawBackground(strip_, 0, phaseOf(number));
            pattern_.drawOverlay(strip_, number, now);
            QByteArray jpeg =
                spliceTop(slot->jpeg, slot->layout, encoder_.encode(strip_, format_.quality));
            if (!jpeg.isEmpty())
                return {number, std::move(jpeg)};
            giveUpSplicing();
        }
    }
    return {number, encodeWhole(number, now)};
}

void FrameChannel::giveUpSplicing()
{
    spliceable_ = false;
    // Frees the cached pictures but keeps the ring's length, which phaseOf() still divides by.
    // Slot pointers obtained earlier are invalid afterwards.
    ring_ = std::vector<Slot>(ring_.size());
    strip_ = QImage();
}

QByteArray FrameChannel::encodeWhole(qint64 number, QTime time)
{
    QImage image(format_.size, QImage::Format_RGB32);
    pattern_.drawBackground(image, 0, phaseOf(number));
    pattern_.drawOverlay(image, number, time);
    return encoder_.encode(image, format_.quality);
}

void FrameChannel::tick()
{
    // Returning without scheduling ends the loop until the next watch().
    if (!watched())
        return;
    // A late tick skips to the frame that is due, so the numbers stay true to the clock.
    latest_ = produce(std::max(latest_.number + 1, dueNumber()));
    Q_EMIT frameReady(latest_);
    scheduleNext();
}

void FrameChannel::scheduleNext()
{
    const double dueNs = double(latest_.number + 1) * 1e9 / format_.fps;
    // Rounded up so that the timer does not fire before the frame is due: 69.8 ms becomes 70. An
    // overdue frame gives a negative wait, which is clamped to 0.
    const double waitMs = std::ceil((dueNs - double(clock_.nsecsElapsed())) / 1e6);
    timer_.start(int(std::clamp(waitMs, 0.0, 3'600'000.0)));
}
