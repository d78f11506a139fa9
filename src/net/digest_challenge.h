#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// HTTP Digest authorisation (RFC 7616) as plain functions: reading challenges and writing the
// answer. No network and no state; DigestAuthorization keeps the state of one camera. Any thread.

// One challenge of a WWW-Authenticate field (RFC 7235): the scheme and parameter names in lower
// case, quoted values with their escapes undone.
struct AuthChallenge
{
    QByteArray scheme;
    QHash<QByteArray, QByteArray> parameters;
};

// Every challenge of the given field values, in order. One value may hold several challenges
// separated by commas (Qt joins repeated fields that way); a comma inside a quoted string belongs
// to the value. What does not parse is skipped.
QList<AuthChallenge> parseChallenges(const QList<QByteArray>& fieldValues);

struct DigestChallenge
{
    enum class Algorithm { md5, md5Session, sha256, sha256Session };

    Algorithm algorithm = Algorithm::md5;
    QByteArray realm;
    QByteArray nonce;
    std::optional<QByteArray> opaque;
    bool qopAuth = true; // false: the server offered no qop, the answer takes RFC 2069's form
    bool stale = false;
    bool userhash = false;
};

// The Digest challenge to answer among `challenges`: the strongest algorithm this code knows
// (SHA-256 before MD5, the first offered among equals), with qop "auth" when a qop is offered.
// None when no Digest challenge can be answered (SHA-512-256, only "auth-int", no nonce).
std::optional<DigestChallenge> strongestDigestChallenge(const QList<AuthChallenge>& challenges);

// The Authorization field value that answers `challenge` for a request with `method` and request
// target `uri` (as sent on the request line). `count` is the nonce count, starting at 1 for each
// nonce; `cnonce` is the client's nonce, fresh for every answer.
QByteArray digestAuthorization(const DigestChallenge& challenge, const QString& user,
                               const QString& password, QByteArrayView method,
                               const QByteArray& uri, quint32 count, const QByteArray& cnonce);

// A client nonce from the system's random source.
QByteArray freshClientNonce();
