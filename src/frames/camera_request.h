#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;

// A GET request that never reads or writes a cache: every fetch reaches the camera.
QNetworkRequest uncachedRequest(const QUrl& url);
void disableCache(QNetworkRequest& request);

// Whether two addresses share scheme, host and port (the port a scheme implies counts).
bool isSameOrigin(const QUrl& a, const QUrl& b);

// Camera requests follow redirects themselves instead of leaving it to Qt, which would send the
// request's Authorization header on to whatever host the camera names. Within the origin the
// request goes on as it was; to another origin it goes without the Authorization header and
// without user name and password, as browsers and curl do. A redirect from https to http, or a
// chain longer than `maxRedirects`, is refused with Qt's own description.
struct RedirectStep
{
    std::optional<QNetworkRequest> next; // the request to send next
    QString refusal;                     // why the redirect is not followed, when next is empty
};

inline constexpr int maxRedirects = 50;

// Sets the policy under which redirects reach the caller as 3xx replies.
void followRedirectsByHand(QNetworkRequest& request);
// None when `reply` is no redirect with a target; `sent` is the request that reply answers and
// `hops` how many redirects led to it.
std::optional<RedirectStep> redirectStep(const QNetworkRequest& sent, const QNetworkReply& reply,
                                         int hops);
// Statuses whose Location is followed.
bool isRedirectStatus(int status);
