#pragma once

#include <QMetaType>
#include <QSslCertificate>
#include <QString>

// What a stream controller is doing, as the interface shows it.
struct Status
{
    enum class Kind { idle, connecting, live, failed };

    Kind kind = Kind::idle;
    QString message; // the one-sentence failure text; empty unless failed
    // Failed because no authority vouches for the camera's certificate (or it is not the one
    // trusted before): the certificate it presented, for the user to trust. Null otherwise.
    QSslCertificate certificate = QSslCertificate();

    static Status idle() { return {}; }
    static Status connecting() { return {Kind::connecting, {}}; }
    static Status live() { return {Kind::live, {}}; }
    static Status failed(QString message, QSslCertificate certificate = QSslCertificate())
    {
        return {Kind::failed, std::move(message), std::move(certificate)};
    }

    bool isFailed() const { return kind == Kind::failed; }
    bool operator==(const Status&) const = default;
};

Q_DECLARE_METATYPE(Status)
