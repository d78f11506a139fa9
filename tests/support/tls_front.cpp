#include "support/tls_front.h"

#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

std::optional<TlsFront::Identity> TlsFront::makeIdentity(const QString& commonName)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
    const QString certificateFile = dir.filePath(QStringLiteral("certificate.pem"));
    // An elliptic-curve key is made at once; an RSA one would take a noticeable moment.
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.setStandardOutputFile(QProcess::nullDevice());
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("30"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=") + commonName, QStringLiteral("-keyout"), keyFile,
                   QStringLiteral("-out"), certificateFile});
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return std::nullopt;

    QFile key(keyFile);
    QFile certificate(certificateFile);
    if (!key.open(QIODevice::ReadOnly) || !certificate.open(QIODevice::ReadOnly))
        return std::nullopt;
    Identity identity{QSslKey(key.readAll(), QSsl::Ec), QSslCertificate(certificate.readAll())};
    if (identity.key.isNull() || identity.certificate.isNull())
        return std::nullopt;
    return identity;
}

TlsFront::TlsFront(quint16 backendPort, Identity identity, QObject* parent)
    : QObject(parent), backendPort_(backendPort)
{
    setIdentity(std::move(identity));
    // A client that refuses the certificate ends the handshake; that is no news here.
    server_.setHandshakeTimeout(5000);
    connect(&server_, &QTcpServer::pendingConnectionAvailable, this, &TlsFront::accept);
    if (!server_.listen(QHostAddress::LocalHost, 0))
        qFatal("TlsFront cannot listen: %s", qPrintable(server_.errorString()));
}

TlsFront::~TlsFront()
{
    server_.close();
}

void TlsFront::setIdentity(Identity identity)
{
    identity_ = std::move(identity);
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity_.certificate);
    configuration.setPrivateKey(identity_.key);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
}

quint16 TlsFront::port() const
{
    return server_.serverPort();
}

QUrl TlsFront::url(const QUrl& plain, const QString& scheme) const
{
    QUrl url = plain;
    url.setScheme(scheme);
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port());
    return url;
}

void TlsFront::accept()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        auto* backend = new QTcpSocket(client);
        backend->connectToHost(QHostAddress::LocalHost, backendPort_);
        // Loopback: the kernel completes the connection without the server's event loop.
        if (!backend->waitForConnected(5000)) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QIODevice::readyRead, backend,
                [client, backend] { backend->write(client->readAll()); });
        connect(backend, &QIODevice::readyRead, client,
                [client, backend] { client->write(backend->readAll()); });
        connect(backend, &QAbstractSocket::disconnected, client, [client, backend] {
            client->write(backend->readAll());
            client->disconnectFromHost();
        });
        connect(client, &QAbstractSocket::disconnected, client, [client, backend] {
            backend->disconnect(client);
            backend->abort();
            client->deleteLater();
        });
        if (client->bytesAvailable() > 0)
            backend->write(client->readAll());
    }
}
