/*
 * Plays the server's side of HTTP digest authentication for tests. A request without a digest
 * answer gets a 401 with a fresh nonce; one with an answer is checked against the nonces handed
 * out and the last count accepted for each. check() returns nothing when the request may pass and
 * the response to send otherwise. The nonce table links the steps: challenge() adds to it,
 * verifies() reads it, and check() updates it.
 */
#include "support/digest_guard.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace {

// Everything but SHA-256 is hashed as MD5; verifies() has already turned away algorithms that are
// not in the options.
QByteArray hashed(const QByteArray& algorithm, const QByteArray& text)
{
    const auto kind = algorithm == "SHA-256" ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    return QCryptographicHash::hash(text, kind).toHex();
}

// The parameters of an Authorization header: name=value or name="quoted value".
QHash<QByteArray, QByteArray> parameters(const QByteArray& text)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"re(([A-Za-z0-9_-]+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^\s,]*)))re"));
    QHash<QByteArray, QByteArray> result;
    auto matches = pattern.globalMatch(QString::fromUtf8(text));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Where group 2 took part the value was quoted, even if empty; otherwise it is the bare
        // word in group 3. Backslash escapes are then undone, and a repeated name keeps its last
        // value.
        QString value = match.capturedStart(2) >= 0 ? match.captured(2) : match.captured(3);
        value.replace(QRegularExpression(QStringLiteral(R"(\\(.))")), QStringLiteral("\\1"));
        result.insert(match.captured(1).toLower().toUtf8(), value.toUtf8());
    }
    return result;
}

} // namespace

DigestGuard::DigestGuard(Options options) : options_(std::move(options)) {}

std::optional<HttpTestServer::Response> DigestGuard::check(const HttpTestServer::Request& request)
{
    const QByteArray authorization = request.header("authorization");
    if (!authorization.startsWith("Digest "))
        return challenge(false);
    QByteArray nonce;
    Answer answer;
    if (!verifies(request, &nonce, &answer)) {
        ++refused_;
        return challenge(false);
    }
    // Only a correct answer is called stale, and only once. Its nonce is forgotten, so the client
    // has to answer again with the new one.
    if (options_.staleOnce && !staleSent_) {
        staleSent_ = true;
        ++refused_;
        lastCount_.remove(nonce);
        return challenge(true);
    }
    // Raised only for accepted requests, so repeating a count with the same nonce is refused.
    lastCount_[nonce] = answer.count;
    accepted_.append(answer);
    return std::nullopt;
}

bool DigestGuard::verifies(const HttpTestServer::Request& request, QByteArray* nonce,
                           Answer* answer) const
{
    // Skips the seven characters of "Digest ", which check() has already found there.
    const QHash<QByteArray, QByteArray> given = parameters(request.header("authorization").mid(7));
    const QByteArray algorithm = given.value("algorithm", "MD5");
    *nonce = given.value("nonce");
    bool countOk = false;
    const int count = given.value("nc").toInt(&countOk, 16);
    // The count must be eight hex digits, such as 0000000a for 10, and higher than the last one
    // accepted. Gaps are allowed. A new nonce starts at 0, so its first count is at least 1.
    if (!options_.algorithms.contains(algorithm) || !lastCount_.contains(*nonce) || !countOk ||
        given.value("nc").size() != 8 || count <= lastCount_.value(*nonce) ||
        given.value("username") != options_.user || given.value("realm") != options_.realm ||
        given.value("uri") != request.target || given.value("qop") != "auth" ||
        given.value("cnonce").isEmpty() || given.value("opaque") != "0paque")
        return false;
    const QByteArray ha1 =
        hashed(algorithm, options_.user + ':' + options_.realm + ':' + options_.password);
    const QByteArray ha2 = hashed(algorithm, request.method + ':' + request.target);
    const QByteArray expected = hashed(algorithm, ha1 + ':' + *nonce + ':' + given.value("nc") +
                                                      ':' + given.value("cnonce") + ":auth:" + ha2);
    *answer = Answer{algorithm, *nonce, count};
    return given.value("response") == expected;
}

HttpTestServer::Response DigestGuard::challenge(bool stale)
{
    // Six 32-bit numbers fill the 24 bytes, which become 32 characters of Base64. The table holds
    // this encoded form, as the client sends it back.
    QByteArray nonce(24, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 6);
    nonce = nonce.toBase64();
    lastCount_.insert(nonce, 0);

    HttpTestServer::Headers headers;
    QList<QByteArray> challenges;
    // All algorithms share one nonce, and therefore one count.
    for (const QByteArray& algorithm : std::as_const(options_.algorithms)) {
        // A comma inside a quoted value and an escaped quote, as parsers must expect.
        challenges.append("Digest realm=\"" + options_.realm +
                          "\", qop=\"auth,auth-int\", algorithm=" + algorithm + ", nonce=\"" +
                          nonce + "\", opaque=\"0paque\"" + (stale ? ", stale=true" : "") +
                          ", domain=\"/a,b \\\"c\\\"\"");
    }
    if (options_.oneHeader) {
        headers.append({"WWW-Authenticate", challenges.join(", ")});
    } else {
        for (const QByteArray& challenge : std::as_const(challenges))
            headers.append({"WWW-Authenticate", challenge});
    }
    return HttpTestServer::body(401, "Authorization required.\n", "text/plain", headers);
}
