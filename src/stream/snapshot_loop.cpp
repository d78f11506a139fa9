#include "stream/snapshot_loop.h"

#include "base/messages.h"
#include "frames/decode_image.h"
#include "frames/http_message.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/transfer_error.h"

#include <QNetworkReply>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

SnapshotLoop::SnapshotLoop(QNetworkRequest request, std::chrono::milliseconds interval,
                           std::optional<int> maxPixelSize, DelayFactory delays,
                           PictureCallback onPicture, FailureCallback onFailure)
    : request_(std::move(request)), interval_(std::max(interval, shortestInterval)),
      maxPixelSize_(maxPixelSize), delays_(std::move(delays)), onPicture_(std::move(onPicture)),
      onFailure_(std::move(onFailure))
{
    disableCache(request_);
    followRedirectsByHand(request_);
    digest_ = DigestAuthorization(request_);
    connect(&decoding_, &QFutureWatcher<QImage>::finished, this, &SnapshotLoop::decoded);
    QMetaObject::invokeMethod(this, &SnapshotLoop::fetch, Qt::QueuedConnection);
}

SnapshotLoop::~SnapshotLoop()
{
    if (reply_) {
        // Aborting emits finished synchronously; nobody must hear about it.
        reply_->disconnect(this);
        reply_->abort();
        delete reply_;
    }
    // A decode still running finishes on the pool; its result is dropped with the watcher.
    decoding_.disconnect(this);
}

std::chrono::milliseconds SnapshotLoop::pollingInterval(double seconds)
{
    if (!std::isfinite(seconds) || seconds * 1000.0 < double(shortestInterval.count()))
        return shortestInterval;
    return std::chrono::milliseconds(std::llround(std::min(seconds, 86400.0) * 1000.0));
}

void SnapshotLoop::fetch()
{
    hops_ = 0;
    QNetworkRequest request = request_;
    digest_.prepare(request);
    send(request);
}

void SnapshotLoop::send(const QNetworkRequest& request)
{
    sent_ = request;
    body_.clear();
    reply_ = network_.get(request);
    watchCertificate(*reply_);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &SnapshotLoop::inspect);
    connect(reply_, &QNetworkReply::readyRead, this, &SnapshotLoop::inspect);
    connect(reply_, &QNetworkReply::finished, this, &SnapshotLoop::fetched);
}

// Runs while the answer arrives, so that neither a stream nor an endless body is ever kept whole.
void SnapshotLoop::inspect()
{
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        dropArrivedBody(*reply_); // a redirect, a challenge or an error page: only its head counts
        return;
    }
    const QByteArray type = reply_->rawHeader("Content-Type");
    if (type.trimmed().toLower().startsWith("multipart/x-mixed-replace")) {
        abandonFetch(Messages::streamNotPicture(), Afterwards::stop);
        return;
    }
    if (body_.size() + reply_->bytesAvailable() > snapshotBodyCeiling) {
        abandonFetch(Messages::pictureTooLarge(snapshotBodyCeiling / mebibyte),
                     Afterwards::retryLater);
        return;
    }
    body_ += reply_->readAll();
    largestBodyHeld_ = std::max(largestBodyHeld_, qint64(body_.size()));
}

void SnapshotLoop::abandonFetch(const QString& message, Afterwards afterwards)
{
    // Possibly inside one of the reply's signals: it may only go later. Aborting emits finished,
    // which nobody must hear.
    QNetworkReply* reply = std::exchange(reply_, nullptr);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
    report(message, afterwards);
}

void SnapshotLoop::fetched()
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        std::exchange(reply_, nullptr), [](QNetworkReply* r) { r->deleteLater(); });

    if (reply->error() == QNetworkReply::NoError) {
        if (const std::optional<RedirectStep> step = redirectStep(sent_, *reply, hops_)) {
            if (!step->next) {
                report(step->refusal);
                return;
            }
            ++hops_;
            send(*step->next);
            return;
        }
    }
    if (std::optional<QNetworkRequest> answer = digest_.answer(sent_, *reply)) {
        send(*answer);
        return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
        report(httpMessage(status.toInt()));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // This loop never cancels a fetch it still listens to: a cancellation is the time-out.
        report(transferErrorDescription(*reply));
        return;
    }
    if (body_.size() + reply->bytesAvailable() > snapshotBodyCeiling) {
        report(Messages::pictureTooLarge(snapshotBodyCeiling / mebibyte), Afterwards::retryLater);
        return;
    }
    const QByteArray body = std::exchange(body_, QByteArray()) + reply->readAll();
    const std::optional<int> bound = maxPixelSize_;
    decoding_.setFuture(QtConcurrent::run([body, bound] { return decodeImage(body, bound); }));
}

void SnapshotLoop::decoded()
{
    const QImage picture = decoding_.result();
    if (picture.isNull()) {
        report(Messages::responseNotAnImage());
        return;
    }
    // The receiver may stop the stream, which destroys this loop.
    const QPointer<SnapshotLoop> alive(this);
    onPicture_(picture);
    if (alive)
        waitThenFetch();
}

void SnapshotLoop::report(const QString& message, Afterwards afterwards)
{
    const QPointer<SnapshotLoop> alive(this);
    onFailure_(message, afterwards);
    if (alive && afterwards == Afterwards::pollAgain)
        waitThenFetch();
}

void SnapshotLoop::waitThenFetch()
{
    wait_ = delays_(interval_, [this] { fetch(); });
}
