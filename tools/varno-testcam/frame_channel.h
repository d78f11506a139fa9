#pragma once

#include "jpeg_encoder.h"
#include "jpeg_splice.h"
#include "switches.h"
#include "test_pattern.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

// One encoded picture. The bytes are implicitly shared by every client that sends them.
struct Frame
{
    qint64 number = -1; // frames since the camera started, at the format's rate
    QByteArray jpeg;
};

// The single producer of one frame format, shared by every client of that format.
//
// Encoding a whole picture per tick would make the camera's cost grow with size and rate, and a
// ring of finished pictures replayed in a loop would show a clock that jumps back every loop.
// So the ring holds the moving pattern, encoded once per slot with a restart marker after every
// row of MCUs, and each tick encodes only the few top rows with the frame number and the time
// of day and splices them over the slot's first intervals. The clock is read when the frame is
// made, the frame number comes from the camera's monotonic clock (so skipped ticks show as
// gaps), and the cost is a strip encode and one copy per tick, whatever the number of clients.
// When the encoder's output cannot be spliced (tiny pictures, no restart markers), the whole
// picture is encoded per tick instead.
//
// Ticks run on one timer only while someone listens to frameReady. GUI thread only.
class FrameChannel : public QObject
{
    Q_OBJECT

public:
    // `clock` started with the camera and outlives the channel; frame n is due at n / fps
    // seconds on it. `ringFrames` is the number of pre-encoded slots (at least 1).
    FrameChannel(const FrameFormat& format, int ringFrames, const QElapsedTimer& clock,
                 QObject* parent = nullptr);
    ~FrameChannel() override;

    const FrameFormat& format() const { return format_; }

    // Encodes every slot of the ring now instead of on first use.
    void prepare();

    // The frame due now, made if the last one is older.
    Frame current();

    // Starts the ticks if they are not running; they stop when frameReady has no receiver left.
    void watch();

    bool watched() const;

Q_SIGNALS:
    // One per tick, at the format's rate. Receivers must not delete the channel.
    void frameReady(const Frame& frame);

private:
    struct Slot
    {
        QByteArray jpeg;
        JpegLayout layout;
    };

    qint64 dueNumber() const;
    double phaseOf(qint64 number) const;
    const Slot* slotFor(qint64 number);
    Frame produce(qint64 number);
    QByteArray encodeWhole(qint64 number, QTime time);
    void giveUpSplicing();
    void tick();
    void scheduleNext();

    FrameFormat format_;
    const QElapsedTimer& clock_;
    TestPattern pattern_;
    JpegEncoder encoder_;
    std::vector<Slot> ring_;
    bool spliceable_;
    QImage strip_; // the top rows, redrawn per tick
    Frame latest_;
    QTimer timer_;
};
