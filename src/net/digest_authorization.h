#pragma once

#include "net/digest_challenge.h"

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;

// Answers the Digest challenges (RFC 7616) of one camera with the user name and password of its
// address, for the requests of one connection or one polling loop. Basic, as the request carries
// it, stays the first try; a 401 with a Digest challenge is answered once, a stale nonce again,
// and a refused answer leaves the 401 standing. Credentials only go to the address's own origin:
// a challenge from a host that a redirect leads to gets nothing.
//
// Qt's own answering is kept out: it knows MD5 alone, and it would answer with the address's
// credentials on whatever host asks. So the user name and password leave the request's address.
//
// Threads: one object belongs to one thread, the thread of the requests it handles.
class DigestAuthorization
{
public:
    DigestAuthorization() = default;
    // Takes the user name and password out of `request`'s address (they never go on the wire
    // from there: Basic travels in the Authorization field the request already has).
    explicit DigestAuthorization(QNetworkRequest& request);

    // Starts a new exchange with `request`: once the camera has asked for Digest, the next answer
    // to its last challenge (the count goes up) replaces Basic, saving a round trip per fetch.
    void prepare(QNetworkRequest& request);

    // The request to send when `reply` is a 401 with a Digest challenge to `sent` that may be
    // answered; none when the 401 stands (no credentials, another origin, no usable challenge,
    // or an answer of this exchange was refused without the nonce being stale).
    std::optional<QNetworkRequest> answer(const QNetworkRequest& sent, const QNetworkReply& reply);

private:
    QNetworkRequest answered(QNetworkRequest request);

    QUrl origin_;
    QString user_;
    QString password_;
    std::optional<DigestChallenge> challenge_;
    quint32 count_ = 0;
    int answers_ = 0;        // in this exchange
    bool refusable_ = false; // this exchange answered a challenge it received itself
};
