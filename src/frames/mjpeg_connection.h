#pragma once

#include <QImage>
#include <QNetworkRequest>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Streams the body of one HTTP request into a FrameAssembler on a thread of its own, and reports
// how the stream ended as one sentence with a retry flag.
//
// Threads: construct, cancel and destroy on one thread (the GUI thread in the program). onFrame and
// onError are called on the connection's own thread, one call at a time, never on the caller's;
// their receivers move work to the GUI thread themselves. onError is called at most once, and
// never after cancel() or destruction has begun. Neither cancel() nor the destructor blocks.
class MJPEGConnection
{
public:
    using FrameCallback = std::function<void(QImage)>;
    using ErrorCallback = std::function<void(QString message, bool retry)>;

    static constexpr std::chrono::milliseconds defaultIdleTimeout{15000};

    // Starts the request at once.
    MJPEGConnection(QNetworkRequest request, std::optional<int> maxPixelSize, FrameCallback onFrame,
                    ErrorCallback onError,
                    std::chrono::milliseconds idleTimeout = defaultIdleTimeout);
    ~MJPEGConnection();

    MJPEGConnection(const MJPEGConnection&) = delete;
    MJPEGConnection& operator=(const MJPEGConnection&) = delete;

    // Ends the request without any further report.
    void cancel();

private:
    class Worker;
    std::shared_ptr<Worker> worker_;
};
