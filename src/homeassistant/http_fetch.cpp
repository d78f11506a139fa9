#include "homeassistant/http_fetch.h"

#include "base/messages.h"
#include "homeassistant/session.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/transfer_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace HomeAssistant::detail {

namespace {
// Errors of the transfer itself, as opposed to the ones Qt derives from an HTTP status.
bool isTransportError(QNetworkReply::NetworkError error, bool hasStatus)
{
    if (error == QNetworkReply::NoError)
        return false;
    if (!hasStatus || error == QNetworkReply::ProtocolFailure)
        return true;
    return error < QNetworkReply::ProxyConnectionRefusedError; // the network layer, 1 to 99
}
} // namespace

HttpFetch::HttpFetch(const QNetworkRequest& request, qint64 ceiling,
                     std::function<void(HttpOutcome)> done)
    : reply_(session().get(request)), ceiling_(ceiling), done_(std::move(done))
{
    watchCertificate(*reply_);
    connect(reply_, &QNetworkReply::readyRead, this, &HttpFetch::arrived);
    connect(reply_, &QNetworkReply::finished, this, &HttpFetch::finished);
}

void HttpFetch::arrived()
{
    if (!isPastCeiling(*reply_, ceiling_))
        return;
    HttpOutcome outcome;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        outcome.status = status.toInt();
    outcome.transportError = Messages::answerTooLarge(ceiling_ / mebibyte);
    // Aborting emits finished, which must not report a second time.
    reply_->disconnect(this);
    reply_->abort();
    report(std::move(outcome));
}

HttpFetch::~HttpFetch()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        delete reply_;
    }
}

void HttpFetch::finished()
{
    HttpOutcome outcome;
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        outcome.status = status.toInt();
    if (reply_->isOpen()) // not after a time-out, which closes the reply
        outcome.body = reply_->readAll();
    if (reply_->error() == QNetworkReply::OperationCanceledError) {
        // Only the transfer time-out gets here: a cancelled fetch reports nothing.
        outcome.transportError = ::timedOutDescription();
    } else if (isTransportError(reply_->error(), outcome.status.has_value())) {
        outcome.transportError = transferErrorDescription(*reply_);
    }
    reply_->disconnect(this);
    report(std::move(outcome));
}

void HttpFetch::report(HttpOutcome outcome)
{
    // Still inside the reply's own signal: it may only go later.
    std::exchange(reply_, nullptr)->deleteLater();

    QMetaObject::invokeMethod(
        this,
        [this, outcome = std::move(outcome)]() mutable {
            auto done = std::move(done_);
            done(std::move(outcome));
        },
        Qt::QueuedConnection);
}

} // namespace HomeAssistant::detail
