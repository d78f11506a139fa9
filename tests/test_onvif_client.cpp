#include "onvif/camera_setup.h"
#include "onvif/discovery.h"
#include "onvif/onvif_messages.h"
#include "onvif/soap_envelope.h"
#include "onvif/soap_xml.h"
#include "support/fake_onvif_device.h"
#include "support/http_test_server.h"
#include "support/manual_delays.h"
#include "support/test_main.h"
#include "support/tls_front.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslConfiguration>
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

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory aside for a while, so the resident size counts what was
// ever allocated. Its allocator's hooks count what is held at once instead.
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
}

thread_local bool counting = false;
thread_local qint64 heldBytes = 0;
thread_local qint64 peakBytes = 0;

void countMalloc(const volatile void*, size_t size)
{
    if (counting) {
        heldBytes += qint64(size);
        peakBytes = std::max(peakBytes, heldBytes);
    }
}

void countFree(const volatile void* pointer)
{
    if (counting && pointer)
        heldBytes -= qint64(__sanitizer_get_allocated_size(pointer));
}

// The most this thread held on the heap above what it held before, while `work` ran, in KiB;
// -1 when that cannot be told.
qint64 peakHeapGrowthKib(const std::function<void()>& work)
{
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(countMalloc, countFree) != 0;
    if (!installed)
        return -1;
    heldBytes = peakBytes = 0;
    counting = true;
    work();
    counting = false;
    return peakBytes / 1024;
}
#else
// A field of /proc/self/status in KiB; -1 when there is none.
qint64 statusKib(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// How far the resident size rose above where it was while `work` ran, in KiB; -1 when the
// kernel cannot say.
qint64 peakHeapGrowthKib(const std::function<void()>& work)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // "5" resets the peak (VmHWM) to the present resident size.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        return -1;
    clear.close();
    const qint64 before = statusKib("VmRSS");
    work();
    const qint64 peak = statusKib("VmHWM");
    return before < 0 || peak < 0 ? -1 : peak - before;
}
#endif

// A SOAP envelope in the default namespace `ns`, its body holding `elements` empty elements.
QByteArray manyEmptyElements(const QByteArray& ns, int elements)
{
    return "<Envelope xmlns=\"" + ns + "\"><Body>" + QByteArray("<a/>").repeated(elements) +
           "</Body></Envelope>";
}

// A ProbeMatches datagram relating to `relatesTo`, with `padding` inside its match.
QByteArray probeMatches(const QByteArray& relatesTo, const QByteArray& padding = {})
{
    return "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\"><s:Header>"
           "<a:RelatesTo>" +
           relatesTo +
           "</a:RelatesTo></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch>"
           "<d:XAddrs>http://192.0.2.4/onvif/device_service</d:XAddrs>" +
           padding + "</d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";
}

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
        QTest::newRow("more elements than any answer holds")
            << manyEmptyElements("urn:x", int(xmlElementCeiling));
        QTest::newRow("not well-formed") << QByteArray("<Envelope><Body></Envelope>");
        QTest::newRow("two roots") << QByteArray("<a/><b/>");
        QTest::newRow("empty") << QByteArray();
    }

    void readerRefuses()
    {
        QFETCH(QByteArray, document);
        QVERIFY(!readXml(document, soapAnswerCeiling));
    }

    // A namespace's address is written once and named by every element in it; a reader that
    // copied it into each element turned 64 KiB into hundreds of MiB. Whatever a document holds,
    // reading it (or refusing it) takes a few MiB.
    void hostileDocumentsStaySmall_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<qsizetype>("ceiling");
        QTest::addColumn<bool>("read");
        const QByteArray longNs = "urn:" + QByteArray(16 * 1024 - 4, 'n');
        QTest::newRow("16 KiB namespace, 12,000 empty elements, one datagram")
            << manyEmptyElements(longNs, 12000) << discoveryAnswerCeiling << true;
        QTest::newRow("empty elements up to the SOAP ceiling")
            << manyEmptyElements("urn:x", (soapAnswerCeiling - 64) / 4) << soapAnswerCeiling
            << false;
        QTest::newRow("a namespace declared on each element")
            << ("<Envelope xmlns=\"urn:e\"><Body>" +
                ("<a xmlns=\"" + longNs.left(200) + "\"/>").repeated(4000) + "</Body></Envelope>")
            << soapAnswerCeiling << true;
        QTest::newRow("prefixed namespaces, nested and closed")
            << ("<p:Envelope xmlns:p=\"" + longNs + "\" xmlns:q=\"" + longNs + "q\"><p:Body>" +
                QByteArray("<q:a><p:b/></q:a>").repeated(1500) + "</p:Body></p:Envelope>")
            << discoveryAnswerCeiling << true;
        QTest::newRow("attributes in a long namespace")
            << ("<Envelope xmlns:p=\"" + longNs + "\"><Body>" +
                QByteArray("<a p:x=\"1\" p:y=\"2\"/>").repeated(2000) + "</Body></Envelope>")
            << discoveryAnswerCeiling << true;
    }

    void hostileDocumentsStaySmall()
    {
        QFETCH(QByteArray, document);
        QFETCH(qsizetype, ceiling);
        QFETCH(bool, read);
        QVERIFY(document.size() <= ceiling);
        bool wasRead = false;
        const qint64 growth = peakHeapGrowthKib([&] {
            const std::optional<XmlElement> root = readXml(document, ceiling);
            wasRead = root.has_value();
        });
        if (growth < 0)
            QSKIP("This build cannot tell how much memory a call takes.");
        QCOMPARE(wasRead, read);
        // A tree of the most elements allowed takes under 10 MiB; a copy of the namespace in
        // each element of the first document took 390 MiB.
        QVERIFY2(growth < 12 * 1024, qPrintable(QStringLiteral("%1 KiB").arg(growth)));
    }

    // Anyone on the network can send a datagram while a search runs: one that answers no probe
    // of ours is refused before anything is built from it, however much it holds.
    void datagramsNotForUsAreNotBuilt()
    {
        const QString ours = QStringLiteral("urn:uuid:6c1f3a0e-0000-4000-8000-000000000001");
        const QByteArray padding = QByteArray("<d:x/>").repeated(9000);
        const QByteArray forUs = probeMatches(ours.toUtf8(), padding);
        const QByteArray forOthers = probeMatches("urn:uuid:someone-else", padding);
        QVERIFY(forUs.size() <= discoveryAnswerCeiling);
        const QHostAddress sender(QStringLiteral("192.0.2.4"));
        QVERIFY(readProbeMatch(forUs, sender, {ours}));
        QVERIFY(!readProbeMatch(forOthers, sender, {ours}));
        const qint64 built = peakHeapGrowthKib([&] { readProbeMatch(forUs, sender, {ours}); });
        const qint64 refused =
            peakHeapGrowthKib([&] { readProbeMatch(forOthers, sender, {ours}); });
        if (built < 0 || refused < 0)
            QSKIP("This build cannot tell how much memory a call takes.");
        QVERIFY2(
            refused * 8 < built,
            qPrintable(QStringLiteral("%1 KiB refused, %2 KiB built").arg(refused).arg(built)));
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

    // An https address came from a probe answer that anyone could have sent: no password goes
    // before the camera asks for it, Basic only when a 401 offers Basic alone.
    void httpsGetsNoBasicBeforeItsChallenge_data()
    {
        QTest::addColumn<bool>("login"); // a 401 to every request without Basic
        QTest::addColumn<QByteArrayList>("challenges");
        QTest::addColumn<bool>("basicAnswered");
        QTest::newRow("no HTTP login") << false << QByteArrayList{} << false;
        QTest::newRow("Basic alone") << true << QByteArrayList{"Basic realm=\"camera\""} << true;
        QTest::newRow("no challenge") << true << QByteArrayList{} << false;
        QTest::newRow("Basic beside an unusable Digest")
            << true
            << QByteArrayList{"Digest realm=\"camera\", nonce=\"n\", algorithm=SHA-512-256",
                              "Basic realm=\"camera\""}
            << false;
    }

    void httpsGetsNoBasicBeforeItsChallenge()
    {
        QFETCH(bool, login);
        QFETCH(QByteArrayList, challenges);
        QFETCH(bool, basicAnswered);
        const std::optional<TlsFront::Identity> identity =
            TlsFront::makeIdentity(QStringLiteral("127.0.0.1"));
        QVERIFY(identity);
        // The camera's certificate is trusted as an authority's would be, so that the requests
        // reach it.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(identity->certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        const auto restore =
            qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });

        FakeOnvifDevice::Options options = twoProfiles();
        options.basicOnly = login;
        options.basicOnlyChallenges = challenges;
        FakeOnvifDevice device(options);
        TlsFront front(device.port(), *identity);
        const Outcome outcome = runSetup(front.url(device.deviceService()), "admin", "s3cret");

        const QList<HttpTestServer::Request> requests = device.requests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.first().header("Authorization"), QByteArray());
        const QByteArray basic = "Basic " + QByteArray("admin:s3cret").toBase64();
        const auto basics = std::count_if(requests.cbegin(), requests.cend(), [&](const auto& r) {
            return r.header("Authorization") == basic;
        });
        if (basicAnswered) {
            QCOMPARE(outcome.failure, QString());
            QCOMPARE(requests.at(1).header("Authorization"), basic);
            QCOMPARE(basics, requests.size() - 1);
        } else {
            QCOMPARE(outcome.failure,
                     login ? onvifFailureText(OnvifClient::Result::Outcome::refused) : QString());
            QCOMPARE(basics, 0);
        }
    }

    // Cameras lock an account after a few failed logins: a refused password is tried once per
    // request, not again with each new challenge, nor first with an old nonce and then with the
    // new one, nor again because another request in flight started its own exchange.
    void wrongPasswordIsTriedOncePerExchange_data()
    {
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("one request after another") << false;
        QTest::newRow("requests side by side") << true;
    }

    void wrongPasswordIsTriedOncePerExchange()
    {
        QFETCH(bool, sideBySide);
        FakeOnvifDevice::Options options = twoProfiles();
        options.digest = DigestGuard::Options{"admin", "s3cret"};
        FakeOnvifDevice device(options);
        QStringList operations;
        if (sideBySide) {
            OnvifClient client(device.deviceService(), "admin", "wrong");
            int ended = 0;
            const auto count = [&](const OnvifClient::Result& result) {
                QCOMPARE(result.outcome, OnvifClient::Result::Outcome::refused);
                ++ended;
            };
            client.call(client.device(), OnvifMessages::getServices(), count);
            client.call(client.device(), OnvifMessages::getDeviceInformation(), count);
            client.call(client.device(), OnvifMessages::getProfiles(), count);
            QTRY_COMPARE(ended, 3);
            operations = {"GetServices", "GetDeviceInformation", "GetProfiles"};
        } else {
            const Outcome outcome = runSetup(device.deviceService(), "admin", "wrong");
            QCOMPARE(outcome.failure, onvifFailureText(OnvifClient::Result::Outcome::refused));
            operations = {"GetSystemDateAndTime", "GetServices"};
        }
        for (const QString& operation : std::as_const(operations))
            QVERIFY2(device.authorizationAttempts(operation) == 1, qPrintable(operation));
        QCOMPARE(device.requests().size(), 2 * operations.size());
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
