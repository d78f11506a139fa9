#pragma once

#include "support/http_test_server.h"

#include <QByteArray>
#include <QHash>
#include <QList>

#include <optional>

// Digest authorisation (RFC 7616, qop "auth") for HttpTestServer, checked for real: an answer
// passes only when its response hash, recomputed here from the password, matches, its nonce is
// one this guard issued and still honours, its uri is the request's target and its nonce count
// is above the last one seen for that nonce. Everything else gets a 401 with fresh challenges.
// It shares nothing with the client's code, so a fault on one side is not mirrored on the other.
//
// Use: server.setGuard([&guard](const auto& request) { return guard.check(request); }).
class DigestGuard
{
public:
    struct Options
    {
        QByteArray user;
        QByteArray password;
        QByteArray realm = "cameras@127.0.0.1";
        // One challenge per algorithm ("MD5", "SHA-256"), in this order.
        QList<QByteArray> algorithms{"MD5"};
        // All challenges in one WWW-Authenticate header instead of one header each.
        bool oneHeader = false;
        // The first correct answer is refused as stale: its nonce is retired and new challenges
        // carry stale=true.
        bool staleOnce = false;
    };

    struct Answer
    {
        QByteArray algorithm;
        QByteArray nonce;
        int count = 0;
    };

    explicit DigestGuard(Options options);

    // None when the request carries a correct answer; else the 401 to send.
    std::optional<HttpTestServer::Response> check(const HttpTestServer::Request& request);

    // Answers that were let through, in order.
    QList<Answer> accepted() const { return accepted_; }
    // Digest answers that were refused (stale ones included).
    int refused() const { return refused_; }
    int staleChallenges() const { return staleSent_ ? 1 : 0; }

private:
    HttpTestServer::Response challenge(bool stale);
    bool verifies(const HttpTestServer::Request& request, QByteArray* nonce, Answer* answer) const;

    Options options_;
    QHash<QByteArray, int> lastCount_; // honoured nonces and the last count seen for each
    QList<Answer> accepted_;
    int refused_ = 0;
    bool staleSent_ = false;
};
