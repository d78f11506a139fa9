#pragma once

#include "frame_channel.h"
#include "switches.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

// The frame producers: one for the command line's format, kept for the camera's life (its ring
// is encoded at start-up), and one per other format that a request asks for, dropped once nobody
// watches it (its ring fills during its first loop). All share one clock, so a frame number
// means the same moment in every format of the same rate. GUI thread only.
class ChannelPool : public QObject
{
    Q_OBJECT

public:
    // `ringFrames` 0 gives each format two seconds' worth of pre-encoded pictures, at most 120.
    ChannelPool(const FrameFormat& defaultFormat, int ringFrames, QObject* parent = nullptr);

    FrameChannel& defaultChannel() { return *default_; }

    // The producer of `format`, made when missing. Producers of other formats that nobody
    // watches are dropped first, so idle formats hold no memory.
    FrameChannel& channel(const FrameFormat& format);

private:
    int ringFor(const FrameFormat& format) const;

    QElapsedTimer clock_;
    int ringFrames_;
    FrameChannel* default_;
    QList<FrameChannel*> others_; // children; deleted later, never during their own signal
};
