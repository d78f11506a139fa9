#pragma once

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// A loopback HTTP server through which the stream players (libmpv, ffmpeg) reach a camera, so
// that the camera's rules (CameraPolicy) hold for every request they make: its credentials go
// only to its own origin and only as the camera asks for them, its certificate is checked against
// the system's authorities or the one the user trusted, and redirects follow redirectStep.
//
// Each stream gets an address of its own on 127.0.0.1 under an unguessable path (128 random
// bits), valid while its Stream lives; any other path gets 404. Since that address shows in the
// process list, the relay answers only connections whose socket belongs to Varno's own user.
// Bodies are streamed through as they arrive (byte ranges and chunked answers included), except
// HLS playlists, which are read whole under answerCeiling (502 past it) and rewritten: addresses
// on the camera's origin become relay addresses; those on other origins become relay addresses
// too (sent without any credential) when `relaysOtherOrigins`, else stay for the player to fetch
// itself. A stream keeps at most 64 such other origins; paths to ones it has forgotten get 404.
// An answer the camera breaks off after its head is broken off to the player at once.
//
// Threads: the relay serves on a thread of its own, for the life of the process once started.
// Open and drop streams on any one thread (the GUI thread in the program).
class CameraRelay
{
public:
    class Stream
    {
    public:
        ~Stream();
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;

        // The address to give the player in place of the camera's.
        QUrl address() const { return address_; }
        // Why the last request to the camera failed in its TLS handshake ("The camera's
        // certificate changed." among them) and the certificate trust could excuse, taken once;
        // none when no handshake failed. The player's own description of the failure says less.
        struct HandshakeFailure
        {
            QString description;
            QSslCertificate refused; // null when trusting it would not help
        };
        std::optional<HandshakeFailure> takeHandshakeFailure();
        // How many origins other than the camera's its relay paths can name now (for tests).
        int otherOriginCount() const;
        // The target segment length of the live media playlist the player fetched last, on any
        // thread, also once this stream is gone; none before one came and once one ended.
        using SegmentLength = std::function<std::optional<std::chrono::milliseconds>()>;
        SegmentLength liveSegmentLength() const;

        struct Entry;

    private:
        friend class CameraRelay;
        Stream(QByteArray secret, QUrl address, std::shared_ptr<Entry> entry);

        QByteArray secret_;
        QUrl address_;
        std::shared_ptr<Entry> entry_;
    };

    // `request`: the camera's request as CameraPolicy makes it; its path and query name what the
    // player asks first. Null, with the reason in `error`, when the relay cannot listen.
    static std::unique_ptr<Stream> open(const QNetworkRequest& request, bool relaysOtherOrigins,
                                        QString* error);

    // Adds 127.0.0.1 to no_proxy and NO_PROXY, so that the players never reach the relay
    // through a proxy the environment names for them. Call it from main() before any thread
    // starts (QApplication included): the environment is no thread's to write later.
    static void keepLoopbackOffProxies();

    // For the benchmark only: the player then talks to the camera directly.
    static void setBypassedForBenchmark(bool bypassed);
    static bool bypassedForBenchmark();
};
