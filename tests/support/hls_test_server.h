#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QSize>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

class QTcpSocket;

// A live HLS stream on 127.0.0.1: the real ffmpeg encodes a moving test pattern into one-second
// segments, and a small HTTP server serves the playlist and segments as they appear. It can ask
// for Basic credentials, stop serving, or stall in the middle of every segment, and it records
// what clients asked. Lives on the test's thread, which must run its event loop.
class HlsTestServer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray target;
        QByteArray authorization;
        QByteArray userAgent;
        int status = 0;
        QByteArray newestSegment; // the last segment a playlist answered names
    };

    explicit HlsTestServer(QObject* parent = nullptr);
    ~HlsTestServer() override;

    // Starts encoding and listening; true once the first playlist is there.
    bool start(QSize size = QSize(640, 360), int fps = 15);
    // How many segments the playlist names now (it names at most four).
    int publishedSegments() const;

    // http://127.0.0.1:<port>/live/index.m3u8
    QUrl playlist() const;
    // Where the encoder writes "index.m3u8" and its segments.
    QString directory() const { return dir_.path(); }

    // Requests without "Authorization: Basic" of these credentials get 401.
    void requireCredentials(const QString& user, const QString& password);
    // Every request from now on gets 404.
    void stopServing() { serving_ = false; }
    // Segments from now on: their head and half their body, then silence.
    void stallSegments() { stallSegments_ = true; }

    QList<Request> requests() const { return requests_; }
    int openConnections() const { return int(sockets_.size()); }

private:
    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body,
                bool stall = false);

    QTemporaryDir dir_;
    QProcess encoder_;
    QTcpServer server_;
    std::optional<QByteArray> expectedAuthorization_;
    bool serving_ = true;
    bool stallSegments_ = false;
    QList<Request> requests_;
    QList<QTcpSocket*> sockets_;
};
