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
// request goes on as it was; to another origin it goes without the Authorization header, without
// user name and password and without the camera's certificate trust, as browsers and curl do.
// Only http and https targets are followed: a camera, or anyone on its plain-http network, must
// not send Varno to file:, data: or qrc: addresses. A redirect from https to http, or a chain
// longer than `maxRedirects`, is refused with Qt's own description.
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

// Every body Varno reads whole stops at a ceiling and fails, instead of growing for as long as a
// server keeps sending (a stream's address given for a snapshot is a common mix-up).
inline constexpr qint64 mebibyte = 1024 * 1024;
inline constexpr qint64 snapshotBodyCeiling = 16 * mebibyte; // one picture, as the stream parser
inline constexpr qint64 stateListCeiling = 32 * mebibyte;    // Home Assistant's list of states
inline constexpr qint64 answerCeiling = 4 * mebibyte;        // its other answers, and playlists

// Whether what has arrived of `reply`'s body, not yet read, is past `ceiling`.
bool isPastCeiling(const QNetworkReply& reply, qint64 ceiling);
// Reads and drops what has arrived of a body Varno does not use (a redirect's, a challenge's), so
// that it is never kept. Call it from the reply's readyRead.
void dropArrivedBody(QNetworkReply& reply);
