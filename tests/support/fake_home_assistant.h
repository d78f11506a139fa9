#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>
#include <QWebSocketProtocol>
#include <QWebSocketServer>

#include <chrono>
#include <optional>

class QTcpSocket;
class WebRtcSender;
class QWebSocket;

// A Home Assistant server on 127.0.0.1 for tests: the WebSocket interface ("/api/websocket",
// authentication, "camera/stream", "ping", and "subscribe_entities" with its compressed events as
// Home Assistant sends them) and the REST interface ("/api/states", "/api/states/<id>",
// "/api/camera_proxy_stream/<id>" as multipart MJPEG, "/api/camera_proxy/<id>" as one picture) on
// one port, plus an HLS playlist that is missing a configurable number of times. It records what clients sent. REST needs
// "Authorization: Bearer <token>" (401 otherwise); the proxy also takes the entity's access token
// as the query item "token".
//
// Everything runs on the thread that created it, which needs a running event loop.
class FakeHomeAssistant : public QObject
{
    Q_OBJECT

public:
    struct HttpRequest
    {
        QByteArray method;
        QByteArray target;                     // as sent: path and query
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray path() const { return target.split('?').first(); }
    };

    explicit FakeHomeAssistant(QObject* parent = nullptr);
    ~FakeHomeAssistant() override;

    // Listens on a free port of 127.0.0.1.
    bool listen();
    // "http://127.0.0.1:<port>".
    QUrl baseURL() const;

    // The accepted token, "test-token" unless set.
    void setToken(const QString& token) { token_ = token; }
    QString token() const { return token_; }

    // WebSocket answers. Raw overrides are sent verbatim instead of the normal message.
    void setGreeting(std::optional<QByteArray> raw) { greeting_ = std::move(raw); }
    void setAuthAnswer(std::optional<QByteArray> raw) { authAnswer_ = std::move(raw); }
    void setStreamAnswer(std::optional<QByteArray> raw) { streamAnswer_ = std::move(raw); }
    // The "url" of a successful "camera/stream" result; by default playlistPath().
    void setStreamURL(const QString& url) { streamURL_ = url; }
    // Answers "camera/stream" unsuccessfully with this error object.
    void setStreamError(const QString& code, const QString& message);
    // Sends answers (greeting included) as binary frames instead of text frames.
    void setBinaryFrames(bool binary) { binaryFrames_ = binary; }
    // Drops the connection, unanswered, when a message of this "type" arrives.
    void setHangUpOn(const QString& type) { hangUpOn_ = type; }
    // Leaves messages of this "type" unanswered.
    void setIgnored(const QString& type) { ignored_ = type; }

    // Serves everything under this path (e.g. "/ha"), as a reverse proxy at a path would.
    void setBasePath(const QString& path) { basePath_ = path; }
    // Serves "/api/hls/<anything>/<file>" from the files of this folder (a live HLS stream, see
    // HlsTestServer::directory), so that "camera/stream" can name a stream that plays.
    void setHlsDirectory(const QString& directory) { hlsDirectory_ = directory; }

    // The entity states served by "/api/states" and "/api/states/<id>", and the present states of
    // a new "subscribe_entities" subscription (its first event, "a").
    void setStates(const QJsonArray& states) { states_ = states; }
    // The entity's state changes (or it is added): every subscription that holds it gets what
    // changed ("c": the new state when it differs, the attributes added or changed, the names of
    // those removed), or the whole state ("a") when the entity is new. Without `attributes` the
    // entity keeps the ones it has.
    void setEntityState(const QString& entity, const QString& state,
                        const std::optional<QJsonObject>& attributes = std::nullopt);
    // The entity is removed: every subscription that holds it gets "r".
    void removeEntity(const QString& entity);
    // Every WebSocket connection is dropped at once, without a close handshake.
    void dropWebSockets();
    // Answers "subscribe_entities" unsuccessfully with this error message.
    void setSubscriptionError(const QString& message) { subscriptionError_ = message; }
    // "subscribe_entities" subscriptions standing (not unsubscribed, their socket open).
    int subscriptionCount() const { return int(subscriptions_.size()); }
    int openWebSockets() const { return int(openSockets_.size()); }
    // Serves "/api/states" with this status and body instead, after the token check.
    void setStatesReply(int status, const QByteArray& body);

    // How the server streams its cameras over WebRTC. `unknown`: a server from before WebRTC
    // ("camera/capabilities" is an unknown command); `notOffered`: only HLS; `offered`: WebRTC,
    // each offer answered by a WebRtcSender; `offerRefused`: the offer's result is an error;
    // `answerWithheld`: the session comes, the answer never does.
    enum class WebRtc { unknown, notOffered, offered, offerRefused, answerWithheld };
    void setWebRtc(WebRtc mode) { webRtc_ = mode; }
    // The sender's gst-launch source fragment (WebRtcSender::testPattern unless set).
    void setWebRtcSource(const QString& fragment) { webRtcSource_ = fragment; }
    // The session event follows the offer's result after this long, so that a client's
    // candidates are gathered before it.
    void setWebRtcSessionDelay(std::chrono::milliseconds delay) { sessionDelay_ = delay; }
    // Each stream stops sending this long after its answer went out, as a camera that drops off
    // the network does (nothing is said on the WebSocket).
    void setWebRtcCutAfter(std::optional<std::chrono::milliseconds> after) { cutAfter_ = after; }
    // WebRTC senders still running (their subscription stands and their socket is open).
    int webRtcSenders() const;
    // Candidates that arrived with the session id they belong to, and ones that came before the
    // session id had been sent or named another.
    int webRtcCandidatesDelivered() const { return candidatesDelivered_; }
    int webRtcCandidatesMisplaced() const { return candidatesMisplaced_; }

    // The playlist answers 404 this many times before it answers 200.
    void setPlaylistMisses(int misses) { playlistMisses_ = misses; }
    QString playlistPath() const;
    QUrl playlistURL() const;

    // Time between pictures of the MJPEG proxy.
    void setFramePeriod(std::chrono::milliseconds period) { framePeriod_ = period; }
    // The JPEG "/api/camera_proxy/<id>" answers with; picture(0) unless set.
    void setSnapshot(const QByteArray& jpeg) { snapshot_ = jpeg; }

    // What clients sent.
    const QList<HttpRequest>& httpRequests() const { return httpRequests_; }
    int requestCount(const QByteArray& path) const;
    const QList<QByteArray>& webSocketMessages() const { return webSocketMessages_; }
    QList<QJsonObject> webSocketObjects() const;
    int webSocketConnections() const { return webSocketConnections_; }
    // The close code and reason of each WebSocket connection that has ended, in order. The code is
    // the one the client sent when it closed first.
    const QList<QWebSocketProtocol::CloseCode>& closeCodes() const { return closeCodes_; }
    const QList<QString>& closeReasons() const { return closeReasons_; }

    // A small JPEG picture of the proxy stream, for checks.
    static QByteArray picture(int index);

Q_SIGNALS:
    // Emitted as soon as a request head has arrived, before it is answered.
    void requestReceived(const QByteArray& path);
    void webSocketClosed();

private:
    void accept();
    void readHead(QTcpSocket* socket);
    void serveHttp(QTcpSocket* socket, const HttpRequest& request);
    void serveProxy(QTcpSocket* socket, const QString& entity);
    void acceptWebSocket();
    void receiveMessage(QWebSocket* socket, const QByteArray& bytes);
    void sendMessage(QWebSocket* socket, const QByteArray& bytes);
    bool authorized(const HttpRequest& request) const;
    std::optional<QJsonObject> findState(const QString& entity) const;
    void subscribeEntities(QWebSocket* socket, const QJsonObject& message);
    void sendEntityEvent(const QString& entity, const QJsonObject& event);
    bool answerWebRtc(QWebSocket* socket, const QString& type, const QJsonObject& message);
    void offerWebRtc(QWebSocket* socket, const QJsonObject& message);

    QTcpServer tcp_;
    QWebSocketServer webSockets_;
    QString token_ = QStringLiteral("test-token");

    std::optional<QByteArray> greeting_;
    std::optional<QByteArray> authAnswer_;
    std::optional<QByteArray> streamAnswer_;
    std::optional<QString> streamURL_;
    std::optional<QJsonObject> streamError_;
    bool binaryFrames_ = false;
    QString hangUpOn_;
    QString ignored_;

    QString basePath_;
    QString hlsDirectory_;
    QJsonArray states_;
    std::optional<std::pair<int, QByteArray>> statesReply_;
    int playlistMisses_ = 0;
    std::chrono::milliseconds framePeriod_{100};
    QByteArray snapshot_;

    struct Subscription
    {
        QWebSocket* socket;
        QJsonValue id;
        QStringList entities; // empty: every entity
    };
    QList<Subscription> subscriptions_;
    std::optional<QString> subscriptionError_;
    int contexts_ = 0;
    QList<QWebSocket*> openSockets_;

    WebRtc webRtc_ = WebRtc::unknown;
    QString webRtcSource_;
    std::chrono::milliseconds sessionDelay_{0};
    std::optional<std::chrono::milliseconds> cutAfter_;
    struct WebRtcSession
    {
        QWebSocket* socket;
        QJsonValue subscription;
        QString id;
        bool announced = false;
        QPointer<WebRtcSender> sender;
    };
    QList<WebRtcSession> webRtcSessions_;
    int candidatesDelivered_ = 0;
    int candidatesMisplaced_ = 0;

    QList<HttpRequest> httpRequests_;
    QList<QByteArray> webSocketMessages_;
    int webSocketConnections_ = 0;
    QList<QWebSocketProtocol::CloseCode> closeCodes_;
    QList<QString> closeReasons_;
};
