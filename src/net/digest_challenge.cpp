#include "net/digest_challenge.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

using Algorithm = DigestChallenge::Algorithm;

bool isTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A cursor over one field value, after RFC 7235's grammar.
class ChallengeReader
{
public:
    explicit ChallengeReader(QByteArrayView text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    void step() { ++pos_; }
    char peek() const { return atEnd() ? '\0' : text_[pos_]; }

    // Folded lines count as space.
    void skipSpace()
    {
        while (!atEnd() && isSpace(peek()))
            ++pos_;
    }

    void skipSpaceAndCommas()
    {
        while (!atEnd() && (isSpace(peek()) || peek() == ','))
            ++pos_;
    }

    QByteArray token()
    {
        const qsizetype start = pos_;
        while (!atEnd() && isTokenChar(peek()))
            ++pos_;
        return text_.sliced(start, pos_ - start).toByteArray();
    }

    // A token, or any run up to space or comma, which lenient servers send unquoted.
    QByteArray bareValue()
    {
        const qsizetype start = pos_;
        while (!atEnd() && peek() != ',' && !isSpace(peek()))
            ++pos_;
        return text_.sliced(start, pos_ - start).toByteArray();
    }

    // After the opening quote; an unterminated string runs to the end.
    QByteArray quoted()
    {
        ++pos_;
        QByteArray value;
        while (!atEnd() && peek() != '"') {
            if (peek() == '\\' && pos_ + 1 < text_.size())
                ++pos_;
            value += text_[pos_++];
        }
        if (!atEnd())
            ++pos_;
        return value;
    }

    // A token68 (such as Negotiate's blob) right after a scheme, consumed when one stands there
    // alone up to the next comma.
    bool skipToken68()
    {
        const qsizetype start = pos_;
        while (!atEnd() && (isTokenChar(peek()) || peek() == '/'))
            ++pos_;
        const bool some = pos_ > start;
        while (!atEnd() && peek() == '=')
            ++pos_;
        skipSpace();
        if (some && (atEnd() || peek() == ','))
            return true;
        pos_ = start;
        return false;
    }

    void skipPastComma()
    {
        while (!atEnd() && peek() != ',') {
            if (peek() == '"')
                quoted();
            else
                ++pos_;
        }
    }

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
};

void readField(QByteArrayView field, QList<AuthChallenge>& challenges)
{
    ChallengeReader reader(field);
    qsizetype current = -1; // the challenge the parameters belong to
    for (;;) {
        reader.skipSpaceAndCommas();
        if (reader.atEnd())
            return;
        const QByteArray name = reader.token();
        if (name.isEmpty()) {
            reader.skipPastComma();
            continue;
        }
        reader.skipSpace();
        if (reader.peek() != '=') {
            challenges.append({name.toLower(), {}});
            current = challenges.size() - 1;
            reader.skipToken68();
            continue;
        }
        reader.step();
        reader.skipSpace();
        const QByteArray value = reader.peek() == '"' ? reader.quoted() : reader.bareValue();
        // A repeated parameter makes the challenge invalid (RFC 7235); the first one is kept.
        if (current >= 0 && !challenges[current].parameters.contains(name.toLower()))
            challenges[current].parameters.insert(name.toLower(), value);
    }
}

std::optional<Algorithm> algorithmNamed(const QByteArray& name)
{
    const QByteArray lower = name.toLower();
    if (lower.isEmpty() || lower == "md5")
        return Algorithm::md5;
    if (lower == "md5-sess")
        return Algorithm::md5Session;
    if (lower == "sha-256")
        return Algorithm::sha256;
    if (lower == "sha-256-sess")
        return Algorithm::sha256Session;
    return std::nullopt;
}

QByteArray algorithmName(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::md5:
        return "MD5";
    case Algorithm::md5Session:
        return "MD5-sess";
    case Algorithm::sha256:
        return "SHA-256";
    case Algorithm::sha256Session:
        return "SHA-256-sess";
    }
    return {};
}

int strength(Algorithm algorithm)
{
    return algorithm == Algorithm::sha256 || algorithm == Algorithm::sha256Session ? 2 : 1;
}

bool isTrue(const QByteArray& value)
{
    return value.compare("true", Qt::CaseInsensitive) == 0;
}

std::optional<DigestChallenge> digestChallenge(const AuthChallenge& challenge)
{
    if (challenge.scheme != "digest")
        return std::nullopt;
    const QHash<QByteArray, QByteArray>& parameters = challenge.parameters;
    const std::optional<Algorithm> algorithm = algorithmNamed(parameters.value("algorithm"));
    const QByteArray nonce = parameters.value("nonce");
    if (!algorithm || nonce.isEmpty())
        return std::nullopt;
    DigestChallenge digest;
    digest.algorithm = *algorithm;
    digest.realm = parameters.value("realm");
    digest.nonce = nonce;
    if (parameters.contains("opaque"))
        digest.opaque = parameters.value("opaque");
    if (parameters.contains("qop")) {
        bool auth = false;
        for (const QByteArray& option : parameters.value("qop").split(','))
            auth = auth || option.trimmed().compare("auth", Qt::CaseInsensitive) == 0;
        if (!auth)
            return std::nullopt; // "auth-int" alone
        digest.qopAuth = true;
    } else {
        digest.qopAuth = false;
    }
    digest.stale = isTrue(parameters.value("stale"));
    digest.userhash = isTrue(parameters.value("userhash"));
    return digest;
}

QByteArray hashHex(Algorithm algorithm, const QByteArray& text)
{
    return QCryptographicHash::hash(text, strength(algorithm) == 2 ? QCryptographicHash::Sha256
                                                                   : QCryptographicHash::Md5)
        .toHex();
}

// The value as an RFC 7230 quoted-string.
QByteArray quotedString(const QByteArray& value)
{
    QByteArray text = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    return text + '"';
}

} // namespace

QList<AuthChallenge> parseChallenges(const QList<QByteArray>& fieldValues)
{
    QList<AuthChallenge> challenges;
    for (const QByteArray& value : fieldValues)
        readField(value, challenges);
    return challenges;
}

std::optional<DigestChallenge> strongestDigestChallenge(const QList<AuthChallenge>& challenges)
{
    std::optional<DigestChallenge> best;
    for (const AuthChallenge& challenge : challenges) {
        const std::optional<DigestChallenge> digest = digestChallenge(challenge);
        if (digest && (!best || strength(digest->algorithm) > strength(best->algorithm)))
            best = digest;
    }
    return best;
}

QByteArray digestAuthorization(const DigestChallenge& challenge, const QString& user,
                               const QString& password, QByteArrayView method,
                               const QByteArray& uri, quint32 count, const QByteArray& cnonce)
{
    const Algorithm algorithm = challenge.algorithm;
    const QByteArray nc = QByteArray::number(count, 16).rightJustified(8, '0');
    QByteArray ha1 =
        hashHex(algorithm, user.toUtf8() + ':' + challenge.realm + ':' + password.toUtf8());
    if (algorithm == Algorithm::md5Session || algorithm == Algorithm::sha256Session)
        ha1 = hashHex(algorithm, ha1 + ':' + challenge.nonce + ':' + cnonce);
    const QByteArray ha2 = hashHex(algorithm, method.toByteArray() + ':' + uri);
    const QByteArray response = challenge.qopAuth
                                    ? hashHex(algorithm, ha1 + ':' + challenge.nonce + ':' + nc +
                                                             ':' + cnonce + ":auth:" + ha2)
                                    : hashHex(algorithm, ha1 + ':' + challenge.nonce + ':' + ha2);
    const QByteArray username = challenge.userhash
                                    ? hashHex(algorithm, user.toUtf8() + ':' + challenge.realm)
                                    : user.toUtf8();

    QByteArray field = "Digest username=" + quotedString(username) +
                       ", realm=" + quotedString(challenge.realm) + ", uri=" + quotedString(uri) +
                       ", algorithm=" + algorithmName(algorithm) +
                       ", nonce=" + quotedString(challenge.nonce);
    if (challenge.qopAuth)
        field += ", nc=" + nc + ", cnonce=" + quotedString(cnonce) + ", qop=auth";
    field += ", response=" + quotedString(response);
    if (challenge.opaque)
        field += ", opaque=" + quotedString(*challenge.opaque);
    if (challenge.userhash)
        field += ", userhash=true";
    return field;
}

QByteArray freshClientNonce()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
}
