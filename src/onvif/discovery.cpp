#include "onvif/discovery.h"

#include "onvif/soap_envelope.h"
#include "onvif/soap_xml.h"

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamWriter>

namespace {

const QString discoveryNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString addressingNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QString networkNs = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");
const QHostAddress group(QStringLiteral("239.255.255.250"));
constexpr quint16 discoveryPort = 3702;

QString scope(const QStringList& scopes, const QString& prefix)
{
    for (const QString& item : scopes) {
        if (item.startsWith(prefix, Qt::CaseInsensitive))
            return QUrl::fromPercentEncoding(item.mid(prefix.size()).toUtf8()).trimmed();
    }
    return {};
}

bool sameHost(const QUrl& url, const QHostAddress& sender)
{
    const QHostAddress host(url.host());
    return !host.isNull() && host.isEqual(sender, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

QByteArray probeMessage(const QString& messageId)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.writeStartDocument();
    writer.writeNamespace(SoapNamespace::envelope, QStringLiteral("s"));
    writer.writeNamespace(addressingNs, QStringLiteral("a"));
    writer.writeNamespace(discoveryNs, QStringLiteral("d"));
    writer.writeNamespace(networkNs, QStringLiteral("dn"));
    writer.writeStartElement(SoapNamespace::envelope, QStringLiteral("Envelope"));
    writer.writeStartElement(SoapNamespace::envelope, QStringLiteral("Header"));
    writer.writeTextElement(addressingNs, QStringLiteral("MessageID"), messageId);
    writer.writeTextElement(addressingNs, QStringLiteral("To"),
                            QStringLiteral("urn:schemas-xmlsoap-org:ws:2005:04:discovery"));
    writer.writeTextElement(
        addressingNs, QStringLiteral("Action"),
        QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"));
    writer.writeEndElement();
    writer.writeStartElement(SoapNamespace::envelope, QStringLiteral("Body"));
    writer.writeStartElement(discoveryNs, QStringLiteral("Probe"));
    writer.writeTextElement(discoveryNs, QStringLiteral("Types"),
                            QStringLiteral("dn:NetworkVideoTransmitter"));
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return bytes;
}

std::optional<DiscoveredDevice> readProbeMatch(const QByteArray& datagram,
                                               const QHostAddress& sender,
                                               const QSet<QString>& messageIds)
{
    const std::optional<XmlElement> envelope = readXml(datagram, discoveryAnswerCeiling);
    const XmlElement* header = envelope ? envelope->child(u"Header") : nullptr;
    const XmlElement* body = envelope ? soapBody(*envelope) : nullptr;
    const XmlElement* matches = body ? body->child(u"ProbeMatches") : nullptr;
    if (!header || !matches || matches->namespaceUri != discoveryNs)
        return std::nullopt;
    const XmlElement* relatesTo = header->child(u"RelatesTo");
    if (!relatesTo || relatesTo->namespaceUri != addressingNs ||
        !messageIds.contains(relatesTo->text))
        return std::nullopt;
    const XmlElement* match = matches->child(u"ProbeMatch");
    if (!match)
        return std::nullopt;
    DiscoveredDevice device;
    if (const XmlElement* reference = match->child(u"EndpointReference"))
        device.endpoint = reference->childText(u"Address");
    const QStringList scopes = match->childText(u"Scopes").split(u' ', Qt::SkipEmptyParts);
    device.name = scope(scopes, QStringLiteral("onvif://www.onvif.org/name/"));
    device.model = scope(scopes, QStringLiteral("onvif://www.onvif.org/hardware/"));
    for (const QString& text : match->childText(u"XAddrs").split(u' ', Qt::SkipEmptyParts)) {
        const QUrl url(text, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
            continue;
        if (device.device.isEmpty() || sameHost(url, sender)) {
            const bool wasOnSender = !device.device.isEmpty() && sameHost(device.device, sender);
            if (!wasOnSender)
                device.device = url.adjusted(QUrl::RemoveUserInfo);
        }
    }
    if (device.device.isEmpty())
        return std::nullopt;
    if (device.endpoint.isEmpty())
        device.endpoint = device.device.toString();
    return device;
}

OnvifDiscovery::OnvifDiscovery(DelayFactory delays, QObject* parent)
    : QObject(parent), delays_(std::move(delays))
{
}

OnvifDiscovery::~OnvifDiscovery() = default;

void OnvifDiscovery::start()
{
    qDeleteAll(sockets_);
    sockets_.clear();
    messageIds_.clear();
    endpoints_.clear();
    searching_ = true;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            !flags.testFlag(QNetworkInterface::CanMulticast))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            auto* socket = new QUdpSocket(this);
            if (!socket->bind(entry.ip(), 0)) {
                delete socket;
                continue;
            }
            socket->setMulticastInterface(interface);
            socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
            connect(socket, &QUdpSocket::readyRead, this, [this, socket] { read(socket); });
            sockets_.append(socket);
        }
    }
    probe();
    repeat_ = delays_(repeatAfter, [this] { probe(); });
    end_ = delays_(listenFor, [this] {
        searching_ = false;
        repeat_.reset();
        qDeleteAll(sockets_);
        sockets_.clear();
        Q_EMIT finished();
    });
}

void OnvifDiscovery::probe()
{
    for (QUdpSocket* socket : std::as_const(sockets_)) {
        const QString id =
            QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        messageIds_.insert(id);
        socket->writeDatagram(probeMessage(id), group, discoveryPort);
    }
}

void OnvifDiscovery::read(QUdpSocket* socket)
{
    while (socket->hasPendingDatagrams()) {
        // A datagram past the ceiling is dropped unread.
        if (socket->pendingDatagramSize() > discoveryAnswerCeiling) {
            socket->readDatagram(nullptr, 0);
            continue;
        }
        const QNetworkDatagram datagram = socket->receiveDatagram();
        const std::optional<DiscoveredDevice> device =
            readProbeMatch(datagram.data(), datagram.senderAddress(), messageIds_);
        if (!device || endpoints_.contains(device->endpoint))
            continue;
        endpoints_.insert(device->endpoint);
        Q_EMIT found(*device);
    }
}
