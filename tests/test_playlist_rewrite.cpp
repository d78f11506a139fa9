// Playlist rewriting: which addresses a playlist names and what they resolve to, checked against
// QUrl's own resolution, which the relay's string joining must match.

#include "net/camera_request.h"
#include "net/playlist_rewrite.h"
#include "support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const QByteArray relayPrefix = "http://127.0.0.1:1/s/";

} // namespace

class TestPlaylistRewrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rewritesPlaylists_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("relative segment")
            << QByteArray("#EXTM3U\n#EXTINF:1,\nseg1.ts\n")
            << QByteArray("#EXTM3U\n#EXTINF:1,\nrelay:http://cam/live/seg1.ts\n");
        QTest::newRow("absolute path, query kept")
            << QByteArray("#EXTINF:1,\r\n/other/seg.ts?x=1\r\n")
            << QByteArray("#EXTINF:1,\r\nrelay:http://cam/other/seg.ts?x=1\r\n");
        QTest::newRow("another origin stays") << QByteArray("https://cdn.example/seg.ts\n")
                                              << QByteArray("https://cdn.example/seg.ts\n");
        QTest::newRow("attributes")
            << QByteArray("#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"10@0\"\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k\"\n")
            << QByteArray("#EXT-X-MAP:URI=\"relay:http://cam/live/init.mp4\",BYTERANGE=\"10@0\"\n"
                          "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k\"\n");
        QTest::newRow("many attributes on one line")
            << QByteArray("#EXT-X-X:URI=\"a.ts\",URI=\"/b.ts\",URI=\"\n")
            << QByteArray(
                   "#EXT-X-X:URI=\"relay:http://cam/live/a.ts\",URI=\"relay:http://cam/b.ts\","
                   "URI=\"\n");
        QTest::newRow("bytes that are no UTF-8 stay")
            << QByteArray("#EXT-X-DATERANGE:X-NOTE=\"\xff\xfe\",URI=\"a.ts\"\n")
            << QByteArray(
                   "#EXT-X-DATERANGE:X-NOTE=\"\xff\xfe\",URI=\"relay:http://cam/live/a.ts\"\n");
    }

    void rewritesPlaylists()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(QByteArray, expected);
        const QUrl source(QStringLiteral("http://cam/live/index.m3u8"));
        const QByteArray rewritten =
            rewritePlaylist(playlist, source, [&](const QUrl& url) -> std::optional<QUrl> {
                if (!isSameOrigin(url, source))
                    return std::nullopt;
                return QUrl(QStringLiteral("relay:") + url.toString());
            });
        QCOMPARE(rewritten, expected);
    }

    // The relay joins the common addresses as strings; whatever it makes of an address must be
    // what QUrl makes of it, or a segment would be fetched from somewhere else.
    void resolvesAsQUrlDoes_data()
    {
        QTest::addColumn<QUrl>("source");
        QTest::addColumn<QByteArray>("address");
        const QList<QUrl> sources = {
            QUrl(QStringLiteral("http://cam/live/index.m3u8")),
            QUrl(QStringLiteral("https://viewer:pw@Cam.Local:8443/a/b/index.m3u8?session=1")),
            QUrl(QStringLiteral("http://cam/a/../b/./index.m3u8")),
            QUrl(QStringLiteral("http://127.0.0.1:5000")),
            QUrl(QStringLiteral("http://cam/live%20now/index.m3u8")),
        };
        const QList<QByteArray> addresses = {"seg1.ts",
                                             "/other/seg.ts?x=1",
                                             "https://cdn.example/seg.ts",
                                             "HTTP://CDN.Example:8080/A/B.ts?Q=Z",
                                             "http://cam:80/x.ts",
                                             "https://cam:443/y",
                                             "../up.ts",
                                             "./here.ts",
                                             "a/./b.ts",
                                             "a/../b.ts",
                                             "x/..",
                                             "/..",
                                             "seg.ts?p=../x",
                                             "seg%20a.ts",
                                             "seg%7e.ts",
                                             "seg a.ts",
                                             "seg.ts#part",
                                             "?only=query",
                                             "//other.example/p.ts",
                                             "http://127.1/x",
                                             "http://[::1]:8/x",
                                             "http://cam:0080/x",
                                             "http://cam:/x",
                                             "http://cam",
                                             "http://cam?x=/y",
                                             "seg:1.ts",
                                             "data:text/plain,x",
                                             "http://user:pw@cam/x",
                                             "se'g(1)*!$&+,;=@~_-.ts",
                                             "http://cam.local./x",
                                             "http://xn--bcher-kva.example/x",
                                             "http://b\xc3\xbc"
                                             "cher.example/x",
                                             "seg.ts?a:b@c/d",
                                             "/",
                                             "http://cam/",
                                             "http://cam:65536/x",
                                             "http://a_b.example/x",
                                             "a//b.ts",
                                             "http://cam/x/.",
                                             "  spaced.ts  ",
                                             "ftp://cam/x.ts",
                                             "HtTpS://Cam/x",
                                             "seg\\1.ts",
                                             "seg\"1.ts",
                                             "seg[1].ts",
                                             "seg{1}.ts",
                                             "seg|1.ts",
                                             "seg^1.ts",
                                             "seg`1.ts",
                                             "seg<1>.ts",
                                             "https://keys.exhttp-/s/a",
                                             "http://-cam.example/x",
                                             "http://cam..example/x",
                                             "http://0x7f/x",
                                             "http://0x7f.0.0.0x1/x",
                                             "http://cam.0x1f/x",
                                             "http://xn--/x"};
        for (const QUrl& source : sources) {
            for (const QByteArray& address : addresses) {
                QTest::addRow("%s %s", source.toEncoded().constData(), address.constData())
                    << source << address;
            }
        }
    }

    void resolvesAsQUrlDoes()
    {
        QFETCH(QUrl, source);
        QFETCH(QByteArray, address);
        const QUrl resolved = source.resolved(QUrl::fromEncoded(address.trimmed()));
        const bool http = (resolved.scheme() == u"http" || resolved.scheme() == u"https") &&
                          !resolved.host().isEmpty();
        QByteArray rest =
            resolved.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!rest.startsWith('/'))
            rest.prepend('/');

        QList<QByteArray> playlists = {address + '\n'};
        if (!address.contains('"')) // which would end the attribute
            playlists.append("#EXT-X-MAP:URI=\"" + address + "\",X=1\r\n");
        for (const QByteArray& playlist : std::as_const(playlists)) {
            const qsizetype start = playlist.indexOf(address);
            const auto around = [&](const QByteArray& replacement) {
                return playlist.left(start) + replacement + playlist.mid(start + address.size());
            };
            const QByteArray unchanged = resolved.isValid() ? resolved.toEncoded() : address;

            // Left absolute where the caller keeps it.
            const PlaylistAddresses found(playlist, source);
            QCOMPARE(found.rewritten(QList<QByteArray>(found.origins().size())), around(unchanged));
            QCOMPARE(rewritePlaylist(playlist, source, [](const QUrl&) { return std::nullopt; }),
                     around(unchanged));

            // Relayed under its origin's prefix, path and query as QUrl has them.
            if (!resolved.isValid())
                continue;
            QCOMPARE(found.origins(),
                     http ? QList<QByteArray>{originKey(resolved)} : QList<QByteArray>{});
            QCOMPARE(found.rewritten(QList<QByteArray>(found.origins().size(), relayPrefix)),
                     around(http ? relayPrefix + rest : unchanged));
        }
    }

    // One look-up per origin, however often a playlist names it: the same origin however
    // written, another one for each scheme, host or port.
    // What the player learns of a live stream's segments; a master playlist tells nothing.
    void mediaPlaylistTiming_data()
    {
        QTest::addColumn<QByteArray>("playlist");
        QTest::addColumn<int>("targetMs"); // -1: none
        QTest::addColumn<bool>("live");

        const QByteArray media = "#EXTM3U\r\n#EXT-X-VERSION:3\r\n#EXT-X-TARGETDURATION:2\r\n"
                                 "#EXT-X-MEDIA-SEQUENCE:7\r\n#EXTINF:2.0,\r\nseg7.ts\r\n";
        QTest::newRow("live") << media << 2000 << true;
        QTest::newRow("ended") << media + "#EXT-X-ENDLIST\n" << 2000 << false;
        QTest::newRow("video on demand")
            << "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:6\n"_ba << 6000 << false;
        QTest::newRow("fractional target")
            << "#EXTM3U\n#EXT-X-TARGETDURATION:1.5\n"_ba << 1500 << true;
        QTest::newRow("master") << "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=800000\nlow.m3u8\n"_ba
                                << -1 << false;
        QTest::newRow("unreadable target")
            << "#EXTM3U\n#EXT-X-TARGETDURATION:soon\n"_ba << -1 << false;
        QTest::newRow("absurd target")
            << "#EXTM3U\n#EXT-X-TARGETDURATION:99999\n"_ba << -1 << false;
    }

    void mediaPlaylistTiming()
    {
        QFETCH(QByteArray, playlist);
        QFETCH(int, targetMs);
        QFETCH(bool, live);
        const std::optional<MediaPlaylistTiming> timing = ::mediaPlaylistTiming(playlist);
        QCOMPARE(timing.has_value(), targetMs >= 0);
        if (!timing)
            return;
        QCOMPARE(timing->targetDuration.count(), targetMs);
        QCOMPARE(timing->live, live);
    }

    void namesEachOriginOnce()
    {
        const PlaylistAddresses found(
            "a.ts\nhttp://CAM:80/b.ts\nHTTP://cam/c.ts\nhttps://cam/d.ts\nhttps://cam:443/e.ts\n"
            "http://cam:8080/f.ts\n#EXT-X-KEY:URI=\"http://keys.example/k\"\n/g.ts\n",
            QUrl(QStringLiteral("http://cam/live/index.m3u8")));
        QCOMPARE(found.origins(), (QList<QByteArray>{"http://cam:80", "https://cam:443",
                                                     "http://cam:8080", "http://keys.example:80"}));
        QCOMPARE(
            found.rewritten({"<0>", "", "<2>", "<3>"}),
            QByteArray("<0>/live/a.ts\n<0>/b.ts\n<0>/c.ts\nhttps://cam/d.ts\n"
                       "https://cam:443/e.ts\n<2>/f.ts\n#EXT-X-KEY:URI=\"<3>/k\"\n<0>/g.ts\n"));
    }
};

VARNO_TEST_GUILESS_MAIN(TestPlaylistRewrite)
#include "test_playlist_rewrite.moc"
