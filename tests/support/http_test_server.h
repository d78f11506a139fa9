#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (port chosen by the system) that plays scripted answers:
// plain bodies with any status, multipart MJPEG streams, silence, and connection resets. It records
// every request it reads. Every answer ends with "Connection: close"; one request per connection.
//
// Threads: lives on the thread that creates it (the test's thread) and answers only while that
// thread runs its event loop (QTRY_*, QSignalSpy::wait). Clients on other threads are fine.
class HttpTestServer : public QObject
{
    Q_OBJECT

public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    struct Request
    {
        QByteArray method;
        QByteArray target;                     // path and query, as sent
        QHash<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;

        QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
    };

    // How a multipart stream ends once its pictures are sent.
    enum class End {
        close,           // the closing boundary, then the server closes the connection
        closeMidPicture, // half of the next picture, then the server closes the connection
        reset,           // the connection is reset (RST) without a closing boundary
        stay,            // the connection stays open and silent
    };

    // One scripted answer; build it with the functions below.
    struct Response
    {
        enum class Kind { body, mjpeg, silence, reset, raw, held };
        Kind kind = Kind::body;
        int status = 200;
        Headers headers;
        QByteArray body;
        QList<QByteArray> pictures;
        std::chrono::milliseconds interval{0};
        std::optional<int> count;
        End end = End::close;
        QByteArray heldKey; // for held
    };

    static constexpr const char* boundary = "varnoframe";

    // A complete answer with Content-Length; extra headers follow Content-Type.
    static Response body(int status, QByteArray body, QByteArray contentType = "text/plain",
                         Headers extraHeaders = {});
    // A "multipart/x-mixed-replace" stream of the pictures, in turn and round again, one part
    // every interval (the first at once). With a count, that many parts and then `end`; without
    // one, the stream runs until the client leaves. No pictures and End::stay: headers, then
    // silence.
    static Response mjpeg(QList<QByteArray> pictures, std::chrono::milliseconds interval,
                          std::optional<int> count = std::nullopt, End end = End::close);
    // Reads the request and never answers.
    static Response silence();
    // The head of a 200 multipart stream, then silence.
    static Response headersThenSilence();
    // Reads the request and resets the connection.
    static Response reset();
    // Exactly these bytes, head included, for answers the others cannot make (a body cut short,
    // a chunked body, a status without body), then End::close or End::reset.
    static Response raw(QByteArray bytes, End end = End::close);
    // Reads the request and keeps it waiting until answerHeld(key, …) gives its answer, as a
    // server that answers when something happens (an ONVIF pull point).
    static Response held(QByteArray key);

    explicit HttpTestServer(QObject* parent = nullptr);
    // On another loopback address (127.0.0.2 is another origin than 127.0.0.1).
    explicit HttpTestServer(const QHostAddress& address, QObject* parent = nullptr);
    ~HttpTestServer() override;

    // Answer for requests whose target, or whose path without the query, is `path`. Requests
    // that match no route get the fallback answer (a 404 unless set).
    void route(const QByteArray& path, Response response);
    void setFallback(Response response);
    // Sees every request before its route; an answer it gives replaces the route's (for
    // authorisation schemes that keep state, such as DigestGuard).
    using Guard = std::function<std::optional<Response>(const Request& request)>;
    void setGuard(Guard guard) { guard_ = std::move(guard); }

    quint16 port() const;
    QUrl url(const QString& pathAndQuery = QStringLiteral("/")) const;

    // Plays `response` for the request held under `key`; false when none waits under it (it was
    // answered, or its client has left).
    bool answerHeld(const QByteArray& key, const Response& response);
    // Whether a request waits under `key`, its client still connected.
    bool holds(const QByteArray& key) const;

    QList<Request> requests() const { return requests_; }
    // Connections accepted and not yet closed by either side.
    int openConnections() const { return int(exchanges_.size()); }

Q_SIGNALS:
    void requestReceived(const HttpTestServer::Request& request);
    void connectionClosed();

private:
    class Exchange;

    void accept();
    void answer(Exchange* exchange, const Request& request);
    void play(Exchange* exchange, const Response& response);
    void finish(Exchange* exchange);
    const Response& responseFor(const QByteArray& target) const;

    QTcpServer server_;
    QHash<QByteArray, Response> routes_;
    Response fallback_;
    Guard guard_;
    QList<Request> requests_;
    QList<Exchange*> exchanges_;
};
