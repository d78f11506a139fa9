/*
 * Checks the sentence that httpMessage() returns for an HTTP status, with one table row per code
 * and a single comparison of the whole text. A change of wording therefore has to be made here as
 * well. 401 and 403 share a sentence, 502 to 504 share another, 404 has its own, and the remaining
 * rows expect the generic one.
 */
#include "frames/http_message.h"
#include "support/test_main.h"

#include <QTest>

class TestHttpMessage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void message_data();
    void message();
};

void TestHttpMessage::message_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");

    // arg() puts the row's status into %1, so codes that share a sentence still have to show their
    // own number: row 403 expects "(HTTP 403)".
    const QString notAuthorized =
        "Not authorized (HTTP %1). A token or username/password is needed.";
    const QString unreachable = "The server is up but cannot reach the camera (HTTP %1). Its "
                                "camera service may have stopped.";
    const QString other = "The server returned an error (HTTP %1).";

    QTest::newRow("401") << 401 << notAuthorized.arg(401);
    QTest::newRow("403") << 403 << notAuthorized.arg(403);
    QTest::newRow("404") << 404 << QString("Address not found (HTTP 404).");
    QTest::newRow("502") << 502 << unreachable.arg(502);
    QTest::newRow("503") << 503 << unreachable.arg(503);
    QTest::newRow("504") << 504 << unreachable.arg(504);
    // Neighbours of the special codes fall through to the generic sentence.
    QTest::newRow("400") << 400 << other.arg(400);
    QTest::newRow("402") << 402 << other.arg(402);
    QTest::newRow("405") << 405 << other.arg(405);
    QTest::newRow("418") << 418 << other.arg(418);
    QTest::newRow("500") << 500 << other.arg(500);
    QTest::newRow("501") << 501 << other.arg(501);
    QTest::newRow("505") << 505 << other.arg(505);
    QTest::newRow("304") << 304 << other.arg(304);
    // A number that is no HTTP status is still printed as it is, here "(HTTP -1)".
    QTest::newRow("negative") << -1 << other.arg(-1);
}

void TestHttpMessage::message()
{
    QFETCH(int, status);
    QFETCH(QString, expected);
    QCOMPARE(httpMessage(status), expected);
}

VARNO_TEST_GUILESS_MAIN(TestHttpMessage)
#include "test_http_message.moc"
