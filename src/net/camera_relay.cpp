#include "net/camera_relay.h"

#include "base/messages.h"
#include "net/camera_request.h"
#include "net/certificate_trust.h"
#include "net/digest_authorization.h"
#include "net/playlist_rewrite.h"
#include "net/relay_request.h"
#include "net/transfer_error.h"
#include "platform/loopback_peer.h"

#include <QCoreApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace {

constexpr qint64 longestHead = 16 * 1024;
constexpr qint64 clientBacklog = 512 * 1024; // bytes waiting for the player before we stop reading
constexpr qint64 upstreamBuffer = 1024 * 1024;
constexpr int requestTimeoutMs = 60'000;
constexpr qsizetype maxOtherOrigins = 64;

std::atomic<bool> bypassed = false;

QUrl originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                        QUrl::RemoveFragment);
}

// Whether a reply failed in its transfer (the camera dropped or broke off the answer), as
// opposed to answering an error status, which Qt reports as an error too once it has arrived.
bool transferFailed(const QNetworkReply& reply)
{
    switch (reply.error()) {
    case QNetworkReply::NoError:
        return false;
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 400;
    default:
        return true;
    }
}

// Statuses whose answers never carry a body (RFC 9110, 6.4.1).
bool hasNoBody(int status)
{
    return (status >= 100 && status < 200) || status == 204 || status == 304;
}

bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

} // namespace

struct CameraRelay::Stream::Entry
{
    QNetworkRequest request; // for the camera's own origin, credentials in its address
    bool relaysOtherOrigins = false;
    QByteArray base; // "http://127.0.0.1:<port>/<secret>/"

    std::mutex mutex;
    // The origins relay paths name, by their index there: 0 the camera's, for good; then the
    // other origins its playlists name, each once (by originKey), the oldest forgotten first
    // past maxOtherOrigins, so that a playlist cannot make the relay keep any number of them.
    QHash<int, QUrl> origins;
    QHash<QByteArray, int> indexes;
    std::deque<std::pair<int, QByteArray>> others; // index and key, oldest first
    int nextIndex = 1;
    std::optional<QString> handshakeFailure;
    // Of the last media playlist relayed: its target duration when live, else 0.
    std::atomic<qint64> liveSegmentMs = 0;

    QByteArray prefix(int index) const { return base + QByteArray::number(index); }

    // The relay prefix of each origin (originKey) a playlist names; empty for those its
    // addresses stay on. The lock is held for the look-up only, never while rewriting: the GUI
    // thread takes it too.
    QList<QByteArray> prefixesFor(const QList<QByteArray>& keys)
    {
        QList<int> found(keys.size(), -1);
        {
            std::lock_guard lock(mutex);
            for (qsizetype i = 0; i < keys.size(); ++i) {
                if (const auto index = indexes.constFind(keys.at(i)); index != indexes.constEnd())
                    found[i] = index.value();
                else if (relaysOtherOrigins)
                    found[i] = addOther(keys.at(i));
            }
        }
        QList<QByteArray> prefixes;
        prefixes.reserve(keys.size());
        for (const int index : std::as_const(found))
            prefixes.append(index < 0 ? QByteArray() : prefix(index));
        return prefixes;
    }

    std::optional<QUrl> origin(int index)
    {
        std::lock_guard lock(mutex);
        const auto found = origins.constFind(index);
        if (found == origins.constEnd())
            return std::nullopt;
        return found.value();
    }

    int otherOriginCount()
    {
        std::lock_guard lock(mutex);
        return int(others.size());
    }

private:
    // Under the lock.
    int addOther(const QByteArray& key)
    {
        if (qsizetype(others.size()) >= maxOtherOrigins) {
            const auto& [oldest, oldestKey] = others.front();
            origins.remove(oldest);
            indexes.remove(oldestKey);
            others.pop_front();
        }
        const int index = nextIndex++;
        origins.insert(index, QUrl::fromEncoded(key));
        indexes.insert(key, index);
        others.emplace_back(index, key);
        return index;
    }
};

namespace {

// The streams the relay serves, by their secret path. Any thread.
class Registry
{
public:
    static Registry& instance()
    {
        static Registry registry;
        return registry;
    }

    void add(const QByteArray& secret, std::shared_ptr<CameraRelay::Stream::Entry> entry)
    {
        std::lock_guard lock(mutex_);
        streams_.insert(secret, std::move(entry));
    }
    void remove(const QByteArray& secret)
    {
        std::lock_guard lock(mutex_);
        streams_.remove(secret);
    }
    std::shared_ptr<CameraRelay::Stream::Entry> find(const QByteArray& secret)
    {
        std::lock_guard lock(mutex_);
        return streams_.value(secret);
    }

private:
    std::mutex mutex_;
    QHash<QByteArray, std::shared_ptr<CameraRelay::Stream::Entry>> streams_;
};

// One player's connection to the relay, on the relay's thread: its requests one after the other,
// each fetched from upstream and streamed back.
class RelayConnection : public QObject
{
public:
    // `networkFor` gives the network client of a stream: one per stream, so that a connection
    // its camera's trust let through never serves a stream under another trust.
    using NetworkFor = std::function<QNetworkAccessManager&(const QByteArray& secret)>;

    RelayConnection(QTcpSocket* socket, NetworkFor networkFor)
        : socket_(socket), networkFor_(std::move(networkFor))
    {
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, &RelayConnection::readRequest);
        connect(socket_, &QTcpSocket::bytesWritten, this, &RelayConnection::pump);
        connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        readRequest();
    }

    ~RelayConnection() override { dropUpstream(); }

    const QByteArray& secret() const { return secret_; }

    void close()
    {
        dropUpstream();
        socket_->abort();
    }

private:
    void readRequest()
    {
        while (!busy_ && socket_->canReadLine()) {
            const QByteArray line = socket_->readLine(longestHead);
            head_ += line;
            if (head_.size() >= longestHead)
                return close();
            if (line == "\r\n" || line == "\n") {
                const QByteArray head = std::exchange(head_, QByteArray());
                handle(head);
            }
        }
        if (!busy_ && socket_->bytesAvailable() >= longestHead)
            close();
    }

    void handle(const QByteArray& head)
    {
        const std::optional<RelayRequest> asked = readRelayRequest(head);
        if (!asked)
            return close();
        range_ = asked->range;
        keepAlive_ = asked->keepAlive;
        busy_ = true;

        secret_ = asked->secret;
        entry_ = secret_.isEmpty() ? nullptr : Registry::instance().find(secret_);
        const int index = asked->originIndex;
        const std::optional<QUrl> origin =
            entry_ && index >= 0 ? entry_->origin(index) : std::nullopt;
        if (!origin)
            return answerPlainly(404, "Not Found");
        if (asked->method != "GET")
            return answerPlainly(405, "Method Not Allowed");

        QUrl upstream = QUrl::fromEncoded(origin->toEncoded() + asked->pathAndQuery);
        QNetworkRequest request;
        if (index == 0) {
            // The camera's own origin: its credentials and its trust.
            request = entry_->request;
            upstream.setUserInfo(entry_->request.url().userInfo(QUrl::FullyEncoded));
            request.setUrl(upstream);
        } else {
            request = uncachedRequest(upstream);
            request.setTransferTimeout(requestTimeoutMs);
            followRedirectsByHand(request);
        }
        // Bodies go through as they are sent; Qt would unpack them behind a stale length.
        request.setRawHeader("Accept-Encoding", "identity");
        if (!range_.isEmpty())
            request.setRawHeader("Range", range_);
        digest_ = DigestAuthorization(request);
        digest_.prepare(request);
        hops_ = 0;
        send(request);
    }

    void send(const QNetworkRequest& request)
    {
        sent_ = request;
        responding_ = false;
        playlist_ = false;
        withoutBody_ = false;
        challengeAnswer_.reset();
        reply_ = networkFor_(secret_).get(request);
        reply_->setReadBufferSize(upstreamBuffer);
        watchCertificate(*reply_);
        connect(reply_, &QNetworkReply::metaDataChanged, this, &RelayConnection::upstreamHead);
        connect(reply_, &QNetworkReply::readyRead, this, &RelayConnection::pump);
        connect(reply_, &QNetworkReply::finished, this, &RelayConnection::upstreamFinished);
    }

    int upstreamStatus() const
    {
        return reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void upstreamHead()
    {
        if (responding_ || !reply_)
            return;
        const int status = upstreamStatus();
        if (status == 0)
            return;
        if (isRedirectStatus(status) && reply_->hasRawHeader("Location"))
            return; // followed once it has finished
        if (status == 401 && !challengeAnswer_)
            challengeAnswer_ = digest_.answer(sent_, *reply_);
        if (challengeAnswer_)
            return;
        respond(status);
    }

    void respond(int status)
    {
        responding_ = true;
        withoutBody_ = hasNoBody(status);
        const QByteArray type = reply_->rawHeader("Content-Type");
        const QByteArray encoding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
        // A camera that packs its playlist despite "identity" gets it passed on as sent.
        playlist_ = !withoutBody_ && (encoding.isEmpty() || encoding == "identity") &&
                    (isPlaylist(type, {}) || reply_->url().path().endsWith(u".m3u8"));
        if (playlist_) {
            // Sent whole once it has arrived; read past the read buffer as it comes.
            playlistBody_.clear();
            return pump();
        }
        QByteArray head = statusLine(status);
        for (const QByteArray name : {"Content-Type", "Content-Length", "Content-Range",
                                      "Accept-Ranges", "Content-Encoding"}) {
            if (withoutBody_ && name == "Content-Length")
                continue;
            if (reply_->hasRawHeader(name))
                head += name + ": " + reply_->rawHeader(name) + "\r\n";
        }
        chunked_ = !withoutBody_ && !reply_->hasRawHeader("Content-Length");
        if (chunked_)
            head += "Transfer-Encoding: chunked\r\n";
        head += connectionField() + "\r\n";
        socket_->write(head);
        pump();
    }

    void pump()
    {
        if (!reply_ || !responding_)
            return;
        if (playlist_) {
            if (playlistBody_.size() + reply_->bytesAvailable() > answerCeiling)
                return finishWith(502, "Bad Gateway");
            playlistBody_ += reply_->readAll();
            return;
        }
        if (withoutBody_)
            return;
        while (reply_->bytesAvailable() > 0 && socket_->bytesToWrite() < clientBacklog) {
            const QByteArray chunk = reply_->read(64 * 1024);
            if (chunked_)
                socket_->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            else
                socket_->write(chunk);
        }
    }

    void upstreamFinished()
    {
        if (challengeAnswer_) {
            const QNetworkRequest answer = *std::exchange(challengeAnswer_, std::nullopt);
            dropUpstream();
            return send(answer);
        }
        if (!responding_ && reply_->error() == QNetworkReply::NoError) {
            if (const std::optional<RedirectStep> step = redirectStep(sent_, *reply_, hops_)) {
                if (!step->next)
                    return finishWith(502, "Bad Gateway");
                ++hops_;
                const QNetworkRequest next = *step->next;
                dropUpstream();
                return send(next);
            }
        }
        if (reply_->error() == QNetworkReply::SslHandshakeFailedError) {
            std::lock_guard lock(entry_->mutex);
            entry_->handshakeFailure = transferErrorDescription(*reply_);
        }
        // A camera that drops mid-answer: the player must see the cut at once, not wait for
        // bytes that never come, nor take what came for the whole answer.
        if (transferFailed(*reply_) || upstreamStatus() == 0)
            return finishWith(502, "Bad Gateway");
        if (!responding_)
            respond(upstreamStatus());
        if (!reply_)
            return; // the playlist was past its ceiling
        if (playlist_)
            return sendPlaylist();
        if (!withoutBody_ && reply_->bytesAvailable() > 0) {
            // The rest goes once the player has taken what waits for it.
            connect(socket_, &QTcpSocket::bytesWritten, reply_, [this] {
                if (reply_ && reply_->bytesAvailable() == 0)
                    endResponse();
            });
            pump();
            if (reply_->bytesAvailable() > 0)
                return;
        }
        endResponse();
    }

    void sendPlaylist()
    {
        pump();
        if (!reply_)
            return; // past its ceiling
        const int status = upstreamStatus();
        if (const std::optional<MediaPlaylistTiming> timing = mediaPlaylistTiming(playlistBody_))
            entry_->liveSegmentMs = timing->live ? timing->targetDuration.count() : 0;
        const PlaylistAddresses addresses(std::exchange(playlistBody_, QByteArray()),
                                          reply_->url());
        const QByteArray body = addresses.rewritten(entry_->prefixesFor(addresses.origins()));
        QByteArray head = statusLine(status);
        head += "Content-Type: application/vnd.apple.mpegurl\r\n";
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        head += connectionField() + "\r\n";
        socket_->write(head + body);
        playlist_ = false;
        chunked_ = false;
        endResponse();
    }

    void endResponse()
    {
        if (chunked_)
            socket_->write("0\r\n\r\n");
        dropUpstream();
        busy_ = false;
        if (!keepAlive_) {
            socket_->disconnectFromHost();
            return;
        }
        QMetaObject::invokeMethod(this, &RelayConnection::readRequest, Qt::QueuedConnection);
    }

    void answerPlainly(int status, const QByteArray& reason)
    {
        const QByteArray body = reason + '\n';
        socket_->write(
            "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
            "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\n" + connectionField() + "\r\n" + body);
        chunked_ = false;
        endResponse();
    }

    // Upstream failed: before the head was sent, say so; after it, the player sees the cut.
    void finishWith(int status, const QByteArray& reason)
    {
        if (responding_ && !playlist_) {
            dropUpstream();
            return close();
        }
        answerPlainly(status, reason);
    }

    QByteArray statusLine(int status) const
    {
        const QByteArray reason =
            reply_->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray();
        return "HTTP/1.1 " + QByteArray::number(status) + ' ' +
               (reason.isEmpty() ? QByteArray("Status") : reason) + "\r\n";
    }

    QByteArray connectionField() const
    {
        return keepAlive_ ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    }

    void dropUpstream()
    {
        if (!reply_)
            return;
        // No abort(): an error the network thread has already queued for the reply would then
        // be its second one. Deleting it drops what is queued and ends the request.
        QNetworkReply* reply = std::exchange(reply_, nullptr);
        reply->disconnect(this);
        reply->deleteLater();
    }

    QTcpSocket* socket_;
    NetworkFor networkFor_;
    QByteArray head_;
    QByteArray secret_;
    std::shared_ptr<CameraRelay::Stream::Entry> entry_;
    QByteArray range_;
    bool keepAlive_ = true;
    bool busy_ = false;

    QNetworkRequest sent_;
    QNetworkReply* reply_ = nullptr;
    DigestAuthorization digest_;
    std::optional<QNetworkRequest> challengeAnswer_;
    int hops_ = 0;
    bool responding_ = false;
    bool playlist_ = false;
    QByteArray playlistBody_; // what has arrived of a playlist
    bool withoutBody_ = false;
    bool chunked_ = false;
};

// The relay's listening socket and its connections, on the relay's thread.
class RelayServer : public QObject
{
public:
    bool listen(QString* error)
    {
        if (server_.isListening())
            return true;
        if (!server_.listen(QHostAddress::LocalHost, 0)) {
            *error = server_.errorString();
            return false;
        }
        connect(&server_, &QTcpServer::newConnection, this, &RelayServer::accept);
        return true;
    }

    quint16 port() const { return server_.serverPort(); }

    void closeStream(const QByteArray& secret)
    {
        connections_.removeAll(nullptr);
        for (const QPointer<RelayConnection>& connection : std::as_const(connections_)) {
            if (connection->secret() == secret)
                connection->close();
        }
        if (QNetworkAccessManager* network = networks_.take(secret))
            network->deleteLater();
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            // The address is in the process list: only Varno's own user may use it.
            if (!loopbackPeerIsOwnUser(socket->peerAddress(), socket->peerPort(),
                                       socket->localAddress(), socket->localPort())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            auto* connection = new RelayConnection(
                socket, [this](const QByteArray& secret) -> QNetworkAccessManager& {
                    QNetworkAccessManager*& network = networks_[secret];
                    if (!network)
                        network = new QNetworkAccessManager(this);
                    return *network;
                });
            connection->setParent(this);
            connections_.append(connection);
        }
    }

    // A child, so that it moves to the relay's thread with the server.
    QTcpServer server_{this};
    QHash<QByteArray, QNetworkAccessManager*> networks_; // by stream; children
    QList<QPointer<RelayConnection>> connections_;
};

// The relay's thread and server, made on first use and kept for the life of the process.
class RelayThread
{
public:
    static RelayThread& instance()
    {
        static auto* relay = new RelayThread;
        return *relay;
    }

    // Any thread. The port, or 0 with the reason in `error`.
    quint16 listen(QString* error)
    {
        std::lock_guard lock(mutex_);
        if (!thread_) {
            thread_ = new QThread;
            thread_->setObjectName(QStringLiteral("Camera relay"));
            server_ = new RelayServer;
            server_->moveToThread(thread_);
            thread_->start();
            if (QCoreApplication::instance())
                qAddPostRoutine([] { instance().stop(); });
        }
        bool listening = false;
        QString reason;
        QMetaObject::invokeMethod(
            server_, [&] { listening = server_->listen(&reason); }, Qt::BlockingQueuedConnection);
        if (!listening) {
            *error = reason;
            return 0;
        }
        return port_ = server_->port();
    }

    void closeStream(const QByteArray& secret)
    {
        std::lock_guard lock(mutex_);
        if (server_)
            QMetaObject::invokeMethod(server_,
                                      [server = server_, secret] { server->closeStream(secret); });
    }

private:
    void stop()
    {
        std::lock_guard lock(mutex_);
        if (!thread_)
            return;
        QMetaObject::invokeMethod(
            server_, [server = server_] { delete server; }, Qt::BlockingQueuedConnection);
        server_ = nullptr;
        thread_->quit();
        thread_->wait();
        delete std::exchange(thread_, nullptr);
    }

    std::mutex mutex_;
    QThread* thread_ = nullptr;
    RelayServer* server_ = nullptr;
    quint16 port_ = 0;
};

} // namespace

CameraRelay::Stream::Stream(QByteArray secret, QUrl address, std::shared_ptr<Entry> entry)
    : secret_(std::move(secret)), address_(std::move(address)), entry_(std::move(entry))
{
}

CameraRelay::Stream::~Stream()
{
    Registry::instance().remove(secret_);
    RelayThread::instance().closeStream(secret_);
}

std::optional<CameraRelay::Stream::HandshakeFailure> CameraRelay::Stream::takeHandshakeFailure()
{
    std::optional<QString> description;
    {
        std::lock_guard lock(entry_->mutex);
        description = std::exchange(entry_->handshakeFailure, std::nullopt);
    }
    if (!description)
        return std::nullopt;
    return HandshakeFailure{*description,
                            takeRefusedCertificate(CertificateTrust::of(entry_->request).get())};
}

std::unique_ptr<CameraRelay::Stream> CameraRelay::open(const QNetworkRequest& request,
                                                       bool relaysOtherOrigins, QString* error)
{
    const quint16 port = RelayThread::instance().listen(error);
    if (port == 0)
        return nullptr;
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    const QByteArray secret = bytes.toHex();

    const QUrl url = request.url();
    if (!isHttp(url) || url.host().isEmpty()) {
        *error = Messages::addressNotValid();
        return nullptr;
    }
    auto entry = std::make_shared<Stream::Entry>();
    entry->request = request;
    entry->relaysOtherOrigins = relaysOtherOrigins;
    entry->base = "http://127.0.0.1:" + QByteArray::number(port) + '/' + secret + '/';
    entry->origins.insert(0, originOf(url));
    entry->indexes.insert(originKey(url), 0);
    const QByteArray rest =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    const QUrl address =
        QUrl::fromEncoded(entry->prefix(0) + (rest.startsWith('/') ? rest : '/' + rest));
    Registry::instance().add(secret, entry);
    return std::unique_ptr<Stream>(new Stream(secret, address, std::move(entry)));
}

int CameraRelay::Stream::otherOriginCount() const
{
    return entry_->otherOriginCount();
}

CameraRelay::Stream::SegmentLength CameraRelay::Stream::liveSegmentLength() const
{
    return [entry = entry_]() -> std::optional<std::chrono::milliseconds> {
        const qint64 ms = entry->liveSegmentMs;
        if (ms <= 0)
            return std::nullopt;
        return std::chrono::milliseconds(ms);
    };
}

void CameraRelay::keepLoopbackOffProxies()
{
    // libmpv's and ffmpeg's HTTP clients read these from Varno's environment (and ffmpeg
    // children inherit it). Written here, before any thread runs, since glibc's getenv and
    // setenv race.
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const QByteArray list = qgetenv(name);
        const QList<QByteArray> hosts = list.split(',');
        if (std::none_of(hosts.begin(), hosts.end(),
                         [](const QByteArray& host) { return host.trimmed() == "127.0.0.1"; }))
            qputenv(name, list.isEmpty() ? QByteArray("127.0.0.1") : list + ",127.0.0.1");
    }
}

void CameraRelay::setBypassedForBenchmark(bool value)
{
    bypassed = value;
}

bool CameraRelay::bypassedForBenchmark()
{
    return bypassed;
}
