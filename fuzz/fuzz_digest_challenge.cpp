// The WWW-Authenticate fields of a 401, one field value per line of the input, as any server may
// send them. Whatever they hold: schemes and parameter names come out in lower case, a challenge
// picked to answer has a nonce, and the answer written for it reads back, through the same
// reader, as the realm, nonce, opaque value and uri it was written with.
#include "fuzz_support.h"
#include "net/digest_challenge.h"

namespace {

const QByteArray cnonce = "0a4f113b";
const QByteArray uri = "/onvif/device_service?a=\"b\"\\";

bool isLowerCase(const QByteArray& text)
{
    return text == text.toLower();
}

void checkChallenges(const QList<AuthChallenge>& challenges)
{
    for (const AuthChallenge& challenge : challenges) {
        fuzz::require(!challenge.scheme.isEmpty() && isLowerCase(challenge.scheme),
                      "a scheme is a lower-case token");
        for (auto it = challenge.parameters.cbegin(); it != challenge.parameters.cend(); ++it)
            fuzz::require(!it.key().isEmpty() && isLowerCase(it.key()),
                          "parameter names are lower-case tokens");
    }
}

void checkAnswerReadsBack(const DigestChallenge& challenge)
{
    const QByteArray answer = digestAuthorization(challenge, QStringLiteral("admin"),
                                                  QStringLiteral("pa\"ss"), "POST", uri, 1, cnonce);
    const QList<AuthChallenge> read = parseChallenges({answer});
    fuzz::require(read.size() == 1 && read.first().scheme == "digest",
                  "the answer is one Digest field");
    const QHash<QByteArray, QByteArray>& parameters = read.first().parameters;
    fuzz::require(parameters.value("realm") == challenge.realm, "the realm reads back");
    fuzz::require(parameters.value("nonce") == challenge.nonce, "the nonce reads back");
    fuzz::require(parameters.value("uri") == uri, "the uri reads back");
    fuzz::require(parameters.contains("opaque") == challenge.opaque.has_value() &&
                      (!challenge.opaque || parameters.value("opaque") == *challenge.opaque),
                  "the opaque value reads back");
    fuzz::require(!challenge.qopAuth ||
                      (parameters.value("qop") == "auth" && parameters.value("cnonce") == cnonce &&
                       parameters.value("nc") == "00000001"),
                  "qop, cnonce and nonce count read back");
    fuzz::require(parameters.value("response").size() ==
                      (challenge.algorithm == DigestChallenge::Algorithm::md5 ||
                               challenge.algorithm == DigestChallenge::Algorithm::md5Session
                           ? 32
                           : 64),
                  "the response is one hash in hex");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzz::bytesOf(data, size).toByteArray().split('\n');
    const QList<AuthChallenge> challenges = parseChallenges(fields);
    checkChallenges(challenges);
    if (const std::optional<DigestChallenge> picked = strongestDigestChallenge(challenges)) {
        fuzz::require(!picked->nonce.isEmpty(), "a picked challenge has a nonce");
        checkAnswerReadsBack(*picked);
    }
    return 0;
}
