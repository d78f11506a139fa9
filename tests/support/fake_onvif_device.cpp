#include "support/fake_onvif_device.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QUuid>

namespace {

const QString discoveryNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString addressingNs = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");
const QHostAddress discoveryGroup(QStringLiteral("239.255.255.250"));
constexpr quint16 discoveryPort = 3702;

QString escaped(const QString& text)
{
    return text.toHtmlEscaped();
}

QByteArray envelope(const QString& body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                          "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
                          "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
                          "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
                          "xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\" "
                          "xmlns:tt=\"http://www.onvif.org/ver10/schema\" "
                          "xmlns:ter=\"http://www.onvif.org/ver10/error\" "
                          "xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
                          "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
                          "xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" "
                          "xmlns:tns1=\"http://www.onvif.org/ver10/topics\" "
                          "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
                          "oasis-200401-wss-wssecurity-secext-1.0.xsd\">"
                          "<s:Body>%1</s:Body></s:Envelope>")
        .arg(body)
        .toUtf8();
}

HttpTestServer::Response soap(int status, const QString& body)
{
    return HttpTestServer::body(status, envelope(body), "application/soap+xml; charset=utf-8");
}

HttpTestServer::Response fault(int status, const QString& code, const QString& subcode)
{
    return soap(status, QStringLiteral("<s:Fault><s:Code><s:Value>%1</s:Value><s:Subcode>"
                                       "<s:Value>%2</s:Value></s:Subcode></s:Code>"
                                       "<s:Reason><s:Text xml:lang=\"en\">refused</s:Text>"
                                       "</s:Reason></s:Fault>")
                            .arg(code, subcode));
}

// The local name of the operation a request's body calls; empty when it calls none.
QString operationOf(const HttpTestServer::Request& request)
{
    const std::optional<XmlElement> document = readXml(request.body, soapAnswerCeiling);
    const XmlElement* body = document ? document->child(u"Body") : nullptr;
    return body && !body->children.isEmpty() ? body->children.first().name : QString();
}

double attributeNumber(const XmlElement* element, QStringView name)
{
    return element ? element->attribute(name).toDouble() : 0;
}

// The reference parameter that names a subscription when they share one address.
const QString subscriptionNs = QStringLiteral("urn:varno:fake-camera");

// "PT30S", "PT2M", "PT1H": the relative times clients send; `fallback` for anything else.
std::chrono::milliseconds durationOf(const QString& text, std::chrono::milliseconds fallback)
{
    static const QRegularExpression pattern(
        QStringLiteral("^PT(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+(?:\\.\\d+)?)S)?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch() || text.trimmed() == u"PT")
        return fallback;
    const double seconds = match.captured(1).toDouble() * 3600 + match.captured(2).toDouble() * 60 +
                           match.captured(3).toDouble();
    return std::chrono::milliseconds(qint64(seconds * 1000));
}

QString pullPointAction(const QString& operation)
{
    if (operation == u"PullMessages")
        return QStringLiteral(
            "http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/PullMessagesRequest");
    return QStringLiteral("http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/%1Request")
        .arg(operation);
}

QString timeText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

} // namespace

FakeOnvifDevice::FakeOnvifDevice(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      endpoint_(QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    if (options_.digest)
        digest_ = std::make_unique<DigestGuard>(*options_.digest);
    http_.setGuard([this](const HttpTestServer::Request& request) { return handle(request); });
}

QUrl FakeOnvifDevice::deviceService() const
{
    return http_.url(QStringLiteral("/onvif/device_service"));
}

QString FakeOnvifDevice::serviceAddress() const
{
    QUrl url = deviceService();
    if (!options_.serviceHost.isEmpty())
        url.setHost(options_.serviceHost);
    return url.toString();
}

int FakeOnvifDevice::authorizationAttempts(const QString& operation) const
{
    int attempts = 0;
    for (const HttpTestServer::Request& request : http_.requests()) {
        if (!request.header("Authorization").isEmpty() && operationOf(request) == operation)
            ++attempts;
    }
    return attempts;
}

QList<QString> FakeOnvifDevice::operationNames() const
{
    QList<QString> names;
    for (const Operation& operation : operations_)
        names.append(operation.name);
    return names;
}

bool FakeOnvifDevice::verifiesToken(const XmlElement& envelope)
{
    const XmlElement* token = envelope.descendant(u"UsernameToken");
    if (!token)
        return false;
    const XmlElement* password = token->child(u"Password");
    const QString created = token->childText(u"Created");
    const QByteArray nonce = QByteArray::fromBase64(token->childText(u"Nonce").toLatin1());
    if (!password || nonce.isEmpty() || !created.endsWith(u'Z') ||
        !password->attribute(u"Type").endsWith(u"#PasswordDigest"))
        return false;
    if (nonces_.contains(nonce)) {
        ++refusedNonces_;
        return false;
    }
    nonces_.insert(nonce);
    const QByteArray expected =
        QCryptographicHash::hash(nonce + created.toUtf8() + options_.password.toUtf8(),
                                 QCryptographicHash::Sha1)
            .toBase64();
    const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(options_.clockOffsetSeconds);
    const QDateTime when = QDateTime::fromString(created, Qt::ISODate);
    return token->childText(u"Username") == options_.user &&
           password->text.toLatin1() == expected && when.isValid() && qAbs(when.secsTo(now)) <= 300;
}

std::optional<HttpTestServer::Response>
FakeOnvifDevice::handle(const HttpTestServer::Request& request)
{
    if (options_.basicOnly && !request.header("Authorization").startsWith("Basic")) {
        HttpTestServer::Headers challenges;
        for (const QByteArray& challenge : std::as_const(options_.basicOnlyChallenges))
            challenges.append({"WWW-Authenticate", challenge});
        return HttpTestServer::body(401, "", "text/plain", challenges);
    }
    if (digest_) {
        HttpTestServer::Request checked = request;
        if (options_.nonceExpiresAtFirstMove && !moveChallenged_ &&
            operationOf(request) == u"ContinuousMove") {
            moveChallenged_ = true;
            checked.headers.remove("authorization");
        }
        if (std::optional<HttpTestServer::Response> challenge = digest_->check(checked))
            return challenge;
    }
    const std::optional<XmlElement> document = readXml(request.body, soapAnswerCeiling);
    const XmlElement* body = document ? document->child(u"Body") : nullptr;
    if (request.method != "POST" || !body || body->children.isEmpty() ||
        !request.header("Content-Type").startsWith("application/soap+xml"))
        return soap(400, QStringLiteral("<s:Fault><s:Code><s:Value>s:Sender</s:Value></s:Code>"
                                        "</s:Fault>"));
    const XmlElement& call = body->children.first();
    const XmlElement* header = document->child(u"Header");
    Operation operation;
    operation.name = call.name;
    operation.signedOk = verifiesToken(*document);
    operation.profile = call.childText(u"ProfileToken");
    operation.preset = call.childText(u"PresetToken");
    operation.authorization = request.header("Authorization");
    operation.target = request.target;
    operation.action = header ? header->childText(u"Action") : QString();
    operation.to = header ? header->childText(u"To") : QString();
    if (const XmlElement* filter = call.path({u"Filter", u"TopicExpression"}))
        operation.filter = filter->text;
    for (const QStringView name : {u"InitialTerminationTime", u"TerminationTime", u"Timeout"}) {
        if (call.child(name))
            operation.duration = call.childText(name);
    }
    operation.messageLimit = call.childText(u"MessageLimit");
    if (options_.subscriptionInReferenceParameter) {
        const XmlElement* parameter = header ? header->child(u"SubscriptionId") : nullptr;
        if (parameter && parameter->namespaceUri == subscriptionNs &&
            parameter->attribute(u"IsReferenceParameter") == u"true")
            operation.subscription = parameter->text;
    } else if (request.target.startsWith("/onvif/pull_point/")) {
        operation.subscription =
            QString::fromUtf8(request.target.mid(qsizetype(qstrlen("/onvif/pull_point/"))));
    }
    if (const XmlElement* velocity = call.child(u"Velocity")) {
        operation.pan = attributeNumber(velocity->child(u"PanTilt"), u"x");
        operation.tilt = attributeNumber(velocity->child(u"PanTilt"), u"y");
        operation.zoom = attributeNumber(velocity->child(u"Zoom"), u"x");
    }
    operations_.append(operation);
    if (call.name != u"GetSystemDateAndTime" && !operation.signedOk) {
        return options_.failedAuthenticationFault
                   ? fault(500, QStringLiteral("s:Sender"),
                           QStringLiteral("wsse:FailedAuthentication"))
                   : fault(400, QStringLiteral("s:Sender"), QStringLiteral("ter:NotAuthorized"));
    }
    if (call.name == u"PullMessages" || call.name == u"Renew" || call.name == u"Unsubscribe")
        return pullPoint(operation, call);
    return answer(call.name, call);
}

QDateTime FakeOnvifDevice::now() const
{
    return QDateTime::currentDateTimeUtc().addSecs(options_.clockOffsetSeconds);
}

QString FakeOnvifDevice::pullPointAddress(const QString& subscription) const
{
    QString address = serviceAddress();
    address.replace(QStringLiteral("device_service"),
                    options_.subscriptionInReferenceParameter
                        ? QStringLiteral("pull_point")
                        : QStringLiteral("pull_point/") + subscription);
    return address;
}

HttpTestServer::Response FakeOnvifDevice::pullPoint(const Operation& operation,
                                                    const XmlElement& call)
{
    if (operation.action != pullPointAction(operation.name))
        return fault(400, QStringLiteral("s:Sender"), QStringLiteral("wsa:ActionNotSupported"));
    if (operation.to != pullPointAddress(operation.subscription))
        return fault(400, QStringLiteral("s:Sender"),
                     QStringLiteral("wsa:InvalidAddressingHeader"));
    const auto subscription = subscriptions_.find(operation.subscription);
    if (subscription == subscriptions_.end() || subscription->terminates <= now()) {
        if (subscription != subscriptions_.end())
            subscriptions_.erase(subscription);
        return fault(400, QStringLiteral("s:Sender"),
                     QStringLiteral("wsrf-rw:ResourceUnknownFault"));
    }
    if (operation.name == u"Unsubscribe") {
        subscriptions_.erase(subscription);
        ++unsubscribed_;
        return soap(200, QStringLiteral("<wsnt:UnsubscribeResponse/>"));
    }
    if (operation.name == u"Renew") {
        if (options_.refuseRenewals)
            return fault(400, QStringLiteral("s:Receiver"),
                         QStringLiteral("wsnt:UnacceptableTerminationTimeFault"));
        subscription->terminates =
            now().addMSecs(durationOf(operation.duration, std::chrono::seconds(60)).count());
        return soap(200, QStringLiteral("<wsnt:RenewResponse><wsnt:TerminationTime>%1"
                                        "</wsnt:TerminationTime><wsnt:CurrentTime>%2"
                                        "</wsnt:CurrentTime></wsnt:RenewResponse>")
                             .arg(timeText(subscription->terminates), timeText(now())));
    }
    const int limit = std::max(1, call.childText(u"MessageLimit").toInt());
    if (!subscription->queued.isEmpty())
        return messages(operation.subscription, limit);
    const QByteArray key = "pull-" + QByteArray::number(++nextHeld_);
    HeldPull& held = held_[key];
    held.subscription = operation.subscription;
    held.limit = limit;
    held.timeout = new QTimer(this);
    held.timeout->setSingleShot(true);
    connect(held.timeout, &QTimer::timeout, this, [this, key] { answerHeld(key); });
    held.timeout->start(std::min(durationOf(operation.duration, std::chrono::seconds(10)),
                                 options_.pullHoldCeiling));
    return HttpTestServer::held(key);
}

HttpTestServer::Response FakeOnvifDevice::messages(const QString& subscription, int limit)
{
    Subscription& live = subscriptions_[subscription];
    QString notifications;
    for (int i = 0; i < limit && !live.queued.isEmpty(); ++i) {
        const Event event = live.queued.takeFirst();
        notifications +=
            QStringLiteral(
                "<wsnt:NotificationMessage><wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/"
                "topicExpression/ConcreteSet\">%1</wsnt:Topic><wsnt:Message>"
                "<tt:Message UtcTime=\"%2\" PropertyOperation=\"%3\"><tt:Source>"
                "<tt:SimpleItem Name=\"VideoSourceConfigurationToken\" Value=\"%4\"/>"
                "</tt:Source><tt:Data><tt:SimpleItem Name=\"%5\" Value=\"%6\"/></tt:Data>"
                "</tt:Message></wsnt:Message></wsnt:NotificationMessage>")
                .arg(escaped(event.topic), timeText(now()), escaped(event.operation),
                     escaped(event.source), escaped(event.item),
                     event.value ? QStringLiteral("true") : QStringLiteral("false"));
    }
    return soap(200, QStringLiteral("<tev:PullMessagesResponse><tev:CurrentTime>%1"
                                    "</tev:CurrentTime><tev:TerminationTime>%2"
                                    "</tev:TerminationTime>%3</tev:PullMessagesResponse>")
                         .arg(timeText(now()), timeText(live.terminates), notifications));
}

void FakeOnvifDevice::answerHeld(const QByteArray& key)
{
    const auto held = held_.find(key);
    if (held == held_.end())
        return;
    const QString subscription = held->subscription;
    const int limit = held->limit;
    // The timer may be the one firing: it goes once its signal has returned.
    held->timeout->deleteLater();
    held_.erase(held);
    const auto live = subscriptions_.constFind(subscription);
    http_.answerHeld(key, live != subscriptions_.cend() && live->terminates > now()
                              ? messages(subscription, limit)
                              : fault(400, QStringLiteral("s:Sender"),
                                      QStringLiteral("wsrf-rw:ResourceUnknownFault")));
}

int FakeOnvifDevice::heldPulls() const
{
    int waiting = 0;
    for (auto it = held_.cbegin(); it != held_.cend(); ++it)
        waiting += http_.holds(it.key()) ? 1 : 0;
    return waiting;
}

void FakeOnvifDevice::sendEvent(const Event& event)
{
    present_.removeIf([&event](const Event& known) {
        return known.topic == event.topic && known.source == event.source;
    });
    if (event.operation != u"Deleted")
        present_.append(event);
    for (Subscription& subscription : subscriptions_)
        subscription.queued.append(event);
    for (const QByteArray& key : held_.keys())
        answerHeld(key);
}

void FakeOnvifDevice::expireSubscriptions()
{
    subscriptions_.clear();
    for (const QByteArray& key : held_.keys())
        answerHeld(key);
}

HttpTestServer::Response FakeOnvifDevice::answer(const QString& operation, const XmlElement& body)
{
    const QString service = escaped(serviceAddress());
    if (operation == u"GetSystemDateAndTime") {
        const QDateTime now = QDateTime::currentDateTimeUtc().addSecs(options_.clockOffsetSeconds);
        return soap(200,
                    QStringLiteral("<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
                                   "<tt:DateTimeType>NTP</tt:DateTimeType><tt:UTCDateTime>"
                                   "<tt:Date><tt:Year>%1</tt:Year><tt:Month>%2</tt:Month>"
                                   "<tt:Day>%3</tt:Day></tt:Date><tt:Time><tt:Hour>%4</tt:Hour>"
                                   "<tt:Minute>%5</tt:Minute><tt:Second>%6</tt:Second>"
                                   "</tt:Time></tt:UTCDateTime></tds:SystemDateAndTime>"
                                   "</tds:GetSystemDateAndTimeResponse>")
                        .arg(now.date().year())
                        .arg(now.date().month())
                        .arg(now.date().day())
                        .arg(now.time().hour())
                        .arg(now.time().minute())
                        .arg(now.time().second()));
    }
    QString media = service;
    media.replace(QStringLiteral("device_service"), QStringLiteral("media_service"));
    QString ptz = service;
    ptz.replace(QStringLiteral("device_service"), QStringLiteral("ptz_service"));
    QString events = service;
    events.replace(QStringLiteral("device_service"), QStringLiteral("event_service"));
    if (operation == u"GetServices") {
        if (options_.capabilitiesOnly)
            return fault(400, QStringLiteral("s:Receiver"),
                         QStringLiteral("ter:ActionNotSupported"));
        return soap(200,
                    QStringLiteral("<tds:GetServicesResponse>"
                                   "<tds:Service><tds:Namespace>http://www.onvif.org/ver10/"
                                   "device/wsdl</tds:Namespace><tds:XAddr>%1</tds:XAddr>"
                                   "</tds:Service><tds:Service><tds:Namespace>http://"
                                   "www.onvif.org/ver10/media/wsdl</tds:Namespace>"
                                   "<tds:XAddr>%2</tds:XAddr></tds:Service><tds:Service>"
                                   "<tds:Namespace>http://www.onvif.org/ver20/ptz/wsdl"
                                   "</tds:Namespace><tds:XAddr>%3</tds:XAddr></tds:Service>"
                                   "%4</tds:GetServicesResponse>")
                        .arg(service, media, ptz,
                             options_.events ? QStringLiteral("<tds:Service><tds:Namespace>http://"
                                                              "www.onvif.org/ver10/events/wsdl"
                                                              "</tds:Namespace><tds:XAddr>%1"
                                                              "</tds:XAddr></tds:Service>")
                                                   .arg(events)
                                             : QString()));
    }
    if (operation == u"GetCapabilities") {
        return soap(200, QStringLiteral("<tds:GetCapabilitiesResponse><tds:Capabilities>"
                                        "<tt:Device><tt:XAddr>%1</tt:XAddr></tt:Device>%4"
                                        "<tt:Media><tt:XAddr>%2</tt:XAddr></tt:Media>"
                                        "<tt:PTZ><tt:XAddr>%3</tt:XAddr></tt:PTZ>"
                                        "</tds:Capabilities></tds:GetCapabilitiesResponse>")
                             .arg(service, media, ptz,
                                  options_.events
                                      ? QStringLiteral("<tt:Events><tt:XAddr>%1</tt:XAddr>"
                                                       "<tt:WSSubscriptionPolicySupport>false"
                                                       "</tt:WSSubscriptionPolicySupport>"
                                                       "<tt:WSPullPointSupport>true"
                                                       "</tt:WSPullPointSupport></tt:Events>")
                                            .arg(events)
                                      : QString()));
    }
    if (operation == u"CreatePullPointSubscription" && options_.events) {
        const QString id = QString::number(++nextSubscription_);
        Subscription& subscription = subscriptions_[id];
        subscription.terminates = now().addMSecs(
            durationOf(body.childText(u"InitialTerminationTime"), std::chrono::seconds(60))
                .count());
        for (Event event : std::as_const(present_)) {
            event.operation = QStringLiteral("Initialized");
            subscription.queued.append(event);
        }
        const QString parameters =
            options_.subscriptionInReferenceParameter
                ? QStringLiteral("<wsa:ReferenceParameters><f:SubscriptionId xmlns:f=\"%1\">%2"
                                 "</f:SubscriptionId></wsa:ReferenceParameters>")
                      .arg(subscriptionNs, id)
                : QString();
        return soap(200, QStringLiteral("<tev:CreatePullPointSubscriptionResponse>"
                                        "<tev:SubscriptionReference><wsa:Address>%1</wsa:Address>"
                                        "%2</tev:SubscriptionReference><wsnt:CurrentTime>%3"
                                        "</wsnt:CurrentTime><wsnt:TerminationTime>%4"
                                        "</wsnt:TerminationTime>"
                                        "</tev:CreatePullPointSubscriptionResponse>")
                             .arg(escaped(pullPointAddress(id)), parameters, timeText(now()),
                                  timeText(subscription.terminates)));
    }
    if (operation == u"GetDeviceInformation") {
        return soap(200, QStringLiteral("<tds:GetDeviceInformationResponse><tds:Manufacturer>%1"
                                        "</tds:Manufacturer><tds:Model>%2</tds:Model>"
                                        "<tds:FirmwareVersion>1.0</tds:FirmwareVersion>"
                                        "</tds:GetDeviceInformationResponse>")
                             .arg(escaped(options_.manufacturer), escaped(options_.model)));
    }
    if (operation == u"GetProfiles") {
        QString profiles;
        for (const Profile& profile : options_.profiles) {
            profiles += QStringLiteral("<trt:Profiles token=\"%1\" fixed=\"true\"><tt:Name>%1"
                                       "</tt:Name><tt:VideoEncoderConfiguration token=\"v%1\">"
                                       "<tt:Encoding>H264</tt:Encoding><tt:Resolution><tt:Width>%2"
                                       "</tt:Width><tt:Height>%3</tt:Height></tt:Resolution>"
                                       "</tt:VideoEncoderConfiguration>%4</trt:Profiles>")
                            .arg(escaped(profile.token))
                            .arg(profile.resolution.width())
                            .arg(profile.resolution.height())
                            .arg(profile.ptz ? QStringLiteral("<tt:PTZConfiguration token=\"p\">"
                                                              "<tt:NodeToken>n</tt:NodeToken>"
                                                              "</tt:PTZConfiguration>")
                                             : QString());
        }
        return soap(
            200,
            QStringLiteral("<trt:GetProfilesResponse>%1</trt:GetProfilesResponse>").arg(profiles));
    }
    if (operation == u"GetStreamUri") {
        const QString token = body.childText(u"ProfileToken");
        for (const Profile& profile : options_.profiles) {
            if (profile.token == token)
                return soap(200, QStringLiteral("<trt:GetStreamUriResponse><trt:MediaUri><tt:Uri>%1"
                                                "</tt:Uri><tt:Timeout>PT0S</tt:Timeout>"
                                                "</trt:MediaUri></trt:GetStreamUriResponse>")
                                     .arg(escaped(profile.streamUri)));
        }
        return fault(400, QStringLiteral("s:Sender"), QStringLiteral("ter:NoProfile"));
    }
    if (operation == u"GetPresets") {
        QString presets;
        for (const auto& [token, name] : options_.presets)
            presets +=
                QStringLiteral("<tptz:Preset token=\"%1\"><tt:Name>%2</tt:Name></tptz:Preset>")
                    .arg(escaped(token), escaped(name));
        return soap(
            200,
            QStringLiteral("<tptz:GetPresetsResponse>%1</tptz:GetPresetsResponse>").arg(presets));
    }
    if (operation == u"ContinuousMove" && options_.refuseMoves)
        return fault(400, QStringLiteral("s:Sender"), QStringLiteral("ter:NotAuthorized"));
    if (operation == u"ContinuousMove" || operation == u"Stop" || operation == u"GotoPreset")
        return soap(200, QStringLiteral("<tptz:%1Response/>").arg(operation));
    return fault(400, QStringLiteral("s:Receiver"), QStringLiteral("ter:ActionNotSupported"));
}

bool FakeOnvifDevice::listenForProbes()
{
    if (!discovery_.bind(QHostAddress::AnyIPv4, discoveryPort,
                         QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    bool joined = false;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (interface.flags().testFlag(QNetworkInterface::CanMulticast) &&
            interface.flags().testFlag(QNetworkInterface::IsUp))
            joined = discovery_.joinMulticastGroup(discoveryGroup, interface) || joined;
    }
    connect(&discovery_, &QUdpSocket::readyRead, this, &FakeOnvifDevice::readProbes);
    return joined;
}

void FakeOnvifDevice::readProbes()
{
    while (discovery_.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = discovery_.receiveDatagram();
        const std::optional<XmlElement> probe = readXml(datagram.data(), 65536);
        const XmlElement* header = probe ? probe->child(u"Header") : nullptr;
        const XmlElement* body = probe ? probe->child(u"Body") : nullptr;
        const XmlElement* request = body ? body->child(u"Probe") : nullptr;
        // Cameras answer only probes in the 2005/04 namespace.
        if (!header || !request || request->namespaceUri != discoveryNs ||
            !request->childText(u"Types").contains(u"NetworkVideoTransmitter"))
            continue;
        const QString messageId = header->childText(u"MessageID");
        QString scopes = QStringLiteral("onvif://www.onvif.org/type/video_encoder "
                                        "onvif://www.onvif.org/hardware/") +
                         QString::fromLatin1(QUrl::toPercentEncoding(options_.hardware));
        if (!options_.name.isEmpty())
            scopes += QStringLiteral(" onvif://www.onvif.org/name/") +
                      QString::fromLatin1(QUrl::toPercentEncoding(options_.name));
        const QByteArray match =
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" xmlns:a=\"%1\" "
                "xmlns:d=\"%2\" xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header>"
                "<a:MessageID>urn:uuid:%3</a:MessageID><a:RelatesTo>%4</a:RelatesTo>"
                "<a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous</a:To>"
                "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches"
                "</a:Action></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch>"
                "<a:EndpointReference><a:Address>%5</a:Address></a:EndpointReference>"
                "<d:Types>dn:NetworkVideoTransmitter</d:Types><d:Scopes>%6</d:Scopes>"
                "<d:XAddrs>http://192.0.2.1/onvif/device_service%7</d:XAddrs>"
                "<d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches>"
                "</s:Body></s:Envelope>")
                .arg(addressingNs,
                     options_.probeAnswer == Options::ProbeAnswer::laterNamespace
                         ? QStringLiteral("http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01")
                         : discoveryNs,
                     QUuid::createUuid().toString(QUuid::WithoutBraces),
                     options_.probeAnswer == Options::ProbeAnswer::otherRelatesTo
                         ? QUuid::createUuid().toString(QUuid::WithoutBraces).prepend(u"urn:uuid:")
                         : escaped(messageId),
                     escaped(endpoint_), escaped(scopes),
                     options_.probeAnswer == Options::ProbeAnswer::otherHost
                         ? QString()
                         : u' ' + escaped(deviceService().toString()))
                .toUtf8();
        for (int i = 0; i < options_.answersPerProbe; ++i)
            discovery_.writeDatagram(match, datagram.senderAddress(),
                                     quint16(datagram.senderPort()));
        ++probesAnswered_;
    }
}
