#include "onvif/camera_setup.h"
#include "onvif/soap_envelope.h"
#include "onvif/soap_xml.h"
#include "support/fake_onvif_device.h"
#include "support/http_test_server.h"
#include "support/manual_delays.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

Q_DECLARE_METATYPE(CameraSource)
Q_DECLARE_METATYPE(HttpTestServer::Response)

namespace {

FakeOnvifDevice::Options twoProfiles(const QString& streamHost = QStringLiteral("127.0.0.1"))
{
    FakeOnvifDevice::Options options;
    options.profiles = {
        {QStringLiteral("sub"), QSize(640, 360),
         QStringLiteral("rtsp://%1:554/Streaming/102").arg(streamHost), false},
        {QStringLiteral("main"), QSize(1920, 1080),
         QStringLiteral("rtsp://%1:554/Streaming/101").arg(streamHost), true},
    };
    return options;
}

struct Outcome
{
    std::optional<CameraSource> camera;
    bool otherHost = false;
    QString failure;
};

Outcome runSetup(const QUrl& device, const QString& user, const QString& password,
                 const QString& name = QStringLiteral("Front Door"),
                 DelayFactory delays = realDelays(), std::function<void()> whileWaiting = {})
{
    OnvifCameraSetup setup(device, user, password, name, std::move(delays));
    Outcome outcome;
    bool done = false;
    QObject::connect(&setup, &OnvifCameraSetup::finished,
                     [&](const CameraSource& camera, bool otherHost) {
                         outcome.camera = camera;
                         outcome.otherHost = otherHost;
                         done = true;
                     });
    QObject::connect(&setup, &OnvifCameraSetup::failed, [&](const QString& message) {
        outcome.failure = message;
        done = true;
    });
    setup.start();
    if (whileWaiting)
        whileWaiting();
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        outcome.failure = QStringLiteral("(no end)");
    return outcome;
}

} // namespace

class TestOnvifClient : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void readerRefuses_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("document type with entities")
            << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaaaa\">"
                          "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                          "<e><Body>&b;</Body></e>");
        QTest::newRow("document type alone")
            << QByteArray("<!DOCTYPE Envelope SYSTEM \"file:///etc/passwd\"><Envelope/>");
        QTest::newRow("past the ceiling")
            << (QByteArray("<Envelope><Body>") + QByteArray(soapAnswerCeiling, 'x') +
                "</Body></Envelope>");
        QTest::newRow("nested too deep")
            << (QByteArray("<a>").repeated(100) + QByteArray("</a>").repeated(100));
        QTest::newRow("not well-formed") << QByteArray("<Envelope><Body></Envelope>");
        QTest::newRow("two roots") << QByteArray("<a/><b/>");
        QTest::newRow("empty") << QByteArray();
    }

    void readerRefuses()
    {
        QFETCH(QByteArray, document);
        QVERIFY(!readXml(document, soapAnswerCeiling));
    }

    void readerReadsAnEnvelope()
    {
        const auto envelope = readXml(
            "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:t=\"urn:t\">"
            "<s:Body><s:Fault><s:Code><s:Value>s:Sender</s:Value><s:Subcode>"
            "<s:Value>ter:NotAuthorized</s:Value></s:Subcode></s:Code><s:Reason>"
            "<s:Text>no &amp; no</s:Text></s:Reason></s:Fault></s:Body></s:Envelope>",
            soapAnswerCeiling);
        QVERIFY(envelope);
        const auto fault = soapFault(*envelope);
        QVERIFY(fault);
        QCOMPARE(fault->codes, (QStringList{"s:Sender", "ter:NotAuthorized"}));
        QCOMPARE(fault->reason, QStringLiteral("no & no"));
        QVERIFY(fault->refusesCredentials());
    }

    // The example of ONVIF's programmer's guide.
    void passwordDigestOfTheProfile()
    {
        QCOMPARE(passwordDigest(QByteArray::fromBase64("LKqI6G/AikKCQrN0zqZFlg=="),
                                QStringLiteral("2010-09-16T07:50:45Z"),
                                QStringLiteral("userpassword")),
                 QByteArray("tuOSpGlFlIXsozq4HFNeeGeFLEI="));
    }

    void envelopeIsSignedWithAFreshNonce()
    {
        const auto sign = [] {
            return soapEnvelope(
                [](QXmlStreamWriter&) {},
                UsernameToken{"u", "p", QDateTime::currentDateTimeUtc(), freshNonce()});
        };
        const auto first = readXml(sign(), soapAnswerCeiling);
        const auto second = readXml(sign(), soapAnswerCeiling);
        QVERIFY(first && second);
        const auto nonceOf = [](const XmlElement& e) { return e.descendant(u"Nonce")->text; };
        QVERIFY(nonceOf(*first) != nonceOf(*second));
        QVERIFY(first->descendant(u"Created")->text.endsWith(u'Z'));
    }

    void typedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("device");
        QTest::newRow("host") << "192.168.1.64"
                              << "http://192.168.1.64/onvif/device_service";
        QTest::newRow("host and port") << " cam.local:8080 "
                                       << "http://cam.local:8080/onvif/device_service";
        QTest::newRow("full address") << "https://10.0.0.5:8443/onvif/dev"
                                      << "https://10.0.0.5:8443/onvif/dev";
        QTest::newRow("rtsp") << "rtsp://10.0.0.5/stream"
                              << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "";
        QTest::newRow("blank") << "  "
                               << "";
    }

    void typedAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, device);
        const auto address = deviceAddressFromTyped(typed);
        QCOMPARE(address ? address->toString() : QString(), device);
    }

    // The largest profile streams, the smallest goes to the grid, both with the password; every
    // signed request carried a valid token with a nonce of its own.
    void addsTheCameraWithBothAddresses_data()
    {
        QTest::addColumn<bool>("capabilitiesOnly");
        QTest::addColumn<qint64>("clockOffset");
        QTest::newRow("services") << false << qint64(0);
        QTest::newRow("capabilities") << true << qint64(0);
        QTest::newRow("clock 90 minutes ahead") << false << qint64(90 * 60);
        QTest::newRow("clock 90 minutes behind") << false << qint64(-90 * 60);
    }

    void addsTheCameraWithBothAddresses()
    {
        QFETCH(bool, capabilitiesOnly);
        QFETCH(qint64, clockOffset);
        FakeOnvifDevice::Options options = twoProfiles();
        options.capabilitiesOnly = capabilitiesOnly;
        options.clockOffsetSeconds = clockOffset;
        FakeOnvifDevice device(options);

        const Outcome outcome = runSetup(device.deviceService(), "admin", "s3cret");
        QCOMPARE(outcome.failure, QString());
        QVERIFY(outcome.camera);
        QCOMPARE(outcome.camera->kind, SourceKind::ffmpeg);
        QCOMPARE(outcome.camera->name, QStringLiteral("Front Door"));
        QCOMPARE(outcome.camera->url,
                 QStringLiteral("rtsp://admin:s3cret@127.0.0.1:554/Streaming/101"));
        QCOMPARE(outcome.camera->gridURL,
                 QStringLiteral("rtsp://admin:s3cret@127.0.0.1:554/Streaming/102"));
        QVERIFY(outcome.camera->onvif);
        QCOMPARE(outcome.camera->onvif->device, device.deviceService().toString());
        QCOMPARE(outcome.camera->onvif->profile, QStringLiteral("main"));
        QVERIFY(outcome.camera->onvif->ptz);
        QVERIFY(!outcome.otherHost);
        QCOMPARE(device.refusedNonces(), 0);
        for (const auto& operation : device.operations()) {
            QVERIFY2(operation.signedOk || operation.name == u"GetSystemDateAndTime",
                     qPrintable(operation.name));
            QVERIFY(operation.authorization.isEmpty());
        }
        QVERIFY(device.operationNames().contains(QStringLiteral("GetStreamUri")));
    }

    void typedAddressIsNamedByTheDevice()
    {
        FakeOnvifDevice::Options options = twoProfiles();
        options.profiles.removeFirst();
        FakeOnvifDevice device(options);
        const Outcome outcome = runSetup(device.deviceService(), "admin", "s3cret", QString());
        QVERIFY(outcome.camera);
        QCOMPARE(outcome.camera->name, QStringLiteral("Acme Dome 4"));
        QCOMPARE(outcome.camera->gridURL, QString());
    }

    void refusedPassword_data()
    {
        QTest::addColumn<bool>("failedAuthentication");
        QTest::newRow("ter:NotAuthorized, 400") << false;
        QTest::newRow("wsse:FailedAuthentication, 500") << true;
    }

    void refusedPassword()
    {
        QFETCH(bool, failedAuthentication);
        FakeOnvifDevice::Options options = twoProfiles();
        options.failedAuthenticationFault = failedAuthentication;
        FakeOnvifDevice device(options);
        const Outcome outcome = runSetup(device.deviceService(), "admin", "wrong");
        QCOMPARE(outcome.failure, QStringLiteral("The camera refused the user name or password."));
    }

    // "@:/%" in the password reach the camera's digest and come back out of the stored address.
    void passwordWithReservedCharacters()
    {
        const QString password = QStringLiteral("p@ss:w/rd%41");
        FakeOnvifDevice::Options options = twoProfiles();
        options.user = QStringLiteral("ad:min");
        options.password = password;
        FakeOnvifDevice device(options);
        const Outcome outcome = runSetup(device.deviceService(), options.user, password);
        QCOMPARE(outcome.failure, QString());
        const QUrl stored(outcome.camera->url, QUrl::StrictMode);
        QVERIFY(stored.isValid());
        QCOMPARE(stored.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(stored.path(), QStringLiteral("/Streaming/101"));
        QCOMPARE(QUrl::fromPercentEncoding(stored.userName(QUrl::FullyEncoded).toUtf8()),
                 options.user);
        QCOMPARE(QUrl::fromPercentEncoding(stored.password(QUrl::FullyEncoded).toUtf8()), password);
        QCOMPARE(QUrl::fromPercentEncoding(
                     QUrl(outcome.camera->gridURL).password(QUrl::FullyEncoded).toUtf8()),
                 password);
    }

    // The device names another host for its services and its stream: the services are still
    // asked at its own address, and the stream goes without the password.
    void anotherHostGetsNoCredentials()
    {
        FakeOnvifDevice::Options options = twoProfiles(QStringLiteral("192.0.2.9"));
        options.serviceHost = QStringLiteral("192.0.2.7");
        FakeOnvifDevice device(options);
        const Outcome outcome = runSetup(device.deviceService(), "admin", "s3cret");
        QCOMPARE(outcome.failure, QString());
        QVERIFY(outcome.otherHost);
        QCOMPARE(outcome.camera->url, QStringLiteral("rtsp://192.0.2.9:554/Streaming/101"));
        QCOMPARE(outcome.camera->gridURL, QStringLiteral("rtsp://192.0.2.9:554/Streaming/102"));
    }

    void digestChallengeOnPostIsAnswered()
    {
        FakeOnvifDevice::Options options = twoProfiles();
        options.digest = DigestGuard::Options{"admin", "s3cret"};
        options.digest->algorithms = {"SHA-256"};
        FakeOnvifDevice device(options);
        const Outcome outcome = runSetup(device.deviceService(), "admin", "s3cret");
        QCOMPARE(outcome.failure, QString());
        QVERIFY(outcome.camera);
        for (const auto& operation : device.operations())
            QVERIFY(operation.authorization.startsWith("Digest "));
    }

    void basicIsNeverAnsweredOverPlainHttp()
    {
        FakeOnvifDevice::Options options = twoProfiles();
        options.basicOnly = true;
        FakeOnvifDevice device(options);
        const Outcome outcome = runSetup(device.deviceService(), "admin", "s3cret");
        QCOMPARE(outcome.failure, QStringLiteral("The camera refused the user name or password."));
        QVERIFY(device.operations().isEmpty());
        QVERIFY(!device.requests().isEmpty());
        for (const auto& request : device.requests())
            QCOMPARE(request.header("Authorization"), QByteArray());
    }

    void failures_data()
    {
        QTest::addColumn<HttpTestServer::Response>("response");
        QTest::addColumn<QString>("failure");
        QTest::newRow("web page") << HttpTestServer::body(200, "<html><body>hi</body></html>",
                                                          "text/html")
                                  << "The camera answered, but not as an ONVIF camera.";
        QTest::newRow("not found")
            << HttpTestServer::body(404, "") << "The camera answered, but not as an ONVIF camera.";
        QTest::newRow("document type")
            << HttpTestServer::body(200, "<!DOCTYPE x><Envelope/>", "application/soap+xml")
            << "The camera answered, but not as an ONVIF camera.";
        QTest::newRow("endless answer")
            << HttpTestServer::body(200, QByteArray(soapAnswerCeiling + 10, ' '),
                                    "application/soap+xml")
            << "The camera answered, but not as an ONVIF camera.";
        QTest::newRow("connection reset")
            << HttpTestServer::reset() << "The camera did not answer.";
    }

    void failures()
    {
        QFETCH(HttpTestServer::Response, response);
        QFETCH(QString, failure);
        HttpTestServer server;
        server.setFallback(response);
        QCOMPARE(runSetup(server.url("/onvif/device_service"), "admin", "s3cret").failure, failure);
    }

    void silentCameraDidNotAnswer()
    {
        HttpTestServer server;
        server.setFallback(HttpTestServer::silence());
        ManualDelays delays;
        const Outcome outcome = runSetup(
            server.url("/onvif/device_service"), "admin", "s3cret", "Cam", delays.factory(), [&] {
                QTRY_COMPARE(server.requests().size(), 1);
                QCOMPARE(delays.requested().value(0), OnvifClient::answerTimeout);
                QVERIFY(delays.fireNext());
            });
        QCOMPARE(outcome.failure, QStringLiteral("The camera did not answer."));
    }
};

VARNO_TEST_GUILESS_MAIN(TestOnvifClient)
#include "test_onvif_client.moc"
