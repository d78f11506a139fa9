#include "seed_traffic.h"

#include "net/digest_challenge.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

namespace seed {

namespace {

constexpr auto processLimit = std::chrono::seconds(20);

QByteArray headOf(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? answer : answer.left(end);
}

} // namespace

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    return QTest::qWaitFor(done, int(limit.count()));
}

QByteArray get(const QByteArray& target, const Headers& headers)
{
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    return request + "Connection: close\r\n\r\n";
}

QByteArray soapPost(const BodyWriter& body, const std::optional<UsernameToken>& token,
                    const QByteArray& target, const HeaderWriter& header)
{
    const QByteArray envelope = soapEnvelope(body, token, header);
    return "POST " + target +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(envelope.size()) + "\r\nConnection: close\r\n\r\n" + envelope;
}

QByteArray exchange(quint16 port, const QByteArray& request, std::chrono::milliseconds limit,
                    qsizetype enough)
{
    // Before the socket, whose destruction still signals.
    QByteArray answer;
    bool closed = false;
    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { answer += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    waitFor([&] { return closed || (enough > 0 && answer.size() >= enough); }, limit);
    answer += socket.readAll();
    return answer;
}

QByteArray bodyOf(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

QList<QByteArray> fieldValues(const QByteArray& answer, const QByteArray& name)
{
    QList<QByteArray> values;
    for (const QByteArray& line : headOf(answer).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            values << line.mid(colon + 1).trimmed();
    }
    return values;
}

std::pair<QByteArray, QByteArray> digestAnswer(const QByteArray& answer, const QByteArray& uri)
{
    const std::optional<DigestChallenge> challenge =
        strongestDigestChallenge(parseChallenges(fieldValues(answer, "WWW-Authenticate")));
    if (!challenge)
        return {"X-No-Challenge", "1"};
    return {"Authorization",
            digestAuthorization(*challenge, QStringLiteral("admin"), QStringLiteral("s3cret"),
                                "GET", uri, 1, freshClientNonce())};
}

QList<QByteArray> webSocketSession(const QUrl& base, const QByteArray& token,
                                   const QJsonObject& command,
                                   const std::function<void()>& answered, qsizetype enough)
{
    // Before the socket, whose destruction still signals.
    QList<QByteArray> received;
    bool closed = false;
    QWebSocket socket;
    const auto send = [&socket](const QJsonObject& message) {
        socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    };
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
        received << text.toUtf8();
        if (received.size() == 1)
            send({{QStringLiteral("type"), QStringLiteral("auth")},
                  {QStringLiteral("access_token"), QString::fromUtf8(token)}});
        else if (received.size() == 2)
            send(command);
        else if (received.size() == 3 && answered)
            answered();
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [&] { closed = true; });
    QUrl url = base;
    url.setScheme(QStringLiteral("ws"));
    url.setPath(QStringLiteral("/api/websocket"));
    socket.open(url);
    waitFor([&] { return closed || received.size() >= enough; }, std::chrono::seconds(5));
    socket.close();
    waitFor([&] { return closed; }, std::chrono::seconds(5));
    return received;
}

QList<QByteArray> webSocketExchange(const QUrl& base, const QByteArray& token)
{
    return webSocketSession(base, token,
                            {{QStringLiteral("id"), 1},
                             {QStringLiteral("type"), QStringLiteral("camera/stream")},
                             {QStringLiteral("entity_id"), QStringLiteral("camera.yard")},
                             {QStringLiteral("format"), QStringLiteral("hls")}},
                            {}, 3);
}

QList<QByteArray> playerRequests(const QString& program, const QStringList& arguments)
{
    const QByteArray secret = "5eed5eed5eed5eed5eed5eed5eed5eed";
    const QByteArray playlist = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n"
                                "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\nseg0.ts\n#EXTINF:1.0,\n"
                                "/" +
                                secret + "/1/cdn/seg1.ts\n#EXT-X-ENDLIST\n";
    QList<QByteArray> heads;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        auto* head = new QByteArray;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket, head] {
            delete head;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&heads, &playlist, socket, head] {
            *head += socket->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray request = head->left(end + 4);
            heads << request;
            const bool isPlaylist = request.split(' ').value(1).endsWith(".m3u8");
            socket->write(isPlaylist ? "HTTP/1.1 200 OK\r\nContent-Type: "
                                       "application/vnd.apple.mpegurl\r\nContent-Length: " +
                                           QByteArray::number(playlist.size()) +
                                           "\r\nConnection: close\r\n\r\n" + playlist
                                     : QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: "
                                                  "0\r\nConnection: close\r\n\r\n"));
            socket->disconnectFromHost();
        });
    });
    const QString address = QStringLiteral("http://127.0.0.1:%1/%2/0/live/index.m3u8")
                                .arg(server.serverPort())
                                .arg(QString::fromLatin1(secret));
    QStringList filled;
    for (const QString& argument : arguments)
        filled << (argument == u"%1" ? address : argument);
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(program, filled);
    waitFor([&] { return player.state() == QProcess::NotRunning; }, std::chrono::seconds(8));
    player.kill();
    player.waitForFinished();
    return heads;
}

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    process.waitForFinished(int(std::chrono::milliseconds(processLimit).count()));
    return process.readAllStandardOutput();
}

QList<std::pair<QString, QByteArray>> ffmpegPlaylists(const QString& ffmpeg)
{
    QTemporaryDir dir;
    const QStringList input = {QStringLiteral("-loglevel"),
                               QStringLiteral("error"),
                               QStringLiteral("-f"),
                               QStringLiteral("lavfi"),
                               QStringLiteral("-i"),
                               QStringLiteral("testsrc2=size=64x48:rate=10"),
                               QStringLiteral("-t"),
                               QStringLiteral("3"),
                               QStringLiteral("-c:v"),
                               QStringLiteral("mpeg4"),
                               QStringLiteral("-f"),
                               QStringLiteral("hls"),
                               QStringLiteral("-hls_time"),
                               QStringLiteral("1"),
                               QStringLiteral("-hls_list_size"),
                               QStringLiteral("0")};
    QFile key(dir.filePath(QStringLiteral("key.info")));
    if (key.open(QIODevice::WriteOnly)) {
        QFile secret(dir.filePath(QStringLiteral("enc.key")));
        if (secret.open(QIODevice::WriteOnly))
            secret.write(QByteArray(16, 'k'));
        key.write("https://keys.example/enc.key\n" +
                  dir.filePath(QStringLiteral("enc.key")).toUtf8() + "\n");
        key.close();
    }
    const QList<std::pair<QString, QStringList>> variants = {
        {QStringLiteral("media"), {}},
        {QStringLiteral("fmp4"), {QStringLiteral("-hls_segment_type"), QStringLiteral("fmp4")}},
        {QStringLiteral("byte-range"),
         {QStringLiteral("-hls_flags"), QStringLiteral("single_file")}},
        {QStringLiteral("encrypted"), {QStringLiteral("-hls_key_info_file"), key.fileName()}},
        {QStringLiteral("master"),
         {QStringLiteral("-master_pl_name"), QStringLiteral("master.m3u8"),
          QStringLiteral("-var_stream_map"), QStringLiteral("v:0")}},
    };
    QList<std::pair<QString, QByteArray>> playlists;
    for (const auto& [name, options] : variants) {
        const QDir out(dir.filePath(name));
        out.mkpath(QStringLiteral("."));
        const QString media =
            name == u"master" ? QStringLiteral("stream_%v.m3u8") : QStringLiteral("index.m3u8");
        run(ffmpeg, input + options + QStringList{out.filePath(media)});
        for (const QString& file : out.entryList({QStringLiteral("*.m3u8")}, QDir::Files)) {
            QFile playlist(out.filePath(file));
            if (playlist.open(QIODevice::ReadOnly))
                playlists.append({name + u'-' + file, playlist.readAll()});
        }
    }
    return playlists;
}

} // namespace seed
