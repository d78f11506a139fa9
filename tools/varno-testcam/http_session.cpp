/*
 * Takes one client from its first byte to the closed connection. Incoming data is gathered until
 * the blank line, parsed, and passed on to be checked against path, query and faults. Everything
 * but a stream is then written in one go and the socket closed. A stream instead subscribes to a
 * shared FrameChannel and writes one multipart part per signal, until a fault ends or silences it
 * or the client leaves. The socket's disconnected signal is what finally deletes the session.
 */
#include "http_session.h"

#include "channel_pool.h"

#include <QRandomGenerator>
#include <QUrlQuery>

#include <cstdio>

namespace {

constexpr QByteArrayView boundary = "varnoframe";
// A client that has not sent its request by then is dropped.
constexpr int headTimeoutMs = 30'000;

QByteArray garbageBytes()
{
    QRandomGenerator* random = QRandomGenerator::global();
    // The upper bound is exclusive, so this gives 16 to 512 bytes.
    QByteArray bytes(qsizetype(random->bounded(16, 513)), Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random->bounded(256));
    return bytes;
}

} // namespace

HttpSession::HttpSession(QTcpSocket* socket, ChannelPool& pool, const FaultSwitches& defaults,
                         bool verbose, QObject* parent)
    : QObject(parent), socket_(socket), pool_(pool), defaults_(defaults), verbose_(verbose)
{
    // The socket now dies with the session and no longer with the server that accepted it.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &HttpSession::readHead);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    headTimer_.setSingleShot(true);
    connect(&headTimer_, &QTimer::timeout, this, [this] {
        socket_->abort();
        // abort() may already have led here through disconnected; a second deleteLater() does no
        // harm.
        deleteLater();
    });
    headTimer_.start(headTimeoutMs);
    // Bytes that came before readyRead was connected would raise no signal of their own, so they
    // are fetched now.
    readHead();
}

void HttpSession::readHead()
{
    // Read even when the request is already in, so that later bytes do not pile up in the socket's
    // buffer.
    const QByteArray chunk = socket_->readAll();
    if (!headTimer_.isActive())
        return; // the request is in; anything after it is ignored
    received_ += chunk;
    const qsizetype end = received_.indexOf("\r\n\r\n");
    // The head may arrive in pieces; wait for more while it is incomplete and within the limit.
    // The running timer bounds the wait.
    if (end < 0 && received_.size() <= maxRequestHead)
        return;
    headTimer_.stop();
    if (end < 0 || end > maxRequestHead) {
        sendStatus(431, "Request head too large.\n");
        return;
    }
    const auto parsed = parseRequestHead(QByteArrayView(received_).first(end));
    // The parsed request holds its own copies, so the buffer it was read from can go.
    received_.clear();
    if (const int* status = std::get_if<int>(&parsed)) {
        sendStatus(*status, "Malformed request.\n");
        return;
    }
    answer(std::get<HttpRequest>(parsed));
}

void HttpSession::answer(const HttpRequest& request)
{
    // Stored before any check, so that log() can name the request in error answers too. After a
    // malformed head both stay empty.
    method_ = request.method;
    path_ = request.target.path(QUrl::FullyEncoded);
    if (request.method != "GET" && request.method != "HEAD") {
        sendStatus(405, "Only GET and HEAD are served.\n", {{"Allow", "GET, HEAD"}});
        return;
    }
    // Set only after the method check, so a 405 is sent with its body.
    headOnly_ = request.method == "HEAD";
    const bool stream = path_ == QLatin1String("/stream.mjpeg");
    const bool snapshot = path_ == QLatin1String("/snapshot.jpg");
    if (!stream && !snapshot && path_ != QLatin1String("/")) {
        sendStatus(404, "Not found. Try /stream.mjpeg or /snapshot.jpg.\n");
        return;
    }

    // The query changes this session's copy only; the command line's defaults stay as they are for
    // other clients.
    faults_ = defaults_;
    FrameFormat format = pool_.defaultChannel().format();
    const QString error = applyQuery(QUrlQuery(request.target), faults_, format);
    if (!error.isEmpty()) {
        sendStatus(400, error.toUtf8() + '\n');
        return;
    }
    // The order of the faults decides which one shows: with auth, status and html all set, wrong
    // credentials give 401, right ones give the status, and the login page comes only without a
    // status. The index page obeys auth and status but not html.
    if (faults_.auth && !faults_.auth->admits(request.authorization)) {
        sendStatus(401, "Authorization required.\n",
                   {{"WWW-Authenticate", faults_.auth->challenge()}});
        return;
    }
    if (faults_.status) {
        sendStatus(*faults_.status, "HTTP " + QByteArray::number(*faults_.status) + ' ' +
                                        reasonPhrase(*faults_.status) + '\n');
        return;
    }
    if (!stream && !snapshot) {
        sendBody(200, "text/html; charset=utf-8", indexPage());
        return;
    }
    if (faults_.html) {
        sendBody(200, "text/html; charset=utf-8", loginPage());
        return;
    }
    FrameChannel& channel = pool_.channel(format);
    if (snapshot) {
        const Frame frame = channel.current();
        sendBody(200, "image/jpeg", frame.jpeg,
                 {{"X-Frame-Number", QByteArray::number(frame.number)}});
        return;
    }
    startStream(channel);
}

void HttpSession::sendStatus(int status, const QByteArray& body, const HeaderList& extra)
{
    sendBody(status, "text/plain; charset=utf-8", body, extra);
}

void HttpSession::sendBody(int status, const QByteArray& contentType, const QByteArray& body,
                           const HeaderList& extra)
{
    // The length is that of the body even for HEAD, which gets the same headers and no body.
    HeaderList headers{{"Content-Type", contentType},
                       {"Content-Length", QByteArray::number(body.size())}};
    headers += extra;
    socket_->write(responseHead(status, headers));
    if (!headOnly_)
        socket_->write(body);
    log(status);
    finish();
}

void HttpSession::startStream(FrameChannel& channel)
{
    socket_->write(responseHead(
        200, {{"Content-Type", "multipart/x-mixed-replace; boundary=" + boundary.toByteArray()}}));
    log(200);
    if (headOnly_) {
        finish();
        return;
    }
    // A limit of 0 must be handled before the first picture, since sendFrame() checks the limits
    // only after sending one.
    if (faults_.closeAfter == 0) {
        endStream();
        return;
    }
    if (faults_.stallAfter == 0) {
        stall();
        return;
    }
    // Must be set before the first sendFrame(), because endStream() and stall() use it to
    // disconnect.
    channel_ = &channel;
    // The picture of this moment goes out at once, so a client sees something before the next
    // tick; then one per tick.
    connect(&channel, &FrameChannel::frameReady, this, &HttpSession::sendFrame);
    sendFrame(channel.current());
    // A limit of 1 is reached by the picture just sent, which clears channel_; the ticks are then
    // not started for this client.
    if (channel_)
        channel_->watch();
}

void HttpSession::sendFrame(const Frame& frame)
{
    // A client that cannot keep up skips pictures: at most about one earlier picture waits in
    // our buffer, however slow the client is.
    if (socket_->bytesToWrite() > frame.jpeg.size())
        return;
    // The length covers the JPEG alone; the CRLF written after it belongs to the next boundary.
    const QByteArray partHead =
        "--" + boundary.toByteArray() +
        "\r\nContent-Type: image/jpeg\r\nContent-Length: " + QByteArray::number(frame.jpeg.size()) +
        "\r\nX-Frame-Number: " + QByteArray::number(frame.number) + "\r\n\r\n";
    socket_->write(partHead);
    socket_->write(frame.jpeg); // shares the bytes with the channel and the other clients
    socket_->write("\r\n");
    // The random bytes follow a finished part and come before the next boundary, so they lie
    // outside the announced length.
    if (faults_.garbage) {
        socket_->write(garbageBytes());
        socket_->write("\r\n");
    }
    // Skipped pictures returned above and do not count. With closeAfter at 3, the immediate
    // picture and two more from ticks end the stream. If both limits are reached at once, closing
    // wins.
    ++framesSent_;
    if (faults_.closeAfter && framesSent_ >= *faults_.closeAfter)
        endStream();
    else if (faults_.stallAfter && framesSent_ >= *faults_.stallAfter)
        stall();
}

void HttpSession::endStream()
{
    // Without this, a later tick would write another part after the closing boundary.
    if (channel_)
        disconnect(channel_, nullptr, this, nullptr);
    channel_.clear();
    socket_->write("--" + boundary.toByteArray() + "--\r\n");
    finish();
}

void HttpSession::stall()
{
    // Silent but open, until the client gives up.
    if (channel_)
        disconnect(channel_, nullptr, this, nullptr);
    // The head timer is long stopped, so only the socket's disconnected signal ends the session
    // from here.
    channel_.clear();
}

void HttpSession::finish()
{
    // Sends what is buffered, then closes; `disconnected` then ends the session.
    socket_->disconnectFromHost();
}

void HttpSession::log(int status) const
{
    if (!verbose_)
        return;
    // The query is left out: it may carry a password or token. The method is the client's
    // word: nothing but printable ASCII reaches the terminal.
    QByteArray method = method_.left(16);
    // A space is replaced as well, which keeps the method a single word. Bytes above 0x7f fail the
    // test whether char is signed or not.
    for (char& c : method) {
        if (c < 0x21 || c > 0x7e)
            c = '?';
    }
    // The path was stored percent-encoded, so it is plain ASCII and loses nothing in Latin-1.
    std::fprintf(stderr, "%s %s %d\n", method.constData(), path_.toLatin1().constData(), status);
}
