#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QUrl>

#include <optional>

// HTTPS (and WSS) in front of a plain loopback test server: accepts TLS on 127.0.0.1 with a
// self-signed certificate and relays every connection's bytes to the server behind it, so the
// scripted answers of HttpTestServer or FakeHomeAssistant reach the client encrypted. The
// certificate can be switched; connections made after that see the new one.
//
// Threads: lives on the test's thread and relays only while it runs its event loop.
class TlsFront : public QObject
{
    Q_OBJECT

public:
    // A key and a self-signed certificate for `commonName`, made by the openssl program.
    struct Identity
    {
        QSslKey key;
        QSslCertificate certificate;
    };
    static std::optional<Identity> makeIdentity(const QString& commonName);

    TlsFront(quint16 backendPort, Identity identity, QObject* parent = nullptr);
    ~TlsFront() override;

    void setIdentity(Identity identity);
    QSslCertificate certificate() const { return identity_.certificate; }

    quint16 port() const;
    // "https://127.0.0.1:<port>" with the path and query of `plain` (an address of the server
    // behind), or with the scheme `scheme`.
    QUrl url(const QUrl& plain, const QString& scheme = QStringLiteral("https")) const;

private:
    void accept();

    quint16 backendPort_;
    Identity identity_;
    QSslServer server_;
};
