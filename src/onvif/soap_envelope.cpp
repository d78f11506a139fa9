#include "onvif/soap_envelope.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

namespace {

const QString passwordDigestType = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0"
    "#PasswordDigest");
const QString base64Encoding = QStringLiteral(
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-soap-message-security-1.0"
    "#Base64Binary");

void writeSecurity(QXmlStreamWriter& writer, const UsernameToken& token)
{
    const QString created = createdText(token.created);
    writer.writeNamespace(SoapNamespace::security, QStringLiteral("wsse"));
    writer.writeNamespace(SoapNamespace::utility, QStringLiteral("wsu"));
    writer.writeStartElement(SoapNamespace::security, QStringLiteral("Security"));
    writer.writeAttribute(SoapNamespace::envelope, QStringLiteral("mustUnderstand"),
                          QStringLiteral("true"));
    writer.writeStartElement(SoapNamespace::security, QStringLiteral("UsernameToken"));
    writer.writeTextElement(SoapNamespace::security, QStringLiteral("Username"), token.user);
    writer.writeStartElement(SoapNamespace::security, QStringLiteral("Password"));
    writer.writeAttribute(QStringLiteral("Type"), passwordDigestType);
    writer.writeCharacters(
        QString::fromLatin1(passwordDigest(token.nonce, created, token.password)));
    writer.writeEndElement();
    writer.writeStartElement(SoapNamespace::security, QStringLiteral("Nonce"));
    writer.writeAttribute(QStringLiteral("EncodingType"), base64Encoding);
    writer.writeCharacters(QString::fromLatin1(token.nonce.toBase64()));
    writer.writeEndElement();
    writer.writeTextElement(SoapNamespace::utility, QStringLiteral("Created"), created);
    writer.writeEndElement(); // UsernameToken
    writer.writeEndElement(); // Security
}

} // namespace

QByteArray passwordDigest(const QByteArray& nonce, const QString& created, const QString& password)
{
    return QCryptographicHash::hash(nonce + created.toUtf8() + password.toUtf8(),
                                    QCryptographicHash::Sha1)
        .toBase64();
}

QString createdText(const QDateTime& time)
{
    QDateTime utc = time.toUTC();
    utc.setTime(QTime(utc.time().hour(), utc.time().minute(), utc.time().second()));
    return utc.toString(Qt::ISODate);
}

QByteArray freshNonce()
{
    QByteArray nonce(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
    return nonce;
}

QByteArray soapEnvelope(const BodyWriter& body, const std::optional<UsernameToken>& token,
                        const HeaderWriter& header)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument();
    writer.writeNamespace(SoapNamespace::envelope, QStringLiteral("s"));
    writer.writeNamespace(SoapNamespace::device, QStringLiteral("tds"));
    writer.writeNamespace(SoapNamespace::media, QStringLiteral("trt"));
    writer.writeNamespace(SoapNamespace::ptz, QStringLiteral("tptz"));
    writer.writeNamespace(SoapNamespace::schema, QStringLiteral("tt"));
    writer.writeStartElement(SoapNamespace::envelope, QStringLiteral("Envelope"));
    if (token || header) {
        writer.writeStartElement(SoapNamespace::envelope, QStringLiteral("Header"));
        // First, while the Header's start tag is open: the namespaces the blocks declare then
        // hold for all of them.
        if (header)
            header(writer);
        if (token)
            writeSecurity(writer, *token);
        writer.writeEndElement();
    }
    writer.writeStartElement(SoapNamespace::envelope, QStringLiteral("Body"));
    body(writer);
    writer.writeEndElement(); // Body
    writer.writeEndElement(); // Envelope
    writer.writeEndDocument();
    return bytes;
}
