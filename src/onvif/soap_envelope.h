#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class QXmlStreamWriter;

// Writing the SOAP 1.2 envelopes of ONVIF requests, and signing them with a WS-Security
// UsernameToken. Plain functions; any thread.

namespace SoapNamespace {
inline const QString envelope = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
inline const QString security = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
inline const QString utility = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
inline const QString device = QStringLiteral("http://www.onvif.org/ver10/device/wsdl");
inline const QString media = QStringLiteral("http://www.onvif.org/ver10/media/wsdl");
inline const QString ptz = QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl");
inline const QString schema = QStringLiteral("http://www.onvif.org/ver10/schema");
inline const QString events = QStringLiteral("http://www.onvif.org/ver10/events/wsdl");
inline const QString topics = QStringLiteral("http://www.onvif.org/ver10/topics");
inline const QString notification = QStringLiteral("http://docs.oasis-open.org/wsn/b-2");
inline const QString addressing = QStringLiteral("http://www.w3.org/2005/08/addressing");
} // namespace SoapNamespace

// The user name and password of a signed request, and when it was made in the camera's time.
struct UsernameToken
{
    QString user;
    QString password;
    QDateTime created; // in the camera's clock
    QByteArray nonce;  // raw bytes, fresh for every request
};

// Base64(SHA-1(nonce + created + password)), as the UsernameToken profile defines it.
QByteArray passwordDigest(const QByteArray& nonce, const QString& created, const QString& password);
// "2024-05-01T12:00:00Z": UTC, whole seconds.
QString createdText(const QDateTime& time);
// 16 bytes from the system's random source.
QByteArray freshNonce();

// Writes the body's content (the operation element and its children) with `writer`; the prefixes
// "tds", "trt", "tptz" and "tt" are declared on the envelope.
using BodyWriter = std::function<void(QXmlStreamWriter& writer)>;

// Writes header blocks (WS-Addressing for the event service) with `writer`. It runs while the
// Header's start tag is open, so namespaces it declares first hold for all its blocks.
using HeaderWriter = std::function<void(QXmlStreamWriter& writer)>;

// A SOAP 1.2 envelope with the body `body`, signed with `token` when there is one, with the
// blocks of `header` in its Header when there is one (without one, the same bytes as before
// there were header blocks).
QByteArray soapEnvelope(const BodyWriter& body, const std::optional<UsernameToken>& token,
                        const HeaderWriter& header = {});
