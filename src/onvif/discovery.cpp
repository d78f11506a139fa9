#include "onvif/discovery.h"

#include "onvif/soap_envelope.h"
#include "onvif/soap_xml.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>
#include <QUuid>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString discoveryNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString addressingNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QString networkNs = QStringLiteral("http://www.onvif.org/ver10/network/wsdl");
const QHostAddress group(QStringLiteral("239.255.255.250"));
constexpr quint16 discoveryPort = 3702;
// The longest the window waits while datagrams are read, between turns of the event loop.
constexpr std::chrono::milliseconds readSlice{10};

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

// Message ids are urn:uuid: addresses; anything much longer answers no probe of ours.
constexpr qsizetype maxRelatesTo = 256;

// Whether the datagram relates to one of our probes and holds ProbeMatches in the 2005/04
// namespace, read as it streams by without building anything: anyone on the network can send
// datagrams while a search runs, and most of what arrives is not for us.
bool answersOurProbe(const QByteArray& datagram, const QSet<QString>& messageIds)
{
    if (datagram.size() > discoveryAnswerCeiling)
        return false;
    QXmlStreamReader reader(datagram);
    int depth = 0;
    bool headerSeen = false, bodySeen = false, inHeader = false, inBody = false;
    bool relatesToSeen = false, inRelatesTo = false, related = false, matches = false;
    QString relatesTo;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            return false;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1 && reader.name() != u"Envelope") {
                return false;
            } else if (depth == 2 && reader.name() == u"Header" && !headerSeen) {
                headerSeen = inHeader = true;
            } else if (depth == 2 && reader.name() == u"Body" && !bodySeen) {
                bodySeen = inBody = true;
            } else if (depth == 3 && inHeader && reader.name() == u"RelatesTo" && !relatesToSeen) {
                if (reader.namespaceUri() != addressingNs)
                    return false;
                relatesToSeen = inRelatesTo = true;
            } else if (depth == 3 && inBody && reader.name() == u"ProbeMatches" && !matches) {
                if (reader.namespaceUri() != discoveryNs)
                    return false;
                matches = true;
            }
            break;
        case QXmlStreamReader::Characters:
            if (inRelatesTo && depth == 3) {
                relatesTo += reader.text();
                if (relatesTo.size() > maxRelatesTo)
                    return false;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (depth == 3 && inRelatesTo) {
                inRelatesTo = false;
                related = messageIds.contains(relatesTo.trimmed());
                if (!related)
                    return false;
            } else if (depth == 2) {
                inHeader = inBody = false;
            }
            --depth;
            break;
        default:
            break;
        }
        if (related && matches)
            return true;
    }
    return false;
}

} // namespace

bool DiscoveredDevice::onSender() const
{
    return sameHost(device, sender);
}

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
    if (!answersOurProbe(datagram, messageIds))
        return std::nullopt;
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
    device.sender = sender;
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
    // Anyone on the network can send datagrams faster than they are read; the rest waits for the
    // next turn of the event loop, so the window never stops answering.
    QElapsedTimer slice;
    slice.start();
    while (socket->hasPendingDatagrams()) {
        if (slice.elapsed() >= readSlice.count()) {
            QTimer::singleShot(0, socket, [this, socket] { read(socket); });
            return;
        }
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
