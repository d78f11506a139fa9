#pragma once

#include "base/delay.h"
#include "net/digest_authorization.h"

#include <QFutureWatcher>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

// Polls one JPEG address: fetch, decode off the GUI thread, report, wait the interval, again.
// At most one fetch or decode is in flight; most failures are reported and polling goes on. A body
// past snapshotBodyCeiling, or an address that answers with a video stream, ends the polling
// instead (each failure says what should follow). Bodies the loop does not use are dropped as they
// arrive. The first fetch starts when the event loop next runs. Destroying the loop ends a fetch
// in progress silently. GUI thread only; the callbacks run there.
class SnapshotLoop : public QObject
{
    Q_OBJECT

public:
    using PictureCallback = std::function<void(const QImage&)>;
    // What becomes of the polling after a failure.
    enum class Afterwards {
        pollAgain,  // the next fetch follows after the interval
        retryLater, // polling has stopped; the camera may be started again after a back-off
        stop,       // polling has stopped, and waiting will not mend it
    };
    using FailureCallback = std::function<void(const QString& message, Afterwards afterwards)>;

    static constexpr std::chrono::milliseconds shortestInterval{200};

    SnapshotLoop(QNetworkRequest request, std::chrono::milliseconds interval,
                 std::optional<int> maxPixelSize, DelayFactory delays, PictureCallback onPicture,
                 FailureCallback onFailure);
    ~SnapshotLoop() override;

    // The camera's interval in seconds, raised to the shortest one (not-a-number included).
    static std::chrono::milliseconds pollingInterval(double seconds);

    // The bound of the pictures fetched from now on.
    void setMaxPixelSize(std::optional<int> maxPixelSize) { maxPixelSize_ = maxPixelSize; }

    // The most bytes of one answer's body this loop has held; never more than the ceiling.
    qint64 largestBodyHeld() const { return largestBodyHeld_; }

private:
    void fetch();
    void send(const QNetworkRequest& request);
    void inspect();
    void fetched();
    void decoded();
    void abandonFetch(const QString& message, Afterwards afterwards);
    void report(const QString& message, Afterwards afterwards = Afterwards::pollAgain);
    void waitThenFetch();

    QNetworkRequest request_;
    std::chrono::milliseconds interval_;
    std::optional<int> maxPixelSize_;
    DelayFactory delays_;
    PictureCallback onPicture_;
    FailureCallback onFailure_;

    // No cache and no cookie jar on disk: repeated fetches always reach the camera.
    QNetworkAccessManager network_;
    QNetworkRequest sent_; // the request of the fetch in progress, after any redirects
    QNetworkReply* reply_ = nullptr;
    QByteArray body_; // of the fetch in progress, taken as it arrives
    qint64 largestBodyHeld_ = 0;
    int hops_ = 0;
    DigestAuthorization digest_;
    QFutureWatcher<QImage> decoding_;
    std::unique_ptr<PendingDelay> wait_;
};
