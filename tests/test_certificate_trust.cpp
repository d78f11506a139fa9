// Trust on first use against real TLS on 127.0.0.1: self-signed certificates made by openssl,
// served in front of the scripted HTTP server and the Home Assistant stand-in.

#include "base/messages.h"
#include "homeassistant/home_assistant.h"
#include "homeassistant/session.h"
#include "net/certificate_trust.h"
#include "stream/stream_controller.h"
#include "support/fake_home_assistant.h"
#include "support/http_test_server.h"
#include "support/jpeg_samples.h"
#include "support/manual_delays.h"
#include "support/memory_token_backend.h"
#include "support/test_main.h"
#include "support/tls_front.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

CameraSource camera(SourceKind kind, const QUrl& url, std::optional<QString> certificate)
{
    CameraSource source;
    source.id = QUuid::createUuid();
    source.name = QStringLiteral("Gate");
    source.kind = kind;
    source.url = url.toString(QUrl::FullyEncoded);
    source.certificateSHA256 = std::move(certificate);
    return source;
}

// The failure of a Home Assistant answer, for messages; empty when it succeeded.
template <typename T> QString describe(const HomeAssistant::Result<T>& result)
{
    return result.ok() ? QString() : result.error().errorDescription();
}

QSslError error(QSslError::SslError kind, const QSslCertificate& certificate)
{
    return QSslError(kind, certificate);
}

} // namespace

class TestCertificateTrust : public QObject
{
    Q_OBJECT

private:
    TlsFront::Identity camera_;
    TlsFront::Identity other_;
    QTemporaryDir dir_;
    std::unique_ptr<HttpTestServer> server_;
    std::unique_ptr<TlsFront> front_;
    ManualDelays delays_;
    std::unique_ptr<StreamController> controller_;

    QString fingerprint(const TlsFront::Identity& identity) const
    {
        return certificateFingerprint(identity.certificate);
    }

private Q_SLOTS:
    void initTestCase()
    {
        MemoryTokenBackend::install();
        // Made for another name than 127.0.0.1, as cameras' certificates are.
        auto camera = TlsFront::makeIdentity(QStringLiteral("camera.local"));
        auto other = TlsFront::makeIdentity(QStringLiteral("camera.local"));
        QVERIFY(camera && other);
        camera_ = *camera;
        other_ = *other;
    }

    void init()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        server_ = std::make_unique<HttpTestServer>();
        server_->route("/snapshot.jpg",
                       HttpTestServer::body(200, flatGreyJpeg(320, 180), "image/jpeg"));
        server_->route("/video", HttpTestServer::mjpeg({flatGreyJpeg(320, 180)}, 50ms));
        front_ = std::make_unique<TlsFront>(server_->port(), camera_);
        delays_ = ManualDelays();
        controller_ = std::make_unique<StreamController>(
            nullptr,
            std::make_shared<QSettings>(dir_.filePath(QStringLiteral("s.conf")),
                                        QSettings::IniFormat),
            delays_.factory());
    }

    void cleanup()
    {
        controller_->stop();
        controller_.reset();
        front_.reset();
        server_.reset();
    }

    // The colon-separated form is the one openssl prints, so people can compare the two.
    void fingerprintIsTheSha256OfTheDer()
    {
        const QString hex = fingerprint(camera_);
        QCOMPARE(hex.size(), 64);
        QCOMPARE(hex, hex.toLower());

        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("x509"), QStringLiteral("-noout"),
                       QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
        openssl.write(camera_.certificate.toPem());
        openssl.closeWriteChannel();
        QVERIFY(openssl.waitForFinished(10000));
        const QString printed = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
        QCOMPARE(printed.section(u'=', 1), readableFingerprint(hex));
    }

    void decision_data()
    {
        QTest::addColumn<QList<QSslError>>("errors");
        QTest::addColumn<bool>("presentOther"); // the server presents the other certificate
        QTest::addColumn<bool>("store");        // the camera's fingerprint is stored
        QTest::addColumn<bool>("proceed");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<bool>("trustable");

        const QSslCertificate c = camera_.certificate;
        const QSslCertificate o = other_.certificate;
        const QList<QSslError> selfSigned{error(QSslError::SelfSignedCertificate, c),
                                          error(QSslError::HostNameMismatch, c)};
        QTest::newRow("nothing stored") << selfSigned << false << false << false << false << true;
        QTest::newRow("stored, same") << selfSigned << false << true << true << false << true;
        QTest::newRow("stored, other presented")
            << QList{error(QSslError::SelfSignedCertificate, o)} << true << true << false << true
            << true;
        QTest::newRow("unknown issuer")
            << QList{error(QSslError::UnableToGetLocalIssuerCertificate, c),
                     error(QSslError::UnableToVerifyFirstCertificate, c)}
            << false << true << true << false << true;
        QTest::newRow("expired is never excused")
            << QList{error(QSslError::SelfSignedCertificate, c),
                     error(QSslError::CertificateExpired, c)}
            << false << true << false << false << false;
        QTest::newRow("not valid yet") << QList{error(QSslError::CertificateNotYetValid, c)}
                                       << false << true << false << false << false;
        QTest::newRow("revoked") << QList{error(QSslError::CertificateRevoked, c)} << false << true
                                 << false << false << false;
        // Pinned connections trust no authority, so the chain of a pinned certificate is never
        // vouched for; the certificate itself being the trusted one is what counts.
        QTest::newRow("stored, unvouched chain")
            << QList{error(QSslError::SelfSignedCertificateInChain, o),
                     error(QSslError::UnableToGetLocalIssuerCertificate, o),
                     error(QSslError::HostNameMismatch, c)}
            << false << true << true << false << false;
        QTest::newRow("nothing stored, unvouched chain")
            << QList{error(QSslError::SelfSignedCertificateInChain, o)} << false << false << false
            << false << false;
        QTest::newRow("stored, expired issuer")
            << QList{error(QSslError::CertificateExpired, o)} << false << true << false << false
            << false;
    }

    void decision()
    {
        QFETCH(QList<QSslError>, errors);
        QFETCH(bool, presentOther);
        QFETCH(bool, store);
        QFETCH(bool, proceed);
        QFETCH(bool, changed);
        QFETCH(bool, trustable);
        const std::optional<QString> stored =
            store ? std::optional(fingerprint(camera_).toUpper()) : std::nullopt;
        const CertificateDecision decision = decideCertificate(
            errors, presentOther ? other_.certificate : camera_.certificate, stored);
        QCOMPARE(decision.proceed, proceed);
        QCOMPARE(decision.changed, changed);
        QCOMPARE(decision.trustable, trustable);
        QCOMPARE(decision.ignored, proceed ? errors : QList<QSslError>());
    }

    // Without a stored fingerprint the handshake fails as it always did, and the certificate is
    // handed up for the user to trust; with the right one the camera goes live; with another
    // one it fails.
    void snapshotAndStream_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("snapshot") << int(SourceKind::snapshot) << "/snapshot.jpg";
        QTest::newRow("mjpeg") << int(SourceKind::mjpeg) << "/video";
    }

    void snapshotAndStream()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        const QUrl address = front_->url(server_->url(path));

        controller_->start(camera(SourceKind(kind), address, std::nullopt));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 15000);
        QVERIFY2(controller_->status().message.startsWith(QStringLiteral("SSL handshake failed")),
                 qPrintable(controller_->status().message));
        QCOMPARE(controller_->status().certificate, camera_.certificate);
        QVERIFY(server_->requests().isEmpty());

        controller_->start(camera(SourceKind(kind), address, fingerprint(camera_)));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
        QCOMPARE(controller_->frame().size(), QSize(320, 180));

        controller_->start(camera(SourceKind(kind), address, fingerprint(other_)));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 15000);
        QVERIFY(controller_->status().message.startsWith(Messages::certificateChanged()));
        QCOMPARE(controller_->status().certificate, camera_.certificate);
        QCOMPARE(server_->requests().size(), 1);
    }

    // A stored fingerprint wins over the system's authorities: a certificate one of them signed,
    // valid for the address, still fails when it is not the one the user trusted.
    void storedFingerprintWinsOverAnAuthority_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("snapshot") << int(SourceKind::snapshot);
        QTest::newRow("mjpeg") << int(SourceKind::mjpeg);
    }

    void storedFingerprintWinsOverAnAuthority()
    {
        QFETCH(int, kind);
        const auto vouched = TlsFront::makeIdentity(QStringLiteral("127.0.0.1"));
        QVERIFY(vouched);
        // The authority: the system trusts this certificate as its own root.
        const QSslConfiguration system = QSslConfiguration::defaultConfiguration();
        QSslConfiguration withAuthority = system;
        withAuthority.addCaCertificate(vouched->certificate);
        QSslConfiguration::setDefaultConfiguration(withAuthority);
        const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(system); });
        front_->setIdentity(*vouched);
        const QString path = SourceKind(kind) == SourceKind::mjpeg ? "/video" : "/snapshot.jpg";
        const QUrl address = front_->url(server_->url(path));

        controller_->start(camera(SourceKind(kind), address, std::nullopt));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);

        controller_->start(camera(SourceKind(kind), address, fingerprint(camera_)));
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 15000);
        QCOMPARE(controller_->status().message.left(Messages::certificateChanged().size()),
                 Messages::certificateChanged());
        QCOMPARE(server_->requests().size(), 1);

        controller_->start(camera(SourceKind(kind), address, certificateFingerprint(vouched->certificate)));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
    }

    // A live camera that comes back with another certificate is refused, and says why.
    void changedCertificate()
    {
        controller_->start(camera(SourceKind::snapshot, front_->url(server_->url("/snapshot.jpg")),
                                  fingerprint(camera_)));
        QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);

        front_->setIdentity(other_);
        QTRY_COMPARE(delays_.pending(), 1);
        QVERIFY(delays_.fireNext());
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 15000);
        QCOMPARE(controller_->status().message, Messages::certificateChanged());
        QCOMPARE(controller_->status().certificate, other_.certificate);
    }

    // The trusted certificate is the camera's own: a redirect to another origin that presents
    // the very same certificate is not let through on it; one within the origin is.
    void trustStaysWithItsOrigin_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("sameOrigin");
        for (const SourceKind kind : {SourceKind::snapshot, SourceKind::mjpeg}) {
            const QByteArray name = kind == SourceKind::mjpeg ? "mjpeg, " : "snapshot, ";
            QTest::newRow(name + "same origin") << int(kind) << true;
            QTest::newRow(name + "other origin") << int(kind) << false;
        }
    }

    void trustStaysWithItsOrigin()
    {
        QFETCH(int, kind);
        QFETCH(bool, sameOrigin);
        const QString path = SourceKind(kind) == SourceKind::mjpeg ? "/video" : "/snapshot.jpg";
        TlsFront elsewhere(server_->port(), camera_);
        TlsFront& target = sameOrigin ? *front_ : elsewhere;
        server_->route("/cam", HttpTestServer::body(
                                   302, "", "text/plain",
                                   {{"Location", target.url(server_->url(path)).toEncoded()}}));

        controller_->start(
            camera(SourceKind(kind), front_->url(server_->url("/cam")), fingerprint(camera_)));
        if (sameOrigin) {
            QTRY_COMPARE_WITH_TIMEOUT(controller_->status(), Status::live(), 15000);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(controller_->status().isFailed(), 15000);
        QVERIFY2(controller_->status().message.startsWith(QStringLiteral("SSL handshake failed")),
                 qPrintable(controller_->status().message));
        QCOMPARE(server_->requests().size(), 1);
    }

    // The Home Assistant client over HTTPS and WSS: the REST list, the WebSocket exchange and the
    // playlist wait all follow the trust they are given.
    void homeAssistant()
    {
        FakeHomeAssistant fake;
        QVERIFY(fake.listen());
        fake.setStates(QJsonArray{QJsonObject{
            {"entity_id", "camera.porch"}, {"state", "idle"}, {"attributes", QJsonObject{}}}});
        TlsFront front(fake.baseURL().port(), camera_);
        const QUrl base = front.url(fake.baseURL());

        // The answer, and the certificate refused on the way.
        using Listed = std::pair<HomeAssistant::Result<QList<HomeAssistant::CameraEntry>>,
                                 std::optional<QSslCertificate>>;
        const auto listCameras = [&](std::optional<QString> stored) -> std::optional<Listed> {
            auto trust = std::make_shared<CertificateTrust>(std::move(stored));
            std::optional<HomeAssistant::Result<QList<HomeAssistant::CameraEntry>>> result;
            HomeAssistant::Pending pending = HomeAssistant::cameras(
                base, fake.token(), [&](auto answer) { result.emplace(std::move(answer)); }, trust);
            if (!QTest::qWaitFor([&] { return result.has_value(); }, 15000))
                return std::nullopt;
            return Listed(std::move(*result), trust->takeRefused());
        };
        const std::optional<Listed> refused = listCameras(std::nullopt);
        QVERIFY(refused);
        QVERIFY(!refused->first.ok());
        QVERIFY(refused->second == camera_.certificate);
        const std::optional<Listed> listed = listCameras(fingerprint(camera_));
        QVERIFY(listed);
        QVERIFY2(listed->first.ok(), qPrintable(describe(listed->first)));
        QCOMPARE(listed->first.value().size(), 1);
        QVERIFY(!listed->second);

        auto trust = std::make_shared<CertificateTrust>(fingerprint(camera_));
        std::optional<HomeAssistant::Result<QUrl>> playlist;
        HomeAssistant::Pending stream = HomeAssistant::hlsURL(
            base, fake.token(), QStringLiteral("camera.porch"),
            [&](auto answer) { playlist.emplace(std::move(answer)); }, trust);
        QTRY_VERIFY_WITH_TIMEOUT(playlist.has_value(), 15000);
        QVERIFY2(playlist->ok(), qPrintable(describe(*playlist)));
        QCOMPARE(playlist->value().scheme(), QStringLiteral("https"));

        std::optional<bool> ready;
        HomeAssistant::Pending wait = HomeAssistant::waitForPlaylist(
            playlist->value(), 10s, [&](bool answer) { ready = answer; },
            HomeAssistant::playlistRetryInterval, trust);
        QTRY_VERIFY_WITH_TIMEOUT(ready.has_value(), 15000);
        QVERIFY(*ready);

        // A server that now presents another certificate is refused over the WebSocket too.
        front.setIdentity(other_);
        playlist.reset();
        stream = HomeAssistant::hlsURL(
            base, fake.token(), QStringLiteral("camera.porch"),
            [&](auto answer) { playlist.emplace(std::move(answer)); }, trust);
        QTRY_VERIFY_WITH_TIMEOUT(playlist.has_value(), 15000);
        QVERIFY(!playlist->ok());
        QCOMPARE(playlist->error().errorDescription(), Messages::certificateChanged());

        // Qt warns when it closes a kept-alive TLS connection in its thread-local cache at exit.
        HomeAssistant::detail::session().clearConnectionCache();
    }
};

VARNO_TEST_MAIN(TestCertificateTrust)
#include "test_certificate_trust.moc"
