#pragma once

#include "net/digest_challenge.h"

#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkReply;

// Answers the challenges of one camera with the user name and password of its address, for the
// requests of one connection or one polling loop. A request goes as it is made (over https it may
// carry Basic already; over plain http it carries no password until the camera asks for one). A
// 401 with a Digest challenge (RFC 7616) is answered once, a stale nonce again; a 401 that offers
// Basic alone, or no challenge at all, is answered with Basic once. A refused answer leaves the
// 401 standing. What the camera asked for is remembered (ChallengeMemory), so its next requests
// answer at once; a refused answer to a challenge of its own forgets it again, so that a wrong
// password goes once per exchange (cameras lock accounts after a few failures), not once more
// to an old nonce first. Credentials only go to the address's own origin: a challenge from a host
// that a redirect leads to gets nothing. A bearer token is never replaced by Basic.
//
// Qt's own answering is kept out: it knows MD5 alone, and it would answer with the address's
// credentials on whatever host asks. So the user name and password leave the request's address.
//
// One object per exchange at a time: prepare() starts the next one, so requests that are in flight
// together need an object each.
//
// Threads: one object belongs to one thread, the thread of the requests it handles.
class DigestAuthorization
{
public:
    // How the requests go and what may answer them.
    struct Options
    {
        QByteArray method = "GET"; // of every request answered, for the Digest response
        // Off for peers anyone on the network can stand in for (an address a multicast answer
        // named): over plain http a password then goes only as a Digest answer.
        bool basicOverPlainHttp = true;
        // Off for the same peers over https: no request carries Basic before the camera asked for
        // it (a Basic field the request was made with is taken off), and only a 401 that offers
        // Basic alone is answered with it (not one without a challenge, nor one beside a Digest
        // challenge it cannot answer).
        bool basicBeforeChallenge = true;
    };

    DigestAuthorization() = default;
    // Takes the user name and password out of `request`'s address (they never go on the wire
    // from there: Basic travels in the Authorization field the request already has).
    explicit DigestAuthorization(QNetworkRequest& request);
    DigestAuthorization(QNetworkRequest& request, Options options);

    // Names the camera whose requests these are, for ChallengeMemory; requests without a name
    // remember only for the object that answers them.
    static void nameCamera(QNetworkRequest& request, const QString& camera);

    // Starts a new exchange with `request`: once the camera has asked for Digest, the next answer
    // to its last challenge (the count goes up) replaces Basic; once it has asked for Basic, Basic
    // goes at once. Either saves a round trip per fetch.
    void prepare(QNetworkRequest& request);

    // The request to send when `reply` is a 401 to `sent` that may be answered; none when the 401
    // stands (no credentials, another origin, no usable challenge, or an answer of this exchange
    // was refused without the nonce being stale).
    std::optional<QNetworkRequest> answer(const QNetworkRequest& sent, const QNetworkReply& reply);

private:
    QNetworkRequest answeredDigest(QNetworkRequest request, const DigestChallenge& challenge,
                                   quint32 count) const;
    QNetworkRequest answeredBasic(QNetworkRequest request);
    bool basicAllowed(const QUrl& url) const;
    void dropEarlyBasic(QNetworkRequest& request) const;
    std::optional<QNetworkRequest> refused();

    Options options_;
    QUrl origin_;
    QString user_;
    QString password_;
    QString camera_;         // its name in ChallengeMemory
    int answers_ = 0;        // in this exchange
    bool refusable_ = false; // this exchange answered a challenge it received itself
    bool basicSent_ = false; // in this exchange
};
