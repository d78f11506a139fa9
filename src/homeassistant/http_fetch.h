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
// destruction aborts the reply silently. GUI thread only.
class HttpFetch : public QObject
{
public:
    HttpFetch(const QNetworkRequest& request, std::function<void(HttpOutcome)> done);
    ~HttpFetch() override;

private:
    void finished();

    QNetworkReply* reply_;
    std::function<void(HttpOutcome)> done_;
};

} // namespace HomeAssistant::detail
