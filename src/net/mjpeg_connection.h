#pragma once

#include <QImage>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QThread;

// Streams the body of one HTTP request into a FrameAssembler on a thread of its own, and reports
// how the stream ended as one sentence with a retry flag: the httpMessage of an unsuccessful
// status (retry from 500 on), "The stream closed." when the body ends, or the network error's own
// description (retry). Nothing is cached, and nothing is stored on disk.
//
// Threads: construct, cancel and destroy on one thread (the GUI thread in the program). onFrame and
// onError are called on the connection's own thread, one call at a time, never on the caller's;
// their receivers move work to the GUI thread themselves and must not call back into the
// connection. onError is called at most once, and never after cancel() or destruction has begun.
// Neither cancel() nor the destructor waits for the network; they wait only for a callback that is
// already running, so that none runs once they have returned.
class MJPEGConnection
{
public:
    using FrameCallback = std::function<void(QImage)>;
    using ErrorCallback = std::function<void(QString message, bool retry)>;

    static constexpr std::chrono::milliseconds defaultIdleTimeout{15000};

    // Starts the request at once. The idle time-out ends a transfer that receives nothing for that
    // long; it replaces any transfer time-out of the request.
    MJPEGConnection(QNetworkRequest request, std::optional<int> maxPixelSize, FrameCallback onFrame,
                    ErrorCallback onError,
                    std::chrono::milliseconds idleTimeout = defaultIdleTimeout);
    ~MJPEGConnection();

    MJPEGConnection(const MJPEGConnection&) = delete;
    MJPEGConnection& operator=(const MJPEGConnection&) = delete;

    // Ends the request without any further report. The callbacks are released before it returns.
    void cancel();

    // Any thread. The bound of the pictures decoded from now on (a view zooms in); none decodes
    // them at their own size.
    void setMaxPixelSize(std::optional<int> maxPixelSize);
    // Any thread. The size of the newest decoded picture as the camera sent it; empty before the
    // first.
    QSize ownSize() const;

private:
    class Callbacks;
    class Session;
    class Thread;

    std::shared_ptr<Callbacks> callbacks_;
    // Quits when cancelled, then deletes itself; the application object reaps one still running
    // at exit.
    QPointer<QThread> thread_;
};
