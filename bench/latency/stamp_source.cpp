// The live camera of the latency benchmark: 640x360 pictures at 30 a second, each carrying the
// moment it was made (bench/latency/stamp_code.h) in its middle third, and moving colour above and
// below it. Serves them over HTTP on 127.0.0.1: /raw as planar 4:2:0 pictures back to back, whole
// pictures only, for encoders (GStreamer's souphttpsrc is-live=true ! rawvideoparse, ffmpeg's
// -f rawvideo), /jpeg as one picture and any other path as MJPEG. A client that falls behind
// misses pictures instead of queueing them. Prints
// "ready http://127.0.0.1:<port>/mjpeg http://127.0.0.1:<port>/raw" and ends when its standard
// input closes.
//
//   varno-stamp-source [--size 640x360] [--fps 30] [--quality 85]

#include "stamp_code.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QList>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <turbojpeg.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

class Source : public QObject
{
public:
    Source(int width, int height, int fps, int quality)
        : width_(width), height_(height), quality_(quality),
          period_(std::chrono::nanoseconds(1'000'000'000 / fps)),
          picture_(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2), 0),
          compressor_(tjInitCompress())
    {
        QObject::connect(&http_, &QTcpServer::newConnection, this, &Source::acceptHttp);
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, this, &Source::nextPicture);
    }

    ~Source() override { tjDestroy(compressor_); }

    bool listen() { return http_.listen(QHostAddress::LocalHost); }
    quint16 port() const { return http_.serverPort(); }

    void start()
    {
        started_ = Clock::now();
        nextPicture();
    }

private:
    void nextPicture()
    {
        draw();
        encodeJpeg();
        for (QTcpSocket* socket : std::as_const(mjpegClients_))
            sendPart(socket);
        const qsizetype bytes = picture_.size();
        for (QTcpSocket* socket : std::as_const(rawClients_)) {
            if (socket->bytesToWrite() <= bytes)
                socket->write(picture_);
        }
        ++count_;
        const auto due = started_ + count_ * period_;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now());
        timer_.start(std::max<qint64>(0, wait.count()));
    }

    void draw()
    {
        uint8_t* y = reinterpret_cast<uint8_t*>(picture_.data());
        const int cw = (width_ + 1) / 2;
        const int ch = (height_ + 1) / 2;
        uint8_t* u = y + width_ * height_;
        uint8_t* v = u + cw * ch;
        const int bandTop = height_ / 3;
        const int bandBottom = 2 * height_ / 3;
        const int shift = int(count_ * 4);
        // Moving colour, never as dark or bright as the code.
        for (int row = 0; row < height_; ++row) {
            uint8_t* line = y + row * width_;
            if (row >= bandTop && row < bandBottom) {
                std::memset(line, 128, size_t(width_));
                continue;
            }
            for (int x = 0; x < width_; ++x)
                line[x] = uint8_t(100 + ((x + row + shift) % 120) / 2);
        }
        const double phase = count_ * 0.05;
        for (int row = 0; row < ch; ++row) {
            const bool band = row * 2 >= bandTop && row * 2 < bandBottom;
            for (int x = 0; x < cw; ++x) {
                u[row * cw + x] = band ? 128 : uint8_t(128 + 60 * std::sin(phase + x * 0.02));
                v[row * cw + x] = band ? 128 : uint8_t(128 + 60 * std::cos(phase + row * 0.03));
            }
        }
        // The code, last, so that its moment is as late as the picture allows.
        const std::vector<bool> code = stamp::unitsOf(stamp::nowMs());
        const int unit = width_ * 25 / 32 / stamp::units;
        const int left = (width_ - unit * stamp::units) / 2;
        for (int row = bandTop + 4; row < bandBottom - 4; ++row) {
            uint8_t* line = y + row * width_ + left;
            for (int i = 0; i < stamp::units; ++i)
                std::memset(line + i * unit, code[size_t(i)] ? 235 : 16, size_t(unit));
        }
    }

    void encodeJpeg()
    {
        const int cw = (width_ + 1) / 2;
        const int ch = (height_ + 1) / 2;
        const auto* y = reinterpret_cast<const unsigned char*>(picture_.constData());
        const unsigned char* planes[3] = {y, y + width_ * height_, y + width_ * height_ + cw * ch};
        const int strides[3] = {width_, cw, cw};
        unsigned char* out = nullptr;
        unsigned long size = 0;
        if (tjCompressFromYUVPlanes(compressor_, planes, width_, strides, height_, TJSAMP_420, &out,
                                    &size, quality_, TJFLAG_FASTDCT) != 0) {
            std::fprintf(stderr, "varno-stamp-source: %s\n", tjGetErrorStr2(compressor_));
            jpeg_.clear();
        } else {
            jpeg_ = QByteArray(reinterpret_cast<const char*>(out), qsizetype(size));
        }
        tjFree(out);
    }

    void sendPart(QTcpSocket* socket)
    {
        if (jpeg_.isEmpty() || socket->bytesToWrite() > 2 * jpeg_.size())
            return;
        socket->write("--frame\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                      QByteArray::number(jpeg_.size()) + "\r\n\r\n" + jpeg_ + "\r\n");
    }

    void acceptHttp()
    {
        while (QTcpSocket* socket = http_.nextPendingConnection()) {
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                socket->setProperty("head", head);
                if (socket->property("answered").toBool() || !head.contains("\r\n\r\n"))
                    return;
                socket->setProperty("answered", true);
                const QByteArray target = head.left(head.indexOf('\n')).split(' ').value(1);
                if (target.split('?').first() == "/raw") {
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                  "Cache-Control: no-cache\r\nConnection: close\r\n\r\n");
                    rawClients_.append(socket);
                    return;
                }
                if (target.split('?').first() == "/jpeg") {
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                        QByteArray::number(jpeg_.size()) + "\r\nConnection: close\r\n\r\n" + jpeg_);
                    socket->disconnectFromHost();
                    return;
                }
                socket->write(
                    "HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; "
                    "boundary=frame\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n");
                mjpegClients_.append(socket);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                mjpegClients_.removeOne(socket);
                rawClients_.removeOne(socket);
                socket->deleteLater();
            });
        }
    }

    const int width_;
    const int height_;
    const int quality_;
    const std::chrono::nanoseconds period_;
    QByteArray picture_;
    QByteArray jpeg_;
    tjhandle compressor_;
    QTcpServer http_;
    QList<QTcpSocket*> mjpegClients_;
    QList<QTcpSocket*> rawClients_;
    QTimer timer_;
    Clock::time_point started_;
    int64_t count_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Picture size."),
                                        QStringLiteral("WxH"), QStringLiteral("640x360"));
    const QCommandLineOption fpsOption(QStringLiteral("fps"), QStringLiteral("Pictures a second."),
                                       QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption qualityOption(QStringLiteral("quality"),
                                           QStringLiteral("JPEG quality."), QStringLiteral("n"),
                                           QStringLiteral("85"));
    parser.addOptions({sizeOption, fpsOption, qualityOption});
    parser.process(app);
    const QStringList size = parser.value(sizeOption).split(u'x');
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    const int fps = parser.value(fpsOption).toInt();
    if (width < 64 || height < 48 || width % 2 || height % 2 || fps < 1 || fps > 240) {
        std::fprintf(stderr, "varno-stamp-source: bad --size or --fps\n");
        return 2;
    }

    Source source(width, height, fps, parser.value(qualityOption).toInt());
    if (!source.listen()) {
        std::fprintf(stderr, "varno-stamp-source: cannot listen on 127.0.0.1\n");
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    source.start();
    std::printf("ready http://127.0.0.1:%u/mjpeg http://127.0.0.1:%u/raw\n", source.port(),
                source.port());
    std::fflush(stdout);
    return app.exec();
}
