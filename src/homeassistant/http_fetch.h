#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkReply;

namespace HomeAssistant::detail {

// How one GET ended.
struct HttpOutcome
{
    std::optional<int> status; // when an HTTP response arrived
    QByteArray body;
    // The platform's description when the transfer itself failed (refused, time-out, TLS, lost
    // mid-body). Unsuccessful HTTP statuses are not transfer failures.
    std::optional<QString> transportError;
};

// One GET on the shared session. Reports once, from the event loop, unless destroyed first:
// destruction aborts the reply silently. A body that grows past `ceiling` bytes is abandoned as it
// arrives and reported as a transfer failure ("The server sent an answer larger than N MiB.").
// GUI thread only.
class HttpFetch : public QObject
{
public:
    HttpFetch(const QNetworkRequest& request, qint64 ceiling,
              std::function<void(HttpOutcome)> done);
    ~HttpFetch() override;

private:
    void arrived();
    void finished();
    void report(HttpOutcome outcome);

    QNetworkReply* reply_;
    qint64 ceiling_;
    std::function<void(HttpOutcome)> done_;
};

} // namespace HomeAssistant::detail
