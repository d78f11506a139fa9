#include "support/fake_home_assistant.h"

#include "homeassistant/webrtc_signalling.h"
#include "support/webrtc_sender.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace {

constexpr int pictureCount = 4;
const QByteArray boundary = "frame";
const QByteArray haVersion = "2024.6.0";

QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A state document ("entity_id", "state", "attributes") in the form of "subscribe_entities".
QJsonObject compressedState(const QJsonObject& state, int context)
{
    return {{QStringLiteral("s"), state.value(QLatin1String("state"))},
            {QStringLiteral("a"), state.value(QLatin1String("attributes"))},
            {QStringLiteral("c"), QStringLiteral("01HXCONTEXT%1").arg(context)},
            {QStringLiteral("lc"), QDateTime::currentMSecsSinceEpoch() / 1000.0}};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

void respond(QTcpSocket* socket, int status, const QByteArray& contentType, const QByteArray& body)
{
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                  "\r\nContent-Type: " + contentType + "\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void respondJson(QTcpSocket* socket, int status, const QJsonDocument& document)
{
    respond(socket, status, "application/json", document.toJson(QJsonDocument::Compact));
}

} // namespace

FakeHomeAssistant::FakeHomeAssistant(QObject* parent)
    : QObject(parent),
      webSockets_(QStringLiteral("fake-home-assistant"), QWebSocketServer::NonSecureMode)
{
    connect(&tcp_, &QTcpServer::newConnection, this, &FakeHomeAssistant::accept);
    connect(&webSockets_, &QWebSocketServer::newConnection, this,
            &FakeHomeAssistant::acceptWebSocket);
}

FakeHomeAssistant::~FakeHomeAssistant()
{
    // The sockets still open go with the QObject base, after the lists their signals write to.
    for (QWebSocket* socket : std::as_const(openSockets_))
        socket->disconnect(this);
}

bool FakeHomeAssistant::listen()
{
    return tcp_.listen(QHostAddress::LocalHost, 0);
}

QUrl FakeHomeAssistant::baseURL() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(tcp_.serverPort()));
}

void FakeHomeAssistant::setStreamError(const QString& code, const QString& message)
{
    streamError_ =
        QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}};
}

void FakeHomeAssistant::setStatesReply(int status, const QByteArray& body)
{
    statesReply_ = std::pair(status, body);
}

QString FakeHomeAssistant::playlistPath() const
{
    return QStringLiteral("/api/hls/0f1e2d3c4b5a/master_playlist.m3u8");
}

QUrl FakeHomeAssistant::playlistURL() const
{
    return baseURL().resolved(QUrl(playlistPath()));
}

int FakeHomeAssistant::requestCount(const QByteArray& path) const
{
    return int(std::count_if(httpRequests_.begin(), httpRequests_.end(),
                             [&path](const HttpRequest& r) { return r.path() == path; }));
}

void FakeHomeAssistant::setEntityState(const QString& entity, const QString& state,
                                       const std::optional<QJsonObject>& newAttributes)
{
    const std::optional<QJsonObject> old = findState(entity);
    const QJsonObject attributes = newAttributes.value_or(
        old ? old->value(QLatin1String("attributes")).toObject() : QJsonObject());
    const QJsonObject next{{QStringLiteral("entity_id"), entity},
                           {QStringLiteral("state"), state},
                           {QStringLiteral("attributes"), attributes}};
    for (qsizetype i = 0; i < states_.size(); ++i) {
        if (states_.at(i).toObject().value(QLatin1String("entity_id")).toString() == entity)
            states_.removeAt(i--);
    }
    states_.append(next);
    ++contexts_;
    if (!old) {
        sendEntityEvent(entity, {{QStringLiteral("a"),
                                  QJsonObject{{entity, compressedState(next, contexts_)}}}});
        return;
    }

    // What Home Assistant's state diff holds: only what differs from the old state.
    const double now = QDateTime::currentMSecsSinceEpoch() / 1000.0;
    QJsonObject additions{{QStringLiteral("c"), QStringLiteral("01HXCONTEXT%1").arg(contexts_)}};
    if (old->value(QLatin1String("state")).toString() != state) {
        additions.insert(QStringLiteral("s"), state);
        additions.insert(QStringLiteral("lc"), now);
    } else {
        additions.insert(QStringLiteral("lu"), now);
    }
    const QJsonObject oldAttributes = old->value(QLatin1String("attributes")).toObject();
    QJsonObject changed;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        if (oldAttributes.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    if (!changed.isEmpty())
        additions.insert(QStringLiteral("a"), changed);
    QJsonObject diff{{QStringLiteral("+"), additions}};
    QJsonArray removed;
    for (auto it = oldAttributes.begin(); it != oldAttributes.end(); ++it) {
        if (!attributes.contains(it.key()))
            removed.append(it.key());
    }
    if (!removed.isEmpty())
        diff.insert(QStringLiteral("-"), QJsonObject{{QStringLiteral("a"), removed}});
    sendEntityEvent(entity, {{QStringLiteral("c"), QJsonObject{{entity, diff}}}});
}

void FakeHomeAssistant::removeEntity(const QString& entity)
{
    for (qsizetype i = 0; i < states_.size(); ++i) {
        if (states_.at(i).toObject().value(QLatin1String("entity_id")).toString() == entity)
            states_.removeAt(i--);
    }
    sendEntityEvent(entity, {{QStringLiteral("r"), QJsonArray{entity}}});
}

void FakeHomeAssistant::dropWebSockets()
{
    for (QWebSocket* socket : QList(openSockets_))
        socket->abort();
}

void FakeHomeAssistant::sendEntityEvent(const QString& entity, const QJsonObject& event)
{
    for (const Subscription& subscription : subscriptions_) {
        if (subscription.entities.isEmpty() || subscription.entities.contains(entity))
            sendMessage(subscription.socket,
                        json({{QStringLiteral("id"), subscription.id},
                              {QStringLiteral("type"), QStringLiteral("event")},
                              {QStringLiteral("event"), event}}));
    }
}

// As Home Assistant: the result, then one event with the present states of the entities asked for
// that exist ("a", empty when none does).
void FakeHomeAssistant::subscribeEntities(QWebSocket* socket, const QJsonObject& message)
{
    if (subscriptionError_) {
        sendMessage(socket,
                    json({{QStringLiteral("id"), message.value(QLatin1String("id"))},
                          {QStringLiteral("type"), QStringLiteral("result")},
                          {QStringLiteral("success"), false},
                          {QStringLiteral("error"),
                           QJsonObject{{QStringLiteral("code"), QStringLiteral("unknown_error")},
                                       {QStringLiteral("message"), *subscriptionError_}}}}));
        return;
    }
    Subscription subscription{socket, message.value(QLatin1String("id")), {}};
    for (const QJsonValue& entity : message.value(QLatin1String("entity_ids")).toArray())
        subscription.entities.append(entity.toString());
    subscriptions_.append(subscription);
    sendMessage(socket, json({{QStringLiteral("id"), subscription.id},
                              {QStringLiteral("type"), QStringLiteral("result")},
                              {QStringLiteral("success"), true},
                              {QStringLiteral("result"), QJsonValue::Null}}));
    QJsonObject present;
    for (const QJsonValue& value : states_) {
        const QString entity = value.toObject().value(QLatin1String("entity_id")).toString();
        if (subscription.entities.isEmpty() || subscription.entities.contains(entity))
            present.insert(entity, compressedState(value.toObject(), ++contexts_));
    }
    sendMessage(socket,
                json({{QStringLiteral("id"), subscription.id},
                      {QStringLiteral("type"), QStringLiteral("event")},
                      {QStringLiteral("event"), QJsonObject{{QStringLiteral("a"), present}}}}));
}

QList<QJsonObject> FakeHomeAssistant::webSocketObjects() const
{
    QList<QJsonObject> objects;
    for (const QByteArray& message : webSocketMessages_)
        objects.append(QJsonDocument::fromJson(message).object());
    return objects;
}

QByteArray FakeHomeAssistant::picture(int index)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((index % pictureCount) * 90, 200, 220));
    QPainter painter(&image);
    painter.fillRect(20 + 30 * (index % pictureCount), 40, 30, 30, Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 80);
    return bytes;
}

void FakeHomeAssistant::accept()
{
    while (QTcpSocket* socket = tcp_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHead(socket); });
    }
}

// The request head is only peeked at, so a WebSocket upgrade can be handed over untouched.
void FakeHomeAssistant::readHead(QTcpSocket* socket)
{
    const QByteArray buffered = socket->peek(socket->bytesAvailable());
    const qsizetype end = buffered.indexOf("\r\n\r\n");
    if (end < 0)
        return;

    QList<QByteArray> lines = buffered.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.takeFirst().trimmed().split(' ');
    HttpRequest request;
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    for (const QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(),
                                   line.mid(colon + 1).trimmed());
    }
    httpRequests_.append(request);
    Q_EMIT requestReceived(request.path());

    socket->disconnect(this);
    if (request.path() == basePath_.toUtf8() + "/api/websocket" &&
        request.headers.value("upgrade").toLower() == "websocket") {
        // From here on the WebSocket owns the TCP socket.
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        webSockets_.handleConnection(socket);
        return;
    }
    socket->read(end + 4);
    serveHttp(socket, request);
}

bool FakeHomeAssistant::authorized(const HttpRequest& request) const
{
    return request.headers.value("authorization") == "Bearer " + token_.toUtf8();
}

std::optional<QJsonObject> FakeHomeAssistant::findState(const QString& entity) const
{
    for (const QJsonValue& value : states_) {
        if (value.toObject().value(QLatin1String("entity_id")).toString() == entity)
            return value.toObject();
    }
    return std::nullopt;
}

void FakeHomeAssistant::serveHttp(QTcpSocket* socket, const HttpRequest& request)
{
    QString path = QUrl::fromPercentEncoding(request.path());
    if (!basePath_.isEmpty()) {
        if (!path.startsWith(basePath_ + u'/')) {
            respond(socket, 404, "text/plain", "404: Not Found");
            return;
        }
        path = path.mid(basePath_.size());
    }
    const QString statePrefix = QStringLiteral("/api/states/");
    const QString proxyPrefix = QStringLiteral("/api/camera_proxy_stream/");

    if (!hlsDirectory_.isEmpty() && path.startsWith(QLatin1String("/api/hls/"))) {
        QFile file(QDir(hlsDirectory_).filePath(path.section(u'/', -1)));
        if (file.open(QIODevice::ReadOnly))
            respond(socket, 200,
                    path.endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl"
                                                          : "video/mp2t",
                    file.readAll());
        else
            respond(socket, 404, "text/plain", "404: Not Found");
        return;
    }
    if (path == playlistPath()) {
        if (playlistMisses_ > 0) {
            --playlistMisses_;
            respond(socket, 404, "text/plain", "404: Not Found");
        } else {
            respond(socket, 200, "application/vnd.apple.mpegurl",
                    "#EXTM3U\n#EXT-X-VERSION:6\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=1000000,CODECS=\"avc1.640028\"\n"
                    "playlist.m3u8\n");
        }
        return;
    }
    if (path.startsWith(proxyPrefix)) {
        const QString entity = path.mid(proxyPrefix.size());
        const auto state = findState(entity);
        const QString queryToken =
            QUrlQuery(QUrl::fromEncoded(request.target)).queryItemValue(QStringLiteral("token"));
        const QString accessToken = state ? state->value(QLatin1String("attributes"))
                                                .toObject()
                                                .value(QLatin1String("access_token"))
                                                .toString()
                                          : QString();
        if (!authorized(request) && (accessToken.isEmpty() || queryToken != accessToken)) {
            respond(socket, 401, "text/plain", "401: Unauthorized");
        } else if (!state) {
            respond(socket, 404, "text/plain", "404: Not Found");
        } else {
            serveProxy(socket, entity);
        }
        return;
    }
    if (!authorized(request)) {
        respond(socket, 401, "text/plain", "401: Unauthorized");
        return;
    }
    if (path == QLatin1String("/api/states")) {
        if (statesReply_)
            respond(socket, statesReply_->first, "application/json", statesReply_->second);
        else
            respondJson(socket, 200, QJsonDocument(states_));
        return;
    }
    // One picture of the camera, as Home Assistant's camera_proxy answers.
    if (const QString snapshotPrefix = QStringLiteral("/api/camera_proxy/");
        path.startsWith(snapshotPrefix)) {
        if (findState(path.mid(snapshotPrefix.size())))
            respond(socket, 200, "image/jpeg", snapshot_.isEmpty() ? picture(0) : snapshot_);
        else
            respond(socket, 404, "text/plain", "404: Not Found");
        return;
    }
    if (path.startsWith(statePrefix)) {
        if (const auto state = findState(path.mid(statePrefix.size())))
            respondJson(socket, 200, QJsonDocument(*state));
        else
            respondJson(socket, 404,
                        QJsonDocument(QJsonObject{
                            {QStringLiteral("message"), QStringLiteral("Entity not found.")}}));
        return;
    }
    if (path == QLatin1String("/api/")) {
        respondJson(socket, 200,
                    QJsonDocument(
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("API running.")}}));
        return;
    }
    respond(socket, 404, "text/plain", "404: Not Found");
}

void FakeHomeAssistant::serveProxy(QTcpSocket* socket, const QString&)
{
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace;boundary=" +
                  boundary + "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
    QList<QByteArray> pictures;
    for (int i = 0; i < pictureCount; ++i)
        pictures.append(picture(i));

    auto* timer = new QTimer(socket);
    auto next = std::make_shared<int>(0);
    auto sendPicture = [socket, pictures, next] {
        // A client that stops reading gets no growing backlog.
        if (socket->bytesToWrite() > 256 * 1024)
            return;
        const QByteArray& jpeg = pictures[(*next)++ % pictureCount];
        socket->write("--" + boundary + "\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                      QByteArray::number(jpeg.size()) + "\r\n\r\n" + jpeg + "\r\n");
    };
    connect(timer, &QTimer::timeout, socket, sendPicture);
    sendPicture();
    timer->start(framePeriod_);
}

void FakeHomeAssistant::acceptWebSocket()
{
    while (QWebSocket* socket = webSockets_.nextPendingConnection()) {
        ++webSocketConnections_;
        openSockets_.append(socket);
        socket->setParent(this);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { receiveMessage(socket, text.toUtf8()); });
        connect(socket, &QWebSocket::binaryMessageReceived, this,
                [this, socket](const QByteArray& bytes) { receiveMessage(socket, bytes); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            closeCodes_.append(socket->closeCode());
            closeReasons_.append(socket->closeReason());
            openSockets_.removeAll(socket);
            subscriptions_.removeIf([socket](const Subscription& subscription) {
                return subscription.socket == socket;
            });
            // Home Assistant ends a connection's WebRTC sessions with it.
            webRtcSessions_.removeIf([socket](const WebRtcSession& session) {
                if (session.socket != socket)
                    return false;
                delete session.sender;
                return true;
            });
            socket->deleteLater();
            Q_EMIT webSocketClosed();
        });
        sendMessage(socket, greeting_.value_or(json(
                                {{QStringLiteral("type"), QStringLiteral("auth_required")},
                                 {QStringLiteral("ha_version"), QString::fromLatin1(haVersion)}})));
    }
}

void FakeHomeAssistant::sendMessage(QWebSocket* socket, const QByteArray& bytes)
{
    if (binaryFrames_)
        socket->sendBinaryMessage(bytes);
    else
        socket->sendTextMessage(QString::fromUtf8(bytes));
}

void FakeHomeAssistant::receiveMessage(QWebSocket* socket, const QByteArray& bytes)
{
    webSocketMessages_.append(bytes);
    const QJsonObject message = QJsonDocument::fromJson(bytes).object();
    const QString type = message.value(QLatin1String("type")).toString();
    const QJsonValue id = message.value(QLatin1String("id"));

    if (!hangUpOn_.isEmpty() && type == hangUpOn_) {
        // Not from inside the socket's own signal.
        QMetaObject::invokeMethod(socket, &QWebSocket::abort, Qt::QueuedConnection);
        return;
    }
    if (!ignored_.isEmpty() && type == ignored_)
        return;
    if (type == QLatin1String("auth")) {
        if (authAnswer_) {
            sendMessage(socket, *authAnswer_);
        } else if (message.value(QLatin1String("access_token")).toString() == token_) {
            sendMessage(socket,
                        json({{QStringLiteral("type"), QStringLiteral("auth_ok")},
                              {QStringLiteral("ha_version"), QString::fromLatin1(haVersion)}}));
        } else {
            // Home Assistant also hangs up here; the fake waits, so the client's close is seen.
            sendMessage(socket, json({{QStringLiteral("type"), QStringLiteral("auth_invalid")},
                                      {QStringLiteral("message"),
                                       QStringLiteral("Invalid access token or password")}}));
        }
        return;
    }
    if (type == QLatin1String("camera/stream")) {
        if (streamAnswer_) {
            sendMessage(socket, *streamAnswer_);
        } else if (streamError_) {
            sendMessage(socket, json({{QStringLiteral("id"), id},
                                      {QStringLiteral("type"), QStringLiteral("result")},
                                      {QStringLiteral("success"), false},
                                      {QStringLiteral("error"), *streamError_}}));
        } else {
            sendMessage(socket, json({{QStringLiteral("id"), id},
                                      {QStringLiteral("type"), QStringLiteral("result")},
                                      {QStringLiteral("success"), true},
                                      {QStringLiteral("result"),
                                       QJsonObject{{QStringLiteral("url"),
                                                    streamURL_.value_or(playlistPath())}}}}));
        }
        return;
    }
    if (type == QLatin1String("subscribe_entities")) {
        subscribeEntities(socket, message);
        return;
    }
    if (answerWebRtc(socket, type, message))
        return;
    if (type == QLatin1String("unsubscribe_events")) {
        const QJsonValue subscription = message.value(QLatin1String("subscription"));
        const qsizetype removed = subscriptions_.removeIf(
            [&](const Subscription& s) { return s.socket == socket && s.id == subscription; }) +
            webRtcSessions_.removeIf([&](const WebRtcSession& session) {
                if (session.socket != socket || session.subscription != subscription)
                    return false;
                delete session.sender;
                return true;
            });
        QJsonObject answer{{QStringLiteral("id"), id},
                           {QStringLiteral("type"), QStringLiteral("result")},
                           {QStringLiteral("success"), removed > 0}};
        if (removed > 0)
            answer.insert(QStringLiteral("result"), QJsonValue::Null);
        else
            answer.insert(QStringLiteral("error"),
                          QJsonObject{{QStringLiteral("code"), QStringLiteral("not_found")},
                                      {QStringLiteral("message"),
                                       QStringLiteral("Subscription not found.")}});
        sendMessage(socket, json(answer));
        return;
    }
    if (type == QLatin1String("ping")) {
        sendMessage(socket, json({{QStringLiteral("id"), id},
                                  {QStringLiteral("type"), QStringLiteral("pong")}}));
        return;
    }
    sendMessage(
        socket,
        json({{QStringLiteral("id"), id},
              {QStringLiteral("type"), QStringLiteral("result")},
              {QStringLiteral("success"), false},
              {QStringLiteral("error"),
               QJsonObject{{QStringLiteral("code"), QStringLiteral("unknown_command")},
                           {QStringLiteral("message"), QStringLiteral("Unknown command.")}}}}));
}

int FakeHomeAssistant::webRtcSenders() const
{
    int running = 0;
    for (const WebRtcSession& session : webRtcSessions_)
        running += session.sender && session.sender->running();
    return running;
}

namespace {

QJsonObject result(const QJsonValue& id, const QJsonObject& value)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("result")},
            {QStringLiteral("success"), true},
            {QStringLiteral("result"), value}};
}

QJsonObject error(const QJsonValue& id, const QString& code, const QString& message)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("result")},
            {QStringLiteral("success"), false},
            {QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

QJsonObject webRtcEvent(const QJsonValue& id, const QJsonObject& event)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("type"), QStringLiteral("event")},
            {QStringLiteral("event"), event}};
}

} // namespace

bool FakeHomeAssistant::answerWebRtc(QWebSocket* socket, const QString& type,
                                     const QJsonObject& message)
{
    if (!type.startsWith(QLatin1String("camera/capabilities")) &&
        !type.startsWith(QLatin1String("camera/webrtc/")))
        return false;
    if (webRtc_ == WebRtc::unknown)
        return false; // unknown_command, as a server before WebRTC answers
    const QJsonValue id = message.value(QLatin1String("id"));
    const bool offered = webRtc_ != WebRtc::notOffered;
    if (type == QLatin1String("camera/capabilities")) {
        QJsonArray types{QStringLiteral("hls")};
        if (offered)
            types.append(QStringLiteral("web_rtc"));
        sendMessage(socket, json(result(id, {{QStringLiteral("frontend_stream_types"), types}})));
        return true;
    }
    if (!offered) {
        sendMessage(socket, json(error(id, QStringLiteral("webrtc_offer_failed"),
                                       QStringLiteral("Camera does not support WebRTC, "
                                                      "frontend_stream_types={hls}"))));
        return true;
    }
    if (type == QLatin1String("camera/webrtc/get_client_config")) {
        // No ICE servers: the fake's peers meet on this machine.
        sendMessage(socket, json(result(id, {{QStringLiteral("configuration"),
                                              QJsonObject{{QStringLiteral("iceServers"),
                                                           QJsonArray()}}}})));
        return true;
    }
    if (type == QLatin1String("camera/webrtc/offer")) {
        offerWebRtc(socket, message);
        return true;
    }
    if (type == QLatin1String("camera/webrtc/candidate")) {
        const QString sessionId = message.value(QLatin1String("session_id")).toString();
        WebRtcSession* session = nullptr;
        for (WebRtcSession& each : webRtcSessions_)
            if (each.socket == socket && each.id == sessionId && each.announced)
                session = &each;
        if (!session) {
            ++candidatesMisplaced_;
            sendMessage(socket, json(error(id, QStringLiteral("webrtc_candidate_failed"),
                                           QStringLiteral("Unknown session"))));
            return true;
        }
        ++candidatesDelivered_;
        const auto candidate = HomeAssistant::WebRtcSignalling::candidateFrom(
            message.value(QLatin1String("candidate")));
        if (candidate && session->sender)
            session->sender->addRemoteCandidate(*candidate);
        sendMessage(socket, json(result(id, {})));
        return true;
    }
    return false;
}

void FakeHomeAssistant::offerWebRtc(QWebSocket* socket, const QJsonObject& message)
{
    const QJsonValue id = message.value(QLatin1String("id"));
    if (webRtc_ == WebRtc::offerRefused) {
        sendMessage(socket, json(error(id, QStringLiteral("webrtc_offer_failed"),
                                       QStringLiteral("The camera refused the offer"))));
        return;
    }
    sendMessage(socket, json(result(id, {})));
    static int sessions = 0;
    WebRtcSession session{socket, id, QStringLiteral("01JWEBRTC%1").arg(++sessions), false, {}};
    const QString offer = message.value(QLatin1String("offer")).toString();
    if (webRtc_ == WebRtc::offered) {
        QPointer<QWebSocket> guarded(socket);
        auto* sender = new WebRtcSender(
            webRtcSource_.isEmpty() ? QString::fromLatin1(WebRtcSender::testPattern)
                                    : webRtcSource_,
            {
                [this, guarded, id](const QString& sdp) {
                    if (!guarded)
                        return;
                    sendMessage(guarded, json(webRtcEvent(id, {{QStringLiteral("type"),
                                                          QStringLiteral("answer")},
                                                         {QStringLiteral("answer"), sdp}})));
                    if (cutAfter_)
                        QTimer::singleShot(*cutAfter_, this, [this, guarded, id] {
                            for (WebRtcSession& session : webRtcSessions_)
                                if (session.socket == guarded && session.subscription == id &&
                                    session.sender)
                                    session.sender->stop();
                        });
                },
                [this, guarded, id](const Ice::Candidate& candidate) {
                    if (guarded)
                        sendMessage(guarded,
                                    json(webRtcEvent(id, {{QStringLiteral("type"),
                                                     QStringLiteral("candidate")},
                                                    {QStringLiteral("candidate"),
                                                     HomeAssistant::WebRtcSignalling::candidateJson(
                                                         candidate)}})));
                },
                [this, guarded, id](const QString& description) {
                    if (guarded)
                        sendMessage(guarded,
                                    json(webRtcEvent(id, {{QStringLiteral("type"),
                                                     QStringLiteral("error")},
                                                    {QStringLiteral("code"),
                                                     QStringLiteral("webrtc_offer_failed")},
                                                    {QStringLiteral("message"), description}})));
                },
            },
            this);
        session.sender = sender;
    }
    webRtcSessions_.append(session);
    const QString sessionId = session.id;
    QPointer<QWebSocket> guarded(socket);
    // Home Assistant announces the session before it answers; the answer waits for it here.
    QTimer::singleShot(sessionDelay_, this, [this, guarded, id, sessionId, offer] {
        for (WebRtcSession& session : webRtcSessions_) {
            if (session.socket != guarded || session.id != sessionId)
                continue;
            session.announced = true;
            sendMessage(guarded, json(webRtcEvent(id, {{QStringLiteral("type"),
                                                  QStringLiteral("session")},
                                                 {QStringLiteral("session_id"), sessionId}})));
            if (session.sender)
                session.sender->takeOffer(offer);
        }
    });
}
