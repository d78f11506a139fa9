/*
 * These tests drive the Digest authentication code from raw WWW-Authenticate field values to the
 * finished Authorization value. parseChallenges() splits the fields, strongestDigestChallenge()
 * picks one challenge or none, and digestAuthorization() computes the answer from it. The client
 * nonce and the request count are passed in, so an answer can be compared with published examples
 * character for character. The tests share constants but no state, so they can run in any order.
 */
#include "net/digest_challenge.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// RFC 7616, section 3.9.1: the server offers SHA-256 and MD5 with the same nonce.
const QByteArray rfcNonce = "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v";
const QByteArray rfcOpaque = "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS";
// Normally random; fixed here because the response hash covers it, so another value would give
// another response than the expected ones below.
const QByteArray rfcCnonce = "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ";

// Builds one complete challenge that differs from its siblings only in the algorithm. The folds
// leave CRLF and spaces between parameters, and the quoted qop value holds a comma, so a parser
// that splits on bare commas or accepts only single spaces fails here.
QByteArray rfcChallenge(const QByteArray& algorithm)
{
    // Folded over lines as the RFC prints it.
    return "Digest\r\n    realm=\"http-auth@example.org\",\r\n    qop=\"auth, auth-int\",\r\n"
           "    algorithm=" +
           algorithm + ",\r\n    nonce=\"" + rfcNonce + "\",\r\n    opaque=\"" + rfcOpaque + "\"";
}

} // namespace

class TestDigestChallenge : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and data row, and turns any logged warning into a failure,
    // so malformed challenges must be rejected quietly.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void answersTheRfcExample_data()
    {
        QTest::addColumn<QByteArrayList>("fields");
        QTest::addColumn<QByteArray>("algorithm");
        QTest::addColumn<QByteArray>("response");
        QTest::newRow("MD5") << QByteArrayList{rfcChallenge("MD5")} << QByteArray("MD5")
                             << QByteArray("8ca523f5e9506fed4657c9700eebdbec");
        // Both fields, as the RFC's server sends them: the stronger one is answered.
        QTest::newRow("SHA-256")
            << QByteArrayList{rfcChallenge("SHA-256"), rfcChallenge("MD5")} << QByteArray("SHA-256")
            << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
        // The second "Digest" follows a comma just as a parameter would. The parser has to see
        // that it starts a new challenge; otherwise the SHA-256 parameters would be mixed into the
        // MD5 challenge.
        QTest::newRow("SHA-256 last, in one field as Qt joins them")
            << QByteArrayList{rfcChallenge("MD5") + ", " + rfcChallenge("SHA-256")}
            << QByteArray("SHA-256")
            << QByteArray("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1");
    }

    void answersTheRfcExample()
    {
        QFETCH(QByteArrayList, fields);
        QFETCH(QByteArray, algorithm);
        QFETCH(QByteArray, response);
        const std::optional<DigestChallenge> challenge =
            strongestDigestChallenge(parseChallenges(fields));
        QVERIFY(challenge);
        QVERIFY(challenge->qopAuth);
        QVERIFY(!challenge->stale);
        // The whole value is compared, which fixes the order of the parameters and which of them
        // are quoted: algorithm, nc and qop are bare, the others are in quotation marks. The count
        // 1 is written as 00000001.
        QCOMPARE(digestAuthorization(*challenge, QStringLiteral("Mufasa"),
                                     QStringLiteral("Circle of Life"), "GET", "/dir/index.html", 1,
                                     rfcCnonce),
                 "Digest username=\"Mufasa\", realm=\"http-auth@example.org\", "
                 "uri=\"/dir/index.html\", algorithm=" +
                     algorithm + ", nonce=\"" + rfcNonce + "\", nc=00000001, cnonce=\"" +
                     rfcCnonce + "\", qop=auth, response=\"" + response + "\", opaque=\"" +
                     rfcOpaque + "\"");
    }

    // RFC 2617's example (section 3.5), the form most cameras still send: MD5 by default.
    void answersTheRfc2617Example()
    {
        // The field names no algorithm, so md5 must come from the default. The password below has
        // a capital "Of", unlike the one in the RFC 7616 example; the expected hash depends on it.
        const std::optional<DigestChallenge> challenge = strongestDigestChallenge(
            parseChallenges({"Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                             "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                             "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""}));
        QVERIFY(challenge);
        QCOMPARE(challenge->algorithm, DigestChallenge::Algorithm::md5);
        const QByteArray field = digestAuthorization(*challenge, QStringLiteral("Mufasa"),
                                                     QStringLiteral("Circle Of Life"), "GET",
                                                     "/dir/index.html", 1, "0a4f113b");
        QVERIFY2(field.contains("response=\"6629fae49393a05397450978507c4ef1\""), field);
    }

    // In rows where found is false the remaining columns are fillers: the test returns before it
    // fetches them.
    void picksTheChallengeToAnswer_data()
    {
        QTest::addColumn<QByteArrayList>("fields");
        QTest::addColumn<bool>("found");
        // The enum travels as an int; the test casts the parsed algorithm the same way before
        // comparing.
        QTest::addColumn<int>("algorithm");
        QTest::addColumn<QByteArray>("realm");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<bool>("stale");
        using A = DigestChallenge::Algorithm;
        // The parser must keep commas inside quotes, step over Negotiate's token although it ends
        // in "=", and remove the escaping backslashes: r \"x\", y on the wire becomes r "x", y.
        QTest::newRow("commas and escapes inside quotes, other schemes around")
            << QByteArrayList{"Basic realm=\"a, b\", Negotiate abc/+==, Digest "
                              "realm=\"r \\\"x\\\", y\", nonce=\"n,1\", algorithm=MD5"}
            << true << int(A::md5) << QByteArray("r \"x\", y") << QByteArray("n,1") << false;
        // Scheme, parameter names, algorithm and the stale value all ignore case. The session
        // variant wins by strength although it comes second, and "auth" counts wherever it stands
        // in the qop list.
        QTest::newRow("any letter case, stale, SHA-256 session after MD5")
            << QByteArrayList{"DIGEST NONCE=a, Algorithm=md5",
                              "digest nonce=b, algorithm=SHA-256-sess, qop=\"auth-int, auth\", "
                              "stale=TRUE"}
            << true << int(A::sha256Session) << QByteArray() << QByteArray("b") << true;
        // Two rules in one row: of equally strong challenges the earlier is answered (nonce a),
        // and of a repeated parameter the first value stays (realm one).
        QTest::newRow("first among equals")
            << QByteArrayList{"Digest nonce=a, algorithm=SHA-256, realm=one, realm=two",
                              "Digest nonce=b, algorithm=SHA-256"}
            << true << int(A::sha256) << QByteArray("one") << QByteArray("a") << false;
        // The second challenge names no algorithm and so counts as MD5; a stronger algorithm that
        // is not implemented must not hide it.
        QTest::newRow("unknown algorithm skipped")
            << QByteArrayList{"Digest algorithm=SHA-512-256, nonce=x", "Digest nonce=y"} << true
            << int(A::md5) << QByteArray() << QByteArray("y") << false;
        // A qop list without "auth" cannot be answered. That differs from having no qop at all,
        // which selects the older form tested below.
        QTest::newRow("auth-int only") << QByteArrayList{"Digest nonce=z, qop=auth-int"} << false
                                       << 0 << QByteArray() << QByteArray() << false;
        QTest::newRow("no nonce") << QByteArrayList{"Digest realm=cam"} << false << 0
                                  << QByteArray() << QByteArray() << false;
        QTest::newRow("Basic only") << QByteArrayList{"Basic realm=\"cam\""} << false << 0
                                    << QByteArray() << QByteArray() << false;
        // The open quote swallows the word Digest, and the second field has only empty elements;
        // neither may yield a challenge.
        QTest::newRow("garbage") << QByteArrayList{"\"unterminated, =, Digest", ", ,"} << false << 0
                                 << QByteArray() << QByteArray() << false;
    }

    void picksTheChallengeToAnswer()
    {
        QFETCH(QByteArrayList, fields);
        QFETCH(bool, found);
        const std::optional<DigestChallenge> challenge =
            strongestDigestChallenge(parseChallenges(fields));
        QCOMPARE(bool(challenge), found);
        // Without a challenge there is nothing to dereference below.
        if (!found)
            return;
        QFETCH(int, algorithm);
        QFETCH(QByteArray, realm);
        QFETCH(QByteArray, nonce);
        QFETCH(bool, stale);
        QCOMPARE(int(challenge->algorithm), algorithm);
        QCOMPARE(challenge->realm, realm);
        QCOMPARE(challenge->nonce, nonce);
        QCOMPARE(challenge->stale, stale);
    }

    void answerFormsFollowTheChallenge()
    {
        // No qop offered: RFC 2069's form, without count or client nonce.
        DigestChallenge legacy;
        legacy.realm = "cam";
        legacy.nonce = "abc";
        legacy.qopAuth = false;
        // A count of 7 and a client nonce are handed over all the same; without qop neither may
        // appear in the answer.
        const QByteArray plain = digestAuthorization(legacy, QStringLiteral("admin"),
                                                     QStringLiteral("pw"), "GET", "/", 7, "c");
        QVERIFY2(!plain.contains("nc=") && !plain.contains("cnonce=") && !plain.contains("qop="),
                 plain);

        // Quotes in names are escaped; the count is eight hexadecimal digits; userhash hides
        // the name.
        DigestChallenge challenge = legacy;
        // The copy keeps realm and nonce, so only the offered qop separates this answer from the
        // plain one.
        challenge.qopAuth = true;
        // 26 is 1a in hexadecimal, so the field must read nc=0000001a. A small decimal count would
        // look the same in both bases and prove nothing.
        const QByteArray quoted = digestAuthorization(challenge, QStringLiteral("a\"b\\c"),
                                                      QStringLiteral("pw"), "GET", "/", 26, "c");
        QVERIFY2(quoted.startsWith("Digest username=\"a\\\"b\\\\c\""), quoted);
        QVERIFY2(quoted.contains(", nc=0000001a,"), quoted);
        challenge.userhash = true;
        // The name must be missing from the entire value, not just from the username parameter, so
        // the check searches all of it.
        const QByteArray hidden = digestAuthorization(challenge, QStringLiteral("admin"),
                                                      QStringLiteral("pw"), "GET", "/", 1, "c");
        QVERIFY2(!hidden.contains("admin") && hidden.contains("userhash=true"), hidden);
    }

    void clientNoncesAreFresh()
    {
        // Two calls in a row must differ; a repeated client nonce would let equal requests with
        // equal counts produce equal responses.
        const QByteArray first = freshClientNonce();
        QCOMPARE(first.size(), 32);
        QVERIFY(first != freshClientNonce());
    }
};

VARNO_TEST_GUILESS_MAIN(TestDigestChallenge)
#include "test_digest_challenge.moc"
