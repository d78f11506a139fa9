/*
 * Checks the fake Home Assistant server with a real HTTP client: the camera proxy must stream JPEG
 * pictures to a request with a valid credential and answer 401 to one without. Each row starts its
 * own fake with one camera, sends a single request and gathers the body as it arrives.
 */
#include "support/fake_home_assistant.h"
#include "support/test_main.h"

#include <QImage>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The stream pipelines' tests rely on the fake's MJPEG proxy; it must serve what a camera would.
class TestFakeHomeAssistant : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }
    void proxyStreamsPictures_data();
    void proxyStreamsPictures();

private:
    // Builds one entity in the shape of a Home Assistant state; the attributes carry the camera's
    // own access token.
    static QJsonObject state(const QString& id, const QJsonObject& attributes)
    {
        return {{"entity_id", id}, {"state", "streaming"}, {"attributes", attributes}};
    }
};

// Either credential is enough by itself: the bearer token in the header or the entity's token in
// the query.
void TestFakeHomeAssistant::proxyStreamsPictures_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("status");

    QTest::newRow("bearer") << QByteArray("Bearer test-token") << "" << 200;
    QTest::newRow("entity token") << QByteArray() << "token=f00d" << 200;
    QTest::newRow("none") << QByteArray() << "" << 401;
    QTest::newRow("wrong entity token") << QByteArray() << "token=bad" << 401;
}

void TestFakeHomeAssistant::proxyStreamsPictures()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QString, query);
    QFETCH(int, status);
    FakeHomeAssistant fake;
    QVERIFY(fake.listen());
    // The token f00d is what the "entity token" row sends and the "wrong entity token" row misses.
    fake.setStates({state("camera.porch", {{"access_token", "f00d"}})});
    // A short period, so that several pictures arrive quickly.
    fake.setFramePeriod(5ms);

    QUrl url = fake.baseURL();
    url.setPath("/api/camera_proxy_stream/camera.porch");
    url.setQuery(query);
    QNetworkRequest request(url);
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    QByteArray body;
    // The stream has no end to wait for, so the body is collected piece by piece.
    connect(reply.get(), &QNetworkReply::readyRead, this, [&] { body += reply->readAll(); });
    if (status == 200) {
        // FF D8 opens each JPEG. Once the third has arrived the two before it are complete, so a
        // whole picture can be looked for below.
        QTRY_VERIFY(body.count("\xff\xd8") >= 3);
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        // Only the start is compared, since the multipart type is followed by its boundary
        // parameter.
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader)
                    .toString()
                    .startsWith("multipart/x-mixed-replace"));
        QVERIFY(body.startsWith("--frame\r\nContent-Type: image/jpeg\r\n"));
        QVERIFY(body.contains(FakeHomeAssistant::picture(1)));
        QVERIFY(!QImage::fromData(FakeHomeAssistant::picture(0), "JPG").isNull());
    } else {
        // A refusal, unlike the stream, finishes by itself.
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    }
}

VARNO_TEST_GUILESS_MAIN(TestFakeHomeAssistant)
#include "test_fake_home_assistant.moc"
